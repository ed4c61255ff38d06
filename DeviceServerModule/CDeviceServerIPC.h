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
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "DeviceServerModule/CDeviceServerWrapper.h"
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
    };

    CDeviceServerIPC(CDeviceServerWrapper& wrapper, CPipe& pipe, Options options);
    CDeviceServerIPC(CDeviceServerWrapper& wrapper, CPipe& pipe) : CDeviceServerIPC(wrapper, pipe, Options{}) {}
    // Stops and joins every thread it started.
    virtual ~CDeviceServerIPC();
    CDeviceServerIPC(const CDeviceServerIPC&) = delete;
    CDeviceServerIPC& operator=(const CDeviceServerIPC&) = delete;

    // Starts capture, then takes registrations until the registration pipe
    // fails or is disconnected. -1 when capture could not start, else 0.
    int AcceptClients();
    // Breaks the current wait on "DevSrvDefPipe", which ends the accept loop.
    void DisconnectDefaultPipe();
    // Clients being served plus registrations in progress.
    [[nodiscard]] int GetClientCount() const { return m_clientCount.load(); }
    // Ends the accept loop and every client, and joins their threads.
    void StopAll();
    [[nodiscard]] static constexpr std::size_t GetPipeBufferSize() { return ipc::kPipeBufferSize; }

    // Captured frames dropped because a client's queue was full.
    [[nodiscard]] std::uint64_t GetDroppedFrames() const { return m_droppedFrames.load(); }
    // Logs the frames lost since the last call: by each interface's capture
    // ring (the kernel had them, the capture thread did not take them in
    // time) and by clients' full queues. Called from one thread only.
    void ReportLosses();

    // The receive callback that IPC_INIT_REQ installs: -1 for a frame outside
    // 14..1520 bytes, else 0 after queueing it to every listener, zero-filled
    // to 60 bytes when shorter.
    int FrameReceivedCBFn(_MacAddress nicMac, std::span<const std::uint8_t> frame);

private:
    using Message = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct Client;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Reads one connection's registration and serves it; owns the instance.
    void RegisterClientThreadFn(int instance, pid_t peerPid);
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

    std::mutex m_defaultLock;
    int m_defaultPipe = 0;   // guarded by m_defaultLock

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

    std::atomic<std::uint64_t> m_droppedFrames{0};
    // What ReportLosses logged last; its own thread's only.
    std::map<std::string, std::uint32_t> m_reportedRingDrops;
    std::uint64_t m_reportedQueueDrops = 0;
};
