#pragma once
// The pipe server: registrations on "DevSrvDefPipe", one reader per client
// answering its requests, listen sets, and fan-out of captured frames.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "DeviceServerModule/CDeviceServerWrapper.h"
#include "DeviceServerModule/CFaultTally.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"
#include "platform/CPipe.h"

class CDeviceServerIPC {
public:
    struct Options {
        // Pause after a well-formed registration, before it is served.
        std::chrono::milliseconds registrationPause{2000};
        // Longest wait for the registration message of a connection on
        // "DevSrvDefPipe"; a client writes it as soon as it has connected.
        std::chrono::milliseconds registrationWait{2000};
        // Longest wait for a registered client to open its server pipe. A
        // dying client never holds its registration longer than this.
        std::chrono::milliseconds handshakeTimeout{10000};
        // Captured frames queued for one client before more are dropped.
        std::size_t clientQueueFrames = 1024;
        // Registrations in progress at once (each up to four descriptors, and
        // a thread once its message has come); unset: PendingRegistrationBound
        // of the process's descriptor limit at start.
        std::optional<std::size_t> pendingRegistrations;
        // Pause before the registration pipe is tried again after a failure
        // (no descriptor left, no memory), so a lasting one does not spin.
        std::chrono::milliseconds acceptRetryPause{100};
    };

    CDeviceServerIPC(CDeviceServerWrapper& wrapper, CPipe& pipe, Options options);
    CDeviceServerIPC(CDeviceServerWrapper& wrapper, CPipe& pipe) : CDeviceServerIPC(wrapper, pipe, Options{}) {}
    // Stops and joins every thread it started.
    virtual ~CDeviceServerIPC();
    CDeviceServerIPC(const CDeviceServerIPC&) = delete;
    CDeviceServerIPC& operator=(const CDeviceServerIPC&) = delete;

    // Makes the registration pipe, starts capture, then takes registrations
    // until DisconnectDefaultPipe or StopAll. A failed accept never ends it:
    // it is logged and tried again after a pause. kPipeNotMade, before
    // capture starts, when the longest pipe it would make for a client
    // could have no socket, which it tells before anything of the
    // registration pipe, or the registration pipe cannot be made
    // (PipeFailure says which and why); -1 when capture could not start;
    // else 0.
    int AcceptClients();
    static constexpr int kPipeNotMade = -2;
    // Why the last AcceptClients returned kPipeNotMade; read once it has returned.
    [[nodiscard]] const std::optional<CPipe::sCreateFailure>& PipeFailure() const { return m_pipeFailure; }
    // The longest name of a pipe the server makes for a client: the server
    // pipe of the largest process id.
    [[nodiscard]] static std::string LongestClientPipeName();
    // Ends the accept loop, breaking its current wait on "DevSrvDefPipe".
    void DisconnectDefaultPipe();
    // Clients being served plus registrations in progress.
    [[nodiscard]] int GetClientCount() const { return m_clientCount.load(); }
    // Ends the accept loop and every client, and joins their threads.
    void StopAll();
    [[nodiscard]] static constexpr std::size_t GetPipeBufferSize() { return ipc::kPipeBufferSize; }
    // Registrations in progress at once for a descriptor limit: a quarter of
    // the descriptors at four each (a connection being read holds two, one in
    // its handshake four: the client's pipe, the server pipe's socket, wake
    // handle and connection), at least 1 and at most 64. The rest stays for
    // the served clients (four each, and one for the claim of each MAC issued
    // to them), capture and the log.
    [[nodiscard]] static std::size_t PendingRegistrationBound(std::uint64_t descriptorLimit);
    // The soft RLIMIT_NOFILE of this process; the largest number when there is none.
    [[nodiscard]] static std::uint64_t DescriptorLimit();

    // Captured frames dropped because a client's queue was full.
    [[nodiscard]] std::uint64_t GetDroppedFrames() const
    {
        return m_faults.Total(CFaultTally::Cause::FramesDroppedForSlowClients);
    }
    // Logs the frames lost since the last call by each interface's capture
    // ring (the kernel had them, the capture thread did not take them in
    // time), and the faults counted since then (frames dropped for clients'
    // full queues, registrations dropped, silent connections closed to make
    // room, messages dropped, failed accepts): a line for each cause, so a
    // flood adds a few lines a call. The tick calls it, and the program once
    // more as it ends. Called from one thread only.
    void ReportLosses();

    // The receive callback that IPC_INIT_REQ installs: -1 for a frame outside
    // 14..1520 bytes, else 0 after queueing it to every listener, zero-filled
    // to 60 bytes when shorter.
    int FrameReceivedCBFn(_MacAddress nicMac, std::span<const std::uint8_t> frame);

protected:
    // Called as the accept loop's pause after a failure begins, before it
    // waits; nothing here. A test sends its stop request between two waits.
    virtual void PauseBegins() {}

private:
    using Message = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct Client;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // One registration in progress, from its accept until it is served or
    // dropped. A connection that has sent nothing yet waits without a thread
    // of its own: the watcher hands it one once its message comes.
    struct Pending {
        int instance = 0;
        pid_t peerPid = 0;
        std::chrono::steady_clock::time_point arrived;   // its registration is due registrationWait later
        bool waiting = false;   // silent so far, watched by the watcher; no thread yet
        bool reading = true;    // its thread may still wait for the registration message
        bool evicted = false;   // closed to make room: dropped without a log line of its own
    };
    using PendingList = std::list<Pending>;
    class PendingSlot;

    // Waits until one more registration fits the bound, closing the oldest
    // silent one when all slots are taken. False when the loop is to end.
    bool MakeRoomForRegistration();
    // Counts the failure, then pauses. False when the loop is to end.
    bool PauseAfterAcceptFailure(CFaultTally::Cause fault, int error);
    [[nodiscard]] bool AcceptEnding() const { return m_stop.load() || m_endAccepting.load(); }

    // Watches the silent connections until their message comes (then each
    // gets a thread), or their time is up, or the accept loop ends.
    void WatchSilentRegistrations();
    // Gives a registration its thread; one that gets none is closed.
    void StartRegistration(PendingList::iterator pending);
    // Closes a silent connection that has no thread; under m_pendingLock.
    void CloseWaitingLocked(PendingList::iterator pending);
    // Reads one connection's registration and serves it; owns the instance
    // and its entry in the pending list.
    void RegisterClientThreadFn(PendingList::iterator pending);
    void ClientReaderThreadFn(std::shared_ptr<Client> client);
    void ClientWriterThreadFn(Client& client);
    void ProcessBuffer(std::span<const std::uint8_t> message, const std::shared_ptr<Client>& client);
    void ProcessMessage(const ipc::_tlv& message, const std::shared_ptr<Client>& client);
    std::vector<std::uint8_t> HandleInit();
    std::vector<std::uint8_t> HandleGetNICList(const Client& client);
    std::vector<std::uint8_t> HandleListenOnNICs(const std::shared_ptr<Client>& client,
                                                 std::span<const std::uint8_t> payload);
    void HandleSendFrame(std::span<const std::uint8_t> payload);
    // Replaces the list's contents with the clients listening on the interface.
    void GetListeners(const ipc::MacBytes& nicMac, std::vector<std::shared_ptr<Client>>& listeners);
    int WriteMessage(int pipe, std::span<const std::uint8_t> message);

    void IncrementClientCount() { ++m_clientCount; }
    // Takes one from the count; the last one out ends the accept loop.
    void DecrementClientCount(bool endWhenNone);

    // False when no thread was started (the count taken for it is given back).
    bool StartWorker(std::function<void()> body);
    void ReapWorkers(bool all);
    bool Pause(std::chrono::milliseconds duration);

    CDeviceServerWrapper& m_wrapper;
    CPipe& m_pipe;
    const Options m_options;
    const std::size_t m_pendingBound;

    std::mutex m_defaultLock;
    int m_defaultPipe = 0;   // guarded by m_defaultLock
    // Set by DisconnectDefaultPipe, under m_stopLock so that a pause of the
    // accept loop sees it: the loop takes no more connections.
    std::atomic<bool> m_endAccepting{false};
    int m_acceptFailures = 0;   // the accept loop's own: failures in a row
    std::optional<CPipe::sCreateFailure> m_pipeFailure;   // the accept loop's own until it returns

    std::mutex m_pendingLock;
    std::condition_variable m_pendingChanged;   // a registration left the list or ended its read
    PendingList m_pending;                      // guarded by m_pendingLock; oldest first
    bool m_watchEnd = false;                    // guarded by m_pendingLock: the watcher is to end
    std::thread m_watcher;                      // the accept loop's own

    std::atomic<int> m_clientCount{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;   // wakes the registration pause

    std::mutex m_listenLock;
    std::multimap<ipc::MacBytes, std::shared_ptr<Client>> m_listeners;   // guarded by m_listenLock

    std::mutex m_clientLock;
    std::map<Client*, std::shared_ptr<Client>> m_clients;   // guarded by m_clientLock
    std::set<int> m_handshakePipes;                          // guarded by m_clientLock

    std::mutex m_workerLock;
    std::list<Worker> m_workers;   // guarded by m_workerLock

    // Faults a client or a shortage can repeat, logged by ReportLosses.
    CFaultTally m_faults;
    // What ReportLosses logged last; its own thread's only.
    std::map<std::string, std::uint32_t> m_reportedRingDrops;
};
