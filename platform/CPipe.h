#pragma once
// One-way message pipes between local processes of the same user, on
// AF_UNIX SOCK_SEQPACKET sockets named after the pipe in the runtime folder.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

// Result of a pipe read. Readers go on while it is Whole, Pending or MoreData.
enum class PipeReadResult : int
{
    Whole = 0,      // the (last part of the) message was read
    Pending = 39,   // nothing arrived within a timed read
    MoreData = 40,  // the buffer is full; the rest of the message follows
    Failed = 41,    // the writer went, a failure, or no handle
};

// The largest message a pipe carries: a 65535-byte payload plus 6 bytes.
inline constexpr uint32_t kPipeMaxMessage = 65541;
// The read size the device server and its clients use.
inline constexpr uint32_t kPipeBufferSize = 3040;

// A handle is an opaque number, never a descriptor: 0 means "none", and a
// closed handle is never given out again, so a late write on it fails (1)
// instead of reaching another pipe. The creator of a pipe reads it; the
// other side opens it and writes.
class CPipe
{
public:
    // Why CreateServerPipe made no pipe.
    struct sCreateFailure
    {
        enum class eWhy
        {
            None,             // the pipe was made
            BadName,          // not a pipe name
            NoRuntimeFolder,  // detail: why the folder cannot be used
            PathTooLong,      // the path passes kMaxPathLength
            InUse,            // another live process serves the name
            NoAccess,         // another user's socket, which this user may not connect to
            NotASocket,       // detail: what is there in its place
            System,           // detail: the step that failed; error says why
        };
        eWhy why = eWhy::None;
        std::string path;              // the socket's path; the name alone when there is no folder
        std::string detail;
        pid_t peerPid = 0;             // InUse: the serving process, when the kernel told it
        std::optional<uid_t> peerUid;  // InUse: its user, else the socket's owner; NoAccess: the socket's owner
        bool anotherUser = false;      // InUse, NoAccess: that user is not this one
        int error = 0;                 // the errno CreateServerPipe left

        // Why, in words with what mends it, as the line a user reads ends:
        // "the path is 121 bytes long, and a socket path holds at most 107; ...".
        [[nodiscard]] std::string Text() const;
    };

    // The longest path a pipe's socket may have (a socket address holds 108
    // bytes with the closing zero).
    static constexpr std::size_t kMaxPathLength = 107;

    // The process-wide instance, built on first use and kept to the end of
    // the process (threads may still use it while the process exits).
    static CPipe& GetInstance();
    virtual ~CPipe();

    // Creates one reading instance of pipe `name` (letters, digits, '_',
    // '-'). Instances of one name in a process share its socket; the name
    // stays bound while any of them is open, and closing the last one
    // removes it: its socket file goes, and writers still waiting to be
    // accepted find their pipe closed. A server that takes writers one
    // after another makes its next instance before it closes the current
    // one, so the next takes those waiting. The socket appears at its name
    // only once it listens, so a writer that finds the name is never
    // refused: it is bound under a name of its own in the same folder
    // (".pipe-<pid>-<n>"), then moved there, never over what another process
    // put there meanwhile. A socket file left by a dead process is replaced
    // by the move itself, so a writer finds either it or the new socket,
    // never no name; a name another live process reads, or whose socket
    // this user may not connect to, is refused and left in place.
    // bufferSize is accepted for the callers' sake: every pipe carries
    // messages up to kPipeMaxMessage. Returns the handle, 0 on failure, with
    // errno and LastCreateFailure saying why.
    virtual int CreateServerPipe(const char* name, uint32_t bufferSize);
    // Why the calling thread's last CreateServerPipe made no pipe (eWhy::None
    // after one that made it). Kept per thread, as errno is.
    static sCreateFailure LastCreateFailure();
    // What keeps pipe `name` from having a socket here for its name or path
    // alone (a bad name, a path too long, no runtime folder: a path too long
    // for the folder chosen is told before any fault of that folder, which
    // a shorter one replaces anyway), as CreateServerPipe would fail;
    // nothing when its path fits. Makes nothing.
    static std::optional<sCreateFailure> PathProblem(const char* name);
    // Waits without a time limit until a writer of the same user has opened
    // the pipe; a writer that opened it before the wait counts. Writers of
    // another user are refused and the wait goes on. True when connected;
    // false after DisconnectPipe/ClosePipe of the handle, or on a failure
    // with errno saying why (EMFILE: no descriptor left for the
    // connection, which stays queued); the wait may then be tried again.
    virtual bool WaitForClient(int pipe);
    // Opens the writing end of pipe `name`, if a reader of the same user has
    // created it; does not wait. Returns the handle, 0 when there is none.
    virtual int OpenPipe(const char* name);
    // Reads the next message, or its next part, into buffer (blocking).
    // A longer message comes out as MoreData with `size` bytes, then Whole
    // with the rest. Failed when the writer has gone, on error, or for 0.
    virtual PipeReadResult ReadPipe(int pipe, void* buffer, uint32_t size, uint32_t* bytesRead);
    // Writes `length` bytes as one message, never raising SIGPIPE. 0 sent,
    // 1 failed (peer gone, unknown handle), -1 for handle 0.
    virtual int WritePipe(int pipe, const void* data, uint32_t length);
    // Waits (at most 10 s) until the other end has read everything written.
    // 1 when drained, 0 otherwise.
    virtual int FlushPipe(int pipe);
    // Breaks the connection of the handle, and wakes a WaitForClient or
    // ReadPipe blocked on it (they give false / Failed). 1, or 0 if unknown.
    virtual int DisconnectPipe(int pipe);
    // Disconnects and releases the handle. 1, or 0 if unknown.
    virtual int ClosePipe(int pipe);

    // WaitForClient with a time limit in milliseconds: false on time-out.
    // A writer already queued is taken even with 0, which only looks.
    bool WaitForClientFor(int pipe, uint32_t milliseconds);
    // ReadPipe with a time limit: Pending when nothing arrived in time; with
    // 0 it only looks and never waits.
    PipeReadResult ReadPipeFor(int pipe, void* buffer, uint32_t size, uint32_t* bytesRead, uint32_t milliseconds);
    // Waits until ReadPipeFor(..., 0) has something to give: a message, the
    // rest of one, or the end of a broken connection. 1 then, 0 when
    // `milliseconds` passed first (a negative time waits without limit), -1
    // for an unknown handle or one not connected.
    virtual int WaitReadable(int pipe, int milliseconds);
    // Looks, without waiting, whether the connection holds an unread message
    // or the end of a broken connection (the rest of a message read in part
    // is not counted): 1 then, 0 when not, -1 for an unknown handle or one
    // not connected. Unlike WaitReadable it never waits for a thread blocked
    // in ReadPipe on the same handle.
    int InputWaiting(int pipe);
    // Waits until one of `pipes` holds input as InputWaiting tells it, at
    // most `milliseconds`, and puts every one that does into `ready`. An
    // unknown handle, or one not connected, counts as ready at once: a read
    // of it fails, and the caller learns so. A handle closed during the wait
    // frees its descriptors at once, and may be reported ready. The number
    // ready (0 on time-out), -1 when the wait itself failed.
    virtual int WaitAnyInput(std::span<const int> pipes, std::vector<int>& ready, int milliseconds);
    // WritePipe that never blocks: 1 also when the reader's queue is full.
    int WritePipeNoWait(int pipe, const void* data, uint32_t length);
    // WritePipe with a time limit: 1 also when the reader's queue stays full
    // that long (a reader that stopped reading never holds the writer).
    int WritePipeFor(int pipe, const void* data, uint32_t length, uint32_t milliseconds);
    // Process id of the connected peer (checked by the kernel at connect),
    // 0 when there is none.
    pid_t GetPeerPid(int pipe);
    // Process id of the reader whose pipe this process opened last with
    // OpenPipe (as the kernel told it at connect), kept after the handle
    // closes; 0 before any. In a client every pipe it opens is the device
    // server's, so this is the server it talks to.
    pid_t LastOpenedPeerPid();

protected:
    CPipe() = default;

private:
    struct Listener;
    struct Endpoint;
    struct Name
    {
        std::shared_ptr<Listener> listener;
        int instances = 0;
    };

    std::shared_ptr<Endpoint> Find(int pipe);
    int AddLocked(const std::shared_ptr<Endpoint>& ep);
    bool Accept(Endpoint& ep, int timeoutMs);
    PipeReadResult Read(int pipe, void* buffer, uint32_t size, uint32_t* bytesRead, int timeoutMs);
    // timeoutMs: -1 waits for room as long as it takes, 0 never waits.
    int Write(int pipe, const void* data, uint32_t length, int timeoutMs);
    // The bound socket at `path`, or nullptr with `failure` saying why.
    std::shared_ptr<Listener> BindListener(const std::string& path, sCreateFailure& failure);
    int MakeServerPipe(const char* name, sCreateFailure& failure);

    std::mutex m_lock;
    std::map<int, std::shared_ptr<Endpoint>> m_endpoints;  // guarded by m_lock
    std::map<std::string, Name> m_names;                   // guarded by m_lock
    static constexpr int kFirstHandle = 3;
    int m_nextHandle = kFirstHandle - 1;                   // guarded by m_lock
    pid_t m_lastOpenedPeer = 0;                            // guarded by m_lock
};
