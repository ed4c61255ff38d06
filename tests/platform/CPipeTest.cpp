#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <future>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/FolderEntries.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"
#include "platform/CDescriptor.h"
#include "platform/CPipe.h"
#include "platform/CRuntimeDir.h"

namespace {

using namespace std::chrono_literals;

#ifdef SYS_renameat
constexpr long kRenameat = SYS_renameat;
#else
constexpr long kRenameat = SYS_renameat2;   // where there is no other, renameat is renameat2 with no flags
#endif

// From now on the calling thread's system calls `numbers` (renameat2 and
// renameat, connect) wait until a supervisor answers them through the
// descriptor returned (seccomp's user notification); other threads are
// untouched. -1 where this system cannot. The thread makes its own
// architecture's calls only, so the number alone tells the call.
int HoldCallsOfThisThread(std::initializer_list<long> numbers)
{
    // Each number jumps to the last instruction, which holds the call.
    std::vector<sock_filter> code{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    auto left = static_cast<unsigned char>(numbers.size());
    for (const long number : numbers) {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), left--, 0));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return -1;
    }
    return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

// Whether a held rename may replace what is at its new name (renameat, or
// renameat2 without flags).
bool MayReplace(const seccomp_data& call)
{
    return call.nr == kRenameat && (call.nr != SYS_renameat2 || call.args[4] == 0);
}

// Whether a held connect reaches the socket at `path`. The held thread is
// one of this process, waiting in the call, so the address it passed is
// readable here as it stands.
bool ConnectsTo(const seccomp_data& call, const std::string& path)
{
    if (call.nr != SYS_connect || call.args[2] < offsetof(sockaddr_un, sun_path) + path.size() + 1) {
        return false;
    }
    const auto* addr = reinterpret_cast<const sockaddr_un*>(static_cast<std::uintptr_t>(call.args[1]));
    return addr->sun_family == AF_UNIX &&
           std::string_view(addr->sun_path, strnlen(addr->sun_path, sizeof addr->sun_path)) == path;
}

// Whether the thread `tid` of this process waits in the system call `number` now.
bool WaitsIn(pid_t tid, long number)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long now = -1;
    return static_cast<bool>(in >> now) && now == number;
}

// A pipe's two ends, each closed when its holder goes. False where none was made.
bool MakePipe(CDescriptor& readEnd, CDescriptor& writeEnd)
{
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    readEnd = CDescriptor(ends[0]);
    writeEnd = CDescriptor(ends[1]);
    return true;
}

// A forked child that ends once the write end `tell` of its pipe closes:
// closed and reaped however the test ends, so a failing test leaves no
// process behind.
class ChildUntilClosed
{
public:
    ChildUntilClosed(pid_t pid, int tell) : m_pid(pid), m_tell(tell) {}
    ~ChildUntilClosed() { (void)End(); }
    ChildUntilClosed(const ChildUntilClosed&) = delete;
    ChildUntilClosed& operator=(const ChildUntilClosed&) = delete;

    // Tells it to end and waits for it: its wait status; -1 where it was reaped before.
    int End()
    {
        m_tell.Close();
        int status = -1;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) != m_pid) {
            status = -1;
        }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid;
    CDescriptor m_tell;
};

class CPipeTest : public ::testing::Test
{
protected:
    std::string Name(const char* base) const { return base + std::to_string(getpid()); }

    // A raw socket bound at the pipe path, listening or not.
    int BindRaw(const std::string& name, bool listening)
    {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", m_runtime.Path().c_str(), name.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        if (listening) {
            EXPECT_EQ(listen(fd, 4), 0);
        }
        return fd;
    }

    TempRuntimeDir m_runtime;
    CPipe& m_pipe = CPipe::GetInstance();
};

// A client learns which process serves the pipe it opened last (the device
// server it talks to), as the kernel told it at connect, and keeps it after
// the handle closes.
TEST_F(CPipeTest, OpenPipeRemembersTheProcessItReached)
{
    const std::string name = Name("Served");
    CDescriptor readyIn;
    CDescriptor readyOut;
    CDescriptor doneIn;
    CDescriptor doneOut;
    ASSERT_TRUE(MakePipe(readyIn, readyOut));
    ASSERT_TRUE(MakePipe(doneIn, doneOut));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Listens at the pipe's path until the write end of `done` closes,
        // which only the test holds.
        readyIn.Close();
        doneOut.Close();
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", m_runtime.Path().c_str(), name.c_str());
        const bool listening = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0;
        (void)!write(readyOut.Get(), listening ? "l" : "x", 1);
        char c;
        (void)!read(doneIn.Get(), &c, 1);
        _exit(listening ? 0 : 1);
    }
    ChildUntilClosed listener(child, doneOut.Release());
    readyOut.Close();   // a child that dies before it writes ends the read below
    doneIn.Close();
    char c = 0;
    pollfd p{readyIn.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    ASSERT_EQ(read(readyIn.Get(), &c, 1), 1);
    ASSERT_EQ(c, 'l');

    const int theirs = m_pipe.OpenPipe(name.c_str());
    ASSERT_GT(theirs, 2);
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), child);
    m_pipe.ClosePipe(theirs);
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), child);
    EXPECT_EQ(m_pipe.OpenPipe(Name("Nobody").c_str()), 0);   // no reader: nothing changes
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), child);

    // Then a pipe of this process's own.
    const std::string own = Name("Own");
    const int server = m_pipe.CreateServerPipe(own.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    const int writer = m_pipe.OpenPipe(own.c_str());
    ASSERT_GT(writer, 2);
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), getpid());
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);

    const int status = listener.End();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(CPipeTest, WriterBeforeTheWaitIsConnectedAndMessagesArrive)
{
    const std::string name = Name("Basic");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    struct stat st {};
    ASSERT_EQ(stat((m_runtime.Path() + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const int writer = m_pipe.OpenPipe(name.c_str());  // opened before the wait
    ASSERT_GT(writer, 2);
    EXPECT_TRUE(m_pipe.WaitForClient(server));
    EXPECT_EQ(m_pipe.GetPeerPid(server), getpid());

    for (const std::string text : {"hello", "second message"}) {
        EXPECT_EQ(m_pipe.WritePipe(writer, text.data(), static_cast<uint32_t>(text.size())), 0);
        char buffer[kPipeBufferSize] = {};
        uint32_t read = 0;
        EXPECT_EQ(m_pipe.ReadPipe(server, buffer, sizeof buffer, &read), PipeReadResult::Whole);
        EXPECT_EQ(std::string(buffer, read), text);
    }
    EXPECT_EQ(m_pipe.FlushPipe(writer), 1);  // everything written was read
    EXPECT_EQ(m_pipe.FlushPipe(0), 0);
    EXPECT_EQ(m_pipe.ClosePipe(writer), 1);
    EXPECT_EQ(m_pipe.ClosePipe(server), 1);
    EXPECT_NE(stat((m_runtime.Path() + "/" + name).c_str(), &st), 0);  // unbound with its last instance
}

TEST_F(CPipeTest, LongMessageComesOutInParts)
{
    const std::string name = Name("Parts");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int writer = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server));

    std::vector<uint8_t> message(3138);  // six interface records
    std::iota(message.begin(), message.end(), uint8_t{0});
    const uint8_t next[] = {0xAB};
    ASSERT_EQ(m_pipe.WritePipe(writer, message.data(), static_cast<uint32_t>(message.size())), 0);
    ASSERT_EQ(m_pipe.WritePipe(writer, next, sizeof next), 0);

    std::vector<uint8_t> buffer(kPipeBufferSize);
    uint32_t read = 0;
    ASSERT_EQ(m_pipe.ReadPipe(server, buffer.data(), kPipeBufferSize, &read), PipeReadResult::MoreData);
    ASSERT_EQ(read, kPipeBufferSize);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), message.begin()));
    ASSERT_EQ(m_pipe.ReadPipe(server, buffer.data(), kPipeBufferSize, &read), PipeReadResult::Whole);
    ASSERT_EQ(read, 98u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 98, message.begin() + kPipeBufferSize));
    ASSERT_EQ(m_pipe.ReadPipe(server, buffer.data(), kPipeBufferSize, &read), PipeReadResult::Whole);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(buffer[0], 0xAB);

    // The largest message still goes through whole.
    std::vector<uint8_t> largest(kPipeMaxMessage, 0x5A);
    ASSERT_EQ(m_pipe.WritePipe(writer, largest.data(), kPipeMaxMessage), 0);
    std::vector<uint8_t> all(kPipeMaxMessage);
    ASSERT_EQ(m_pipe.ReadPipe(server, all.data(), kPipeMaxMessage, &read), PipeReadResult::Whole);
    EXPECT_EQ(read, kPipeMaxMessage);
    EXPECT_EQ(all, largest);
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);
}

TEST_F(CPipeTest, GonePeersAndMissingHandles)
{
    const std::string name = Name("Gone");
    char buffer[16];
    uint32_t read = 99;
    EXPECT_EQ(m_pipe.ReadPipe(0, buffer, sizeof buffer, &read), PipeReadResult::Failed);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(m_pipe.WritePipe(0, "x", 1), -1);
    EXPECT_EQ(m_pipe.OpenPipe(name.c_str()), 0);  // nobody reads it
    EXPECT_EQ(m_pipe.OpenPipe("../escape"), 0);

    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int writer = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server));
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 10), PipeReadResult::Pending);
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 0), PipeReadResult::Pending);

    // The writer leaves: the reader gets what it wrote, then sees 41, also
    // when it only looks.
    ASSERT_EQ(m_pipe.WritePipe(writer, "last", 4), 0);
    m_pipe.ClosePipe(writer);
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 0), PipeReadResult::Whole);
    EXPECT_EQ(std::string(buffer, read), "last");
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 0), PipeReadResult::Failed);
    EXPECT_EQ(m_pipe.ReadPipe(server, buffer, sizeof buffer, &read), PipeReadResult::Failed);
    EXPECT_EQ(m_pipe.WritePipe(writer, "x", 1), 1);  // closed handle

    // The reader leaves: writing fails without SIGPIPE ending this process.
    m_pipe.ClosePipe(server);
    const int server2 = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int writer2 = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server2));
    EXPECT_NE(writer2, writer);  // a closed handle is never handed out again
    m_pipe.ClosePipe(server2);
    EXPECT_EQ(m_pipe.WritePipe(writer2, "x", 1), 1);
    m_pipe.ClosePipe(writer2);
}

// A server taking writers one after another makes its next instance before
// it closes the one it is done with, as the device server's registration
// pipe does: the next takes a writer that came while none waited.
TEST_F(CPipeTest, WriterQueuedWhileNoInstanceWaitsIsTakenByTheNext)
{
    const std::string name = Name("Queue");
    const int first = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int early = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(first));
    const int late = m_pipe.OpenPipe(name.c_str());  // arrives while the server is busy
    ASSERT_GT(late, 2);
    ASSERT_EQ(m_pipe.WritePipe(late, "reg", 3), 0);
    const int second = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    m_pipe.ClosePipe(first);

    ASSERT_TRUE(m_pipe.WaitForClientFor(second, 10000));
    char buffer[8];
    uint32_t read = 0;
    EXPECT_EQ(m_pipe.ReadPipe(second, buffer, sizeof buffer, &read), PipeReadResult::Whole);
    EXPECT_EQ(std::string(buffer, read), "reg");
    for (int handle : {early, late, second}) {
        m_pipe.ClosePipe(handle);
    }
}

// Closing the last instance of a name leaves nothing of it, whatever its
// writers did: the socket file goes, a writer still queued finds its pipe
// closed, a new one is refused, and no descriptor stays once the writers
// close too (before or after the reader).
TEST_F(CPipeTest, ClosingTheLastInstanceLeavesNothingOfTheName)
{
    for (const bool writersLeaveFirst : {true, false}) {
        SCOPED_TRACE(writersLeaveFirst ? "writers leave first" : "writers stay");
        const std::string name = Name("Last") + (writersLeaveFirst ? "a" : "b");
        const int descriptors = CountEntries("/proc/self/fd");
        const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
        const int taken = m_pipe.OpenPipe(name.c_str());
        ASSERT_TRUE(m_pipe.WaitForClient(server));
        const int queued = m_pipe.OpenPipe(name.c_str());  // never taken
        ASSERT_GT(queued, 2);
        if (writersLeaveFirst) {
            m_pipe.ClosePipe(taken);
            m_pipe.ClosePipe(queued);
        }
        m_pipe.ClosePipe(server);
        EXPECT_FALSE(std::filesystem::exists(m_runtime.Path() + "/" + name));
        EXPECT_EQ(m_pipe.OpenPipe(name.c_str()), 0);
        if (!writersLeaveFirst) {
            EXPECT_EQ(m_pipe.InputWaiting(queued), 1);  // the end of its connection
            EXPECT_EQ(m_pipe.WritePipe(queued, "x", 1), 1);
            m_pipe.ClosePipe(taken);
            m_pipe.ClosePipe(queued);
        }
        EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    }
}

TEST_F(CPipeTest, TimedWaitTakesAQueuedWriterEvenWithNoTimeToWait)
{
    for (const uint32_t milliseconds : {0u, 1u}) {
        SCOPED_TRACE(milliseconds);
        const std::string name = Name("NoWait") + "_" + std::to_string(milliseconds);
        const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
        ASSERT_GT(server, 2);
        EXPECT_FALSE(m_pipe.WaitForClientFor(server, milliseconds));  // nobody yet
        const int writer = m_pipe.OpenPipe(name.c_str());
        ASSERT_GT(writer, 2);
        EXPECT_TRUE(m_pipe.WaitForClientFor(server, milliseconds));
        EXPECT_EQ(m_pipe.GetPeerPid(server), getpid());
        m_pipe.ClosePipe(writer);
        m_pipe.ClosePipe(server);
    }
}

TEST_F(CPipeTest, DisconnectWakesABlockedWait)
{
    const std::string name = Name("Wake");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = m_pipe.WaitForClient(server) ? 1 : 0; });
    EXPECT_EQ(m_pipe.DisconnectPipe(server), 1);
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(m_pipe.WaitForClientFor(server, 10));
    m_pipe.ClosePipe(server);
}

// One wait over many connections: it tells which hold input, returns on
// time-out with none, and counts a closed handle as ready at once. A
// connection broken from another thread wakes it.
TEST_F(CPipeTest, WaitAnyInputTellsWhichConnectionsHoldInput)
{
    const std::string name = Name("Any");
    std::vector<int> servers;
    std::vector<int> writers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize));
        writers.push_back(m_pipe.OpenPipe(name.c_str()));
        ASSERT_TRUE(m_pipe.WaitForClient(servers.back()));
    }
    std::vector<int> ready{42};
    EXPECT_EQ(m_pipe.WaitAnyInput(servers, ready, 20), 0);
    EXPECT_TRUE(ready.empty());

    EXPECT_EQ(m_pipe.WritePipe(writers[1], "x", 1), 0);
    EXPECT_EQ(m_pipe.WaitAnyInput(servers, ready, 5000), 1);
    EXPECT_EQ(ready, std::vector<int>{servers[1]});

    const int closed = servers[1];
    m_pipe.ClosePipe(closed);
    const std::vector<int> withClosed{servers[0], closed, servers[2]};
    EXPECT_EQ(m_pipe.WaitAnyInput(withClosed, ready, 5000), 1);
    EXPECT_EQ(ready, std::vector<int>{closed});

    const std::vector<int> open{servers[0], servers[2]};
    std::thread breaker([&] {
        std::this_thread::sleep_for(50ms);
        m_pipe.DisconnectPipe(servers[2]);
    });
    EXPECT_EQ(m_pipe.WaitAnyInput(open, ready, 10000), 1);
    breaker.join();
    EXPECT_EQ(ready, std::vector<int>{servers[2]});
    for (const int handle : {servers[0], servers[2], writers[0], writers[1], writers[2]}) {
        m_pipe.ClosePipe(handle);
    }
}

TEST_F(CPipeTest, LeftoverSocketFileAndLiveReader)
{
    const std::string stale = Name("Stale");
    close(BindRaw(stale, false));  // a reader that died without cleaning up
    const int server = m_pipe.CreateServerPipe(stale.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    const int writer = m_pipe.OpenPipe(stale.c_str());
    EXPECT_GT(writer, 2);
    EXPECT_TRUE(m_pipe.WaitForClient(server));
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);

    const std::string live = Name("Live");
    const int other = BindRaw(live, true);  // another process serving the name
    EXPECT_EQ(m_pipe.CreateServerPipe(live.c_str(), kPipeBufferSize), 0);
    close(other);
}

// A pipe's name appears only once its socket listens, and takes the place
// of a dead server's socket in one step: a client that connects as the pipe
// takes its name finds what was there (nothing, or the dead socket, which
// refuses it) or the pipe, which takes it; never a refusal where the name
// was free, nor no name where a dead server's was, through many makings of
// the pipe. A watcher tries to connect again and again, as fast as it can,
// from before each making until it is taken; the pipe is closed only then
// (a client that connects as a pipe closes may be refused or find no name,
// rightly).
TEST_F(CPipeTest, AClientConnectingAsAPipeTakesItsNameFindsWhatWasThereOrThePipe)
{
    const struct {
        const char* what;
        bool deadServer;   // a socket file left bound by a listener now closed
        int wasThere;      // how a connect fails before the pipe is there
        int never;         // how it never fails
    } kCases[] = {
        {"the name free", false, ENOENT, ECONNREFUSED},
        {"a dead server's socket at the name", true, ECONNREFUSED, ENOENT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string name = Name("Appears") + (c.deadServer ? "_dead" : "_free");
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", m_runtime.Path().c_str(), name.c_str());
        enum eWatch { Idle, Trying, Taken, Done };
        std::atomic<int> watch{Idle};
        std::atomic<int> found{0};   // failures as before the pipe was there
        std::atomic<int> wrong{0};   // failures as never
        std::thread watcher([&] {
            for (int now = watch; now != Done; now = watch) {
                if (now != Trying) {
                    std::this_thread::yield();
                    continue;
                }
                const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
                    watch = Taken;
                } else if (errno == c.wasThere) {
                    ++found;
                } else if (errno == c.never) {
                    ++wrong;
                }
                close(fd);
            }
        });
        for (int round = 0; round < 2000 && !HasFailure(); ++round) {
            if (c.deadServer) {
                close(BindRaw(name, true));
            }
            watch = Trying;
            const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
            EXPECT_NE(server, 0) << CPipe::LastCreateFailure().Text();
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (server != 0 && watch != Taken && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            EXPECT_EQ(watch, Taken) << "round " << round << ": the watcher never reached the pipe";
            watch = Idle;
            m_pipe.ClosePipe(server);
        }
        watch = Done;
        watcher.join();
        EXPECT_EQ(wrong, 0) << "connects that failed as " << std::strerror(c.never) << ", of " << found + wrong
                            << " that failed";
    }
}

// The socket takes the pipe's name only where no other server has it: one
// that takes the name while the socket is readied keeps it, and the pipe
// names it as the one that serves it; a dead server's socket that goes
// between the look at the name and the connect that would prove it dead
// leaves the name free, and the pipe takes it. Where the file system cannot
// rename without replacing, the name is linked instead, which refuses
// alike. Where the rename over a dead server's socket fails, the pipe says
// so and the dead socket stays. Whatever happens, nothing is left under the
// socket's name of its own. The making thread's renames and connects wait
// until the case has made its change.
TEST_F(CPipeTest, TheSocketTakesItsNameOnlyWhereNoOtherServerHasIt)
{
    using Why = CPipe::sCreateFailure::eWhy;
    const struct {
        const char* what;
        bool renamesWithoutReplacing;   // else such a rename fails with EINVAL, as there
        bool takenMeanwhile;            // another server binds the name as the socket is first moved
        bool deadServer;                // a dead server's socket at the name from the start
        bool goneBeforeTheProof;        // that socket removed while the connect that would prove it dead waits
        int replacingFails;             // the rename over that socket fails so; 0: it goes on
        Why why;                        // None: the pipe is made
        std::string text;               // what a pipe not made says; empty: not checked
    } kCases[] = {
        {"renamed into place", true, false, false, false, 0, Why::None, ""},
        {"another server takes the name meanwhile", true, true, false, false, 0, Why::InUse, ""},
        {"linked into place, where renaming without replacing fails", false, false, false, false, 0, Why::None, ""},
        {"linked, another server takes the name meanwhile", false, true, false, false, 0, Why::InUse, ""},
        {"a dead server's socket gone before the connect that proves it dead", true, false, true, true, 0,
         Why::None, ""},
        {"linked, a dead server's socket gone before the connect that proves it dead", false, false, true, true, 0,
         Why::None, ""},
        {"the rename over a dead server's socket fails", true, false, true, false, EIO, Why::System,
         "moving the socket over the dead one at its name failed: " + std::string(std::strerror(EIO))},
        {"linked, the rename over a dead server's socket fails", false, false, true, false, EIO, Why::System,
         "moving the socket over the dead one at its name failed: " + std::string(std::strerror(EIO))},
    };
    const auto leftovers = [&] {
        return CountEntries(m_runtime.Path(), [](const std::string& entry) { return entry.starts_with("."); });
    };
    int round = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string name = Name("Move") + "_" + std::to_string(round++);
        const std::string path = m_runtime.Path() + "/" + name;
        ino_t dead = 0;
        if (c.deadServer) {
            close(BindRaw(name, true));
            struct stat st {};
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            dead = st.st_ino;
        }
        std::promise<int> notifications;
        const CDescriptor done(eventfd(0, EFD_CLOEXEC));
        ASSERT_GE(done.Get(), 0);
        int made = 0;
        int error = 0;
        CPipe::sCreateFailure failure;
        std::thread maker([&] {
            const int fd = HoldCallsOfThisThread({SYS_renameat2, kRenameat, SYS_connect});
            notifications.set_value(fd);
            if (fd >= 0) {
                made = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
                error = errno;
                failure = CPipe::LastCreateFailure();
            }
            const uint64_t one = 1;
            (void)!write(done.Get(), &one, sizeof one);
        });
        const int fd = notifications.get_future().get();
        if (fd < 0) {
            maker.join();
            HALVEX_SKIP_OR_FAIL("no seccomp user notification here: " + std::string(std::strerror(errno)));
        }
        // Each held call is answered as the case says, until the making ends.
        int other = -1;
        ino_t others = 0;
        int freeRenames = 0;
        bool proofHeld = false;
        bool replacingHeld = false;
        for (;;) {
            pollfd waits[2] = {{fd, POLLIN, 0}, {done.Get(), POLLIN, 0}};
            if (poll(waits, 2, 30000) <= 0) {
                ADD_FAILURE() << "the making thread neither made a call nor ended";
                break;
            }
            seccomp_notif request{};
            if ((waits[0].revents & POLLIN) == 0 || ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
                break;
            }
            seccomp_notif_resp response{};
            response.id = request.id;
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            const auto fail = [&](int why) {
                response.flags = 0;
                response.error = -why;
            };
            if (request.data.nr == SYS_connect) {
                if (ConnectsTo(request.data, path) && c.goneBeforeTheProof && !proofHeld) {
                    EXPECT_EQ(unlink(path.c_str()), 0);
                    proofHeld = true;
                }
            } else if (MayReplace(request.data)) {
                replacingHeld = true;
                if (c.replacingFails != 0) {
                    fail(c.replacingFails);
                }
            } else {
                if (freeRenames++ == 0 && c.takenMeanwhile) {
                    other = BindRaw(name, true);
                    struct stat st {};
                    EXPECT_EQ(lstat(path.c_str(), &st), 0);
                    others = st.st_ino;
                }
                if (!c.renamesWithoutReplacing) {
                    fail(EINVAL);
                }
            }
            EXPECT_EQ(ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response), 0);
        }
        close(fd);   // a call still held, or made later, fails
        maker.join();
        EXPECT_GT(freeRenames, 0) << "the socket was never renamed to the pipe's name";
        EXPECT_EQ(proofHeld, c.goneBeforeTheProof) << "the connect to the dead server's socket never came";
        EXPECT_EQ(replacingHeld, c.replacingFails != 0) << "a rename over the name came, or never came";

        if (c.why != Why::None) {
            EXPECT_EQ(made, 0);
            EXPECT_EQ(failure.why, c.why);
            EXPECT_EQ(failure.path, path);
            if (!c.text.empty()) {
                EXPECT_EQ(failure.Text(), c.text);
                EXPECT_EQ(error, c.replacingFails);
            }
            struct stat st {};
            EXPECT_EQ(lstat(path.c_str(), &st), 0);
            if (c.takenMeanwhile) {
                EXPECT_EQ(failure.peerPid, getpid());
                EXPECT_EQ(st.st_ino, others) << "the other server's socket was replaced";
                close(other);
            } else {
                EXPECT_EQ(st.st_ino, dead) << "the dead server's socket was replaced";
                unlink(path.c_str());
            }
        } else {
            ASSERT_NE(made, 0) << failure.Text();
            const int writer = m_pipe.OpenPipe(name.c_str());
            EXPECT_NE(writer, 0);
            EXPECT_TRUE(m_pipe.WaitForClientFor(made, 5000));
            m_pipe.ClosePipe(writer);
            m_pipe.ClosePipe(made);
        }
        EXPECT_EQ(leftovers(), 0);
    }
}

// Two servers taking over a dead server's name at once: one has it, and
// the other is refused, naming this process as the one that serves it;
// never both, which would leave one with a socket no client reaches. The
// first one's rename over the dead socket waits until the second has come
// as far as it can meanwhile: made its pipe, or waits its turn in flock.
TEST_F(CPipeTest, TwoServersTakingOverADeadServersNameNeverBothHaveIt)
{
    // A second set of pipes, as another process has.
    struct OtherPipes : CPipe {
    } others;
    const std::string name = Name("Takeover");
    close(BindRaw(name, true));   // a dead server's socket
    std::promise<int> notifications;
    int first = 0;
    std::thread firstMaker([&] {
        const int fd = HoldCallsOfThisThread({SYS_renameat2, kRenameat});
        notifications.set_value(fd);
        if (fd >= 0) {
            first = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
        }
    });
    const int fd = notifications.get_future().get();
    if (fd < 0) {
        firstMaker.join();
        HALVEX_SKIP_OR_FAIL("no seccomp user notification here: " + std::string(std::strerror(errno)));
    }
    const auto answer = [fd](const seccomp_notif& request) {
        seccomp_notif_resp response{};
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        EXPECT_EQ(ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response), 0);
    };
    // A rename that refuses to replace goes on (and finds the dead socket);
    // the one that replaces it is held.
    seccomp_notif held{};
    bool holding = false;
    for (pollfd waiting{fd, POLLIN, 0}; !holding && poll(&waiting, 1, 30000) == 1;) {
        held = {};
        if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &held) != 0) {
            break;
        }
        holding = MayReplace(held.data);
        if (!holding) {
            answer(held);
        }
    }
    EXPECT_TRUE(holding) << "the first server never renamed its socket over the dead one";

    std::atomic<pid_t> secondThread{0};
    std::atomic<bool> secondDone{false};
    int second = 0;
    CPipe::sCreateFailure secondFailure;
    std::thread secondMaker([&] {
        secondThread = gettid();
        second = others.CreateServerPipe(name.c_str(), kPipeBufferSize);
        secondFailure = CPipe::LastCreateFailure();
        secondDone = true;
    });
    // Bounded only in case a change makes it wait elsewhere: the verdict
    // below is the same either way.
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         holding && !secondDone && !WaitsIn(secondThread, SYS_flock) && std::chrono::steady_clock::now() < until;) {
        std::this_thread::yield();
    }
    if (holding) {
        answer(held);
    }
    close(fd);   // a rename made later goes on
    firstMaker.join();
    secondMaker.join();

    EXPECT_NE(first, 0) << CPipe::LastCreateFailure().Text();
    EXPECT_EQ(second, 0) << "both servers took the name";
    EXPECT_EQ(secondFailure.why, CPipe::sCreateFailure::eWhy::InUse);
    EXPECT_EQ(secondFailure.peerPid, getpid());
    const int writer = m_pipe.OpenPipe(name.c_str());
    EXPECT_NE(writer, 0);
    EXPECT_TRUE(m_pipe.WaitForClientFor(first, 5000)) << "the name does not reach the server that has it";
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(first);
    others.ClosePipe(second);
    EXPECT_EQ(CountEntries(m_runtime.Path()), 0);
}

// A runtime folder whose path leaves room for the pipe's name and no more
// serves all the same: the socket's longer name of its own is reached
// through the folder's descriptor.
TEST_F(CPipeTest, AFolderWithRoomForThePipesNameAloneServes)
{
    const std::string name = "Tight";
    std::string folder = m_runtime.Path() + "/";
    folder += std::string(CPipe::kMaxPathLength - folder.size() - 1 - name.size(), 'f');
    ASSERT_EQ((folder + "/" + name).size(), CPipe::kMaxPathLength);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    CRuntimeDir::SetOverride(folder);
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    EXPECT_NE(server, 0) << CPipe::LastCreateFailure().Text();
    const int writer = m_pipe.OpenPipe(name.c_str());
    EXPECT_NE(writer, 0);
    EXPECT_TRUE(m_pipe.WaitForClientFor(server, 5000));
    EXPECT_EQ(CountEntries(folder), 1);   // the pipe's name alone
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);
    CRuntimeDir::SetOverride(m_runtime.Path());
}

// A pipe that cannot be made says why, in words that tell the user what to
// mend: how far its path passes a socket path's limit, what is in its place,
// or who serves it; what is there stays. The reason is the calling thread's,
// as errno is.
TEST_F(CPipeTest, APipeThatCannotBeMadeSaysWhy)
{
    const std::string tooLong(100, 'L');
    const std::string tooLongPath = m_runtime.Path() + "/" + tooLong;
    ASSERT_GT(tooLongPath.size(), CPipe::kMaxPathLength);
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    int other = -1;
    // A live reader whose queue of writers is full answers a connect with
    // EAGAIN, as a dead one never does: it is in use, not left over.
    int full = -1;
    std::vector<int> queued;
    const auto fillQueue = [&](const std::string& name) {
        full = BindRaw(name, false);
        ASSERT_EQ(listen(full, 0), 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", m_runtime.Path().c_str(), name.c_str());
        for (int i = 0; i < 64; ++i) {
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ASSERT_EQ(errno, EAGAIN);
                close(fd);
                return;
            }
            queued.push_back(fd);
        }
        FAIL() << "the queue never filled";
    };
    using Why = CPipe::sCreateFailure::eWhy;
    const struct {
        const char* what;
        std::string name;
        std::function<void(const std::string& path)> make;
        Why why;
        int error;
        std::string text;
    } kCases[] = {
        {"a path too long", tooLong, [](const std::string&) {}, Why::PathTooLong, ENAMETOOLONG,
         "the path is " + std::to_string(tooLongPath.size()) + " bytes long, and a socket path holds at most 107; set "
         "XDG_RUNTIME_DIR to a folder at least " + std::to_string(tooLongPath.size() - 107) + " bytes shorter"},
        {"a folder in its place", Name("Folder"), [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         Why::NotASocket, EEXIST, "a folder is there, not a socket; move it aside"},
        {"another program's socket", Name("Taken"), [&](const std::string&) { other = BindRaw(Name("Taken"), true); },
         Why::InUse, EADDRINUSE,
         "another program (pid " + std::to_string(getpid()) + ", user " + me->pw_name +
             ") serves it; end that program, or remove the socket"},
        {"another program's socket with a full queue", Name("Full"), [&](const std::string&) { fillQueue(Name("Full")); },
         Why::InUse, EADDRINUSE,
         std::string("another program (user ") + me->pw_name + ") serves it; end that program, or remove the socket"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_runtime.Path() + "/" + c.name;
        c.make(path);
        struct stat before {};
        const bool there = lstat(path.c_str(), &before) == 0;
        errno = 0;
        EXPECT_EQ(m_pipe.CreateServerPipe(c.name.c_str(), kPipeBufferSize), 0);
        EXPECT_EQ(errno, c.error);
        const CPipe::sCreateFailure failure = CPipe::LastCreateFailure();
        EXPECT_EQ(failure.why, c.why);
        EXPECT_EQ(failure.path, path);
        EXPECT_EQ(failure.Text(), c.text);
        struct stat after {};
        EXPECT_EQ(lstat(path.c_str(), &after) == 0, there);
        if (there) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "what was there was replaced";
        }
        // Only the path's length is known before anything is made.
        const auto problem = CPipe::PathProblem(c.name.c_str());
        EXPECT_EQ(problem.has_value(), c.why == Why::PathTooLong);
        if (problem) {
            EXPECT_EQ(problem->Text(), c.text);
        }
        // Another thread's own reason is untouched.
        Why elsewhere = c.why;
        std::thread([&] { elsewhere = CPipe::LastCreateFailure().why; }).join();
        EXPECT_EQ(elsewhere, Why::None);
    }
    close(other);
    for (const int fd : queued) {
        close(fd);
    }
    close(full);
    const std::string name = Name("Made");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_NE(server, 0);
    EXPECT_EQ(CPipe::LastCreateFailure().why, Why::None);
    m_pipe.ClosePipe(server);
}

TEST_F(CPipeTest, PeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root to run a peer under another user");
    }
    const std::string name = Name("Foreign");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    // Open the folder and socket to everyone, so only the peer check stands.
    const std::string path = m_runtime.Path() + "/" + name;
    ASSERT_EQ(chmod(m_runtime.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    int sync[2];
    ASSERT_EQ(pipe(sync), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        (void)!write(sync[1], connected ? "c" : "x", 1);
        char c;
        const ssize_t n = recv(fd, &c, 1, 0);  // the server closes on us
        _exit(connected && n <= 0 ? 0 : 1);
    }
    pollfd p{sync[0], POLLIN, 0};
    char c = 0;
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    ASSERT_EQ(read(sync[0], &c, 1), 1);
    ASSERT_EQ(c, 'c');

    // The foreign peer is first in the queue; the wait skips it.
    const int writer = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server));
    EXPECT_EQ(m_pipe.GetPeerPid(server), getpid());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);
    close(sync[0]);
    close(sync[1]);
}

// Another user's socket at a pipe's name is named with its owner (by name,
// or by number where the owner has none) and what this user may do about
// it, whether or not its mode lets this user connect; it stays. Root makes
// the sockets in the runtime folder of the user with uid 65534, who then
// tries the pipes.
TEST_F(CPipeTest, AnotherUsersSocketNamesItsOwner)
{
    if (geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root to make another user's sockets");
    }
    constexpr uid_t kUser = 65534;
    uid_t nameless = 54321;
    while (getpwuid(nameless) != nullptr) {
        ++nameless;
    }
    const passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    const std::string rootName = root->pw_name;
    const std::string folder = m_runtime.Path() + "/user";
    ASSERT_EQ(chmod(m_runtime.Path().c_str(), 0711), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), kUser, kUser), 0);
    const std::string removal = "; or remove the socket, which this user may do as the runtime folder's owner";
    const struct {
        std::string name;
        uid_t owner;
        mode_t mode;
        std::string text;
    } kCases[] = {
        {"Closed", 0, 0600,
         "a socket of user " + rootName + " is there, which this user may not connect to; if a program of user " +
             rootName + " serves it, end that program" + removal},
        {"Nameless", nameless, 0600,
         "a socket of user " + std::to_string(nameless) + " is there, which this user may not connect to; if a "
         "program of user " + std::to_string(nameless) + " serves it, end that program" + removal},
        {"Open", 0, 0666,
         "another program (pid " + std::to_string(getpid()) + ", user " + rootName +
             ") serves it; end that program, or remove the socket, which this user may do as the runtime folder's owner"},
    };
    std::vector<int> sockets;
    for (const auto& c : kCases) {
        const std::string path = folder + "/" + c.name;
        sockets.push_back(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(sockets.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(sockets.back(), 4), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
    }

    int texts[2];
    ASSERT_EQ(pipe(texts), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(texts[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) {
            _exit(2);
        }
        CRuntimeDir::SetOverride(folder);
        std::string said;
        for (const auto& c : kCases) {
            const bool made = CPipe::GetInstance().CreateServerPipe(c.name.c_str(), kPipeBufferSize) != 0;
            said += (made ? std::string("made") : CPipe::LastCreateFailure().Text()) + "\n";
        }
        (void)!write(texts[1], said.data(), said.size());
        _exit(0);
    }
    close(texts[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(texts[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(texts[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string expected;
    for (const auto& c : kCases) {
        expected += c.text + "\n";
        struct stat st {};
        EXPECT_EQ(lstat((folder + "/" + c.name).c_str(), &st), 0) << c.name << " was removed";
    }
    EXPECT_EQ(said, expected);
    for (const int fd : sockets) {
        close(fd);
    }
}

} // namespace
