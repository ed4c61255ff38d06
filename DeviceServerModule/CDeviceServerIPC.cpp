#include "DeviceServerModule/CDeviceServerIPC.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include <sys/resource.h>

#include "DeviceServerModule/protocol/CMessageCutter.h"

// One registered client. The reader thread owns the pipes: it closes them
// only after the writer thread has ended, so no frame is ever written to a
// closed (and possibly reused) handle.
struct CDeviceServerIPC::Client {
    int serverPipe = 0;   // read by the reader
    int clientPipe = 0;   // written by the reader (answers) and the writer (frames)
    pid_t pid = 0;
    std::vector<sSpoofedMAC> macs;   // fixed for the connection

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Message> queue;   // guarded by lock; captured frames waiting for the writer
    bool writing = false;        // guarded by lock; the writer holds a batch
    bool closing = false;        // guarded by lock
    std::thread writer;

    // Hands a captured frame to this client without ever blocking: written at
    // once when nothing waits before it, else queued for the writer. The
    // queued copy is made only then, once for all clients of the frame. False
    // when the queue is full or the client is leaving: the frame is dropped.
    bool Deliver(std::span<const std::uint8_t> bytes, Message& shared, CPipe& pipe, std::size_t limit)
    {
        {
            std::lock_guard guard(lock);
            if (closing) {
                return false;
            }
            // Written under the lock, so it stays in order with the writer's
            // batches and ends before the reader may close the handle.
            if (queue.empty() && !writing &&
                pipe.WritePipeNoWait(clientPipe, bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 0) {
                return true;
            }
            if (queue.size() >= limit) {
                return false;
            }
            if (!shared) {
                shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
            }
            queue.push_back(shared);
        }
        wake.notify_one();
        return true;
    }
};

namespace {

using namespace std::chrono_literals;
using Fault = CFaultTally::Cause;

// How often a full list of pending registrations is looked at again while
// no registration leaves it.
constexpr auto kRoomRecheck = 50ms;
// The longest the watcher of silent connections waits before it looks for
// new ones and for its end.
constexpr auto kWatchLook = 20ms;

} // namespace

CDeviceServerIPC::CDeviceServerIPC(CDeviceServerWrapper& wrapper, CPipe& pipe, Options options)
    : m_wrapper(wrapper),
      m_pipe(pipe),
      m_options(options),
      m_pendingBound(std::max<std::size_t>(options.pendingRegistrations.value_or(
                                               PendingRegistrationBound(DescriptorLimit())),
                                           1))
{
}

CDeviceServerIPC::~CDeviceServerIPC()
{
    StopAll();
}

// --- Accept loop and registration --------------------------------------------

// A registration's place among those in progress, given back on every path.
class CDeviceServerIPC::PendingSlot {
public:
    PendingSlot(CDeviceServerIPC& owner, PendingList::iterator entry) : m_owner(owner), m_entry(entry) {}
    ~PendingSlot() { Release(); }
    PendingSlot(const PendingSlot&) = delete;
    PendingSlot& operator=(const PendingSlot&) = delete;

    // Its read is over, so it is no silent connection to close any more.
    // True when it was closed to make room before anything came: dropped
    // then. Bytes read before the close are judged as any others.
    bool EndReading(bool gotBytes)
    {
        bool dropped = false;
        {
            std::lock_guard guard(m_owner.m_pendingLock);
            m_entry->reading = false;
            dropped = m_entry->evicted && !gotBytes;
            m_entry->evicted = dropped;
        }
        // It no longer frees its place soon: the accept loop looks again.
        m_owner.m_pendingChanged.notify_all();
        return dropped;
    }

    void Release()
    {
        if (m_released) {
            return;
        }
        m_released = true;
        {
            std::lock_guard guard(m_owner.m_pendingLock);
            m_owner.m_pending.erase(m_entry);
        }
        m_owner.m_pendingChanged.notify_all();
    }

private:
    CDeviceServerIPC& m_owner;
    PendingList::iterator m_entry;
    bool m_released = false;
};

std::size_t CDeviceServerIPC::PendingRegistrationBound(std::uint64_t descriptorLimit)
{
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(descriptorLimit / 16, 1, 64));
}

std::uint64_t CDeviceServerIPC::DescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return limit.rlim_cur;
}

std::string CDeviceServerIPC::LongestClientPipeName()
{
    return ipc::ServerPipeName(ipc::ClientPipeName(std::numeric_limits<pid_t>::max()));
}

int CDeviceServerIPC::AcceptClients()
{
    // The pipes come before capture. Every pipe lies in one folder, and a
    // client's server pipe has the longest name: its path is checked first,
    // so a folder too long for any of them fails the start once, naming
    // that pipe and a shortening that is enough for all of them (not the
    // registration pipe's, and then every registration's later).
    m_pipeFailure = CPipe::PathProblem(LongestClientPipeName().c_str());
    const bool tooLong = m_pipeFailure && m_pipeFailure->why == CPipe::sCreateFailure::eWhy::PathTooLong;
    int instance = 0;
    if (!tooLong) {
        // Anything else about the folder is told of the registration pipe.
        instance = m_pipe.CreateServerPipe(ipc::kDefaultPipeName, ipc::kPipeBufferSize);
        if (instance == 0) {
            m_pipeFailure = CPipe::LastCreateFailure();
        }
    }
    if (m_pipeFailure || m_wrapper.Initialize() != 0) {
        if (instance != 0) {
            m_pipe.ClosePipe(instance);
        }
        return m_pipeFailure ? kPipeNotMade : -1;
    }
    // Silent connections wait on one thread, not one each: a flood of them
    // then costs the loop an accept and a close apiece, so a real client
    // queued behind thousands gets in soon. Without that thread every
    // connection gets a thread of its own at once.
    bool watched = false;
    try {
        m_watcher = std::thread([this] { WatchSilentRegistrations(); });
        watched = true;
    } catch (const std::system_error&) {
        std::fprintf(stderr, "Halvex: no thread to watch silent registrations; each gets its own\n");
    }
    while (instance != 0) {
        {
            std::lock_guard guard(m_defaultLock);
            m_defaultPipe = instance;
        }
        ReapWorkers(false);
        if (AcceptEnding()) {
            break;
        }
        if (!m_pipe.WaitForClient(instance)) {
            const int error = errno;
            if (AcceptEnding() || !PauseAfterAcceptFailure(Fault::AcceptFailed, error)) {
                break;
            }
            continue;
        }
        // Only a connection that came makes room, and it gets a thread only
        // once one is free: a flood of them uses up neither threads nor
        // descriptors; the rest wait in the kernel's queue.
        if (!MakeRoomForRegistration()) {
            break;
        }
        // Counted from here, so no idle exit happens while it registers.
        IncrementClientCount();
        const pid_t peerPid = m_pipe.GetPeerPid(instance);
        // The next instance comes before this one is handed on, so the name stays bound.
        int next = 0;
        while ((next = m_pipe.CreateServerPipe(ipc::kDefaultPipeName, ipc::kPipeBufferSize)) == 0) {
            const int error = errno;
            if (AcceptEnding() || !PauseAfterAcceptFailure(Fault::NextInstanceFailed, error)) {
                break;
            }
        }
        if (next == 0) {
            DecrementClientCount(false);
            break;
        }
        if (m_acceptFailures > 0) {
            m_faults.Add(Fault::RegistrationPipeWorksAgain, m_acceptFailures);
            m_acceptFailures = 0;
        }
        // A client writes its registration as soon as it has connected, so
        // one with nothing to read yet waits for the watcher.
        const bool silent = watched && m_pipe.InputWaiting(instance) == 0;
        PendingList::iterator pending;
        {
            std::lock_guard guard(m_pendingLock);
            pending = m_pending.insert(m_pending.end(),
                                       Pending{instance, peerPid, std::chrono::steady_clock::now(), silent});
        }
        if (silent) {
            m_pendingChanged.notify_all();
        } else {
            StartRegistration(pending);
        }
        instance = next;
    }
    if (watched) {
        {
            std::lock_guard guard(m_pendingLock);
            m_watchEnd = true;
        }
        m_pendingChanged.notify_all();
        m_watcher.join();
    }
    {
        std::lock_guard guard(m_defaultLock);
        m_defaultPipe = 0;
    }
    if (instance != 0) {
        m_pipe.DisconnectPipe(instance);
        m_pipe.ClosePipe(instance);
    }
    return 0;
}

bool CDeviceServerIPC::MakeRoomForRegistration()
{
    std::unique_lock guard(m_pendingLock);
    for (;;) {
        if (AcceptEnding()) {
            return false;
        }
        if (m_pending.size() < m_pendingBound) {
            return true;
        }
        const auto closing = static_cast<std::size_t>(
            std::count_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return p.evicted; }));
        if (m_pending.size() - closing >= m_pendingBound) {
            // Connections that hold bytes are read first; of the silent ones
            // the oldest goes, having had the longest to speak.
            const auto silent = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) {
                return p.reading && !p.evicted && m_pipe.InputWaiting(p.instance) == 0;
            });
            if (silent != m_pending.end() && silent->waiting) {
                // It has no thread: its place and descriptors are free at once.
                m_faults.Add(Fault::SilentConnectionsClosedForRoom, static_cast<std::int64_t>(m_pendingBound));
                CloseWaitingLocked(silent);
                continue;
            }
            if (silent != m_pending.end()) {
                silent->evicted = true;
                m_pipe.DisconnectPipe(silent->instance);   // its thread wakes and gives back its place
            }
        }
        // Woken when a registration leaves or ends its read; looked at again
        // now and then all the same, as bytes may arrive on a connection.
        m_pendingChanged.wait_for(guard, kRoomRecheck);
    }
}

bool CDeviceServerIPC::PauseAfterAcceptFailure(CFaultTally::Cause fault, int error)
{
    // Counted, and logged by the tick: under a lasting shortage the loop
    // tries again every pause.
    m_faults.Add(fault, error);
    ++m_acceptFailures;
    PauseBegins();
    // A stop request made since the failed wait is seen here, before any wait.
    std::unique_lock guard(m_stopLock);
    m_stopChanged.wait_for(guard, m_options.acceptRetryPause, [&] { return AcceptEnding(); });
    return !AcceptEnding();
}

void CDeviceServerIPC::StartRegistration(PendingList::iterator pending)
{
    // The registration is read on a thread of its own: a connection that
    // sends garbage, or its message in part, holds up no other client.
    const int instance = pending->instance;
    if (!StartWorker([this, pending] { RegisterClientThreadFn(pending); })) {
        {
            std::lock_guard guard(m_pendingLock);
            m_pending.erase(pending);
        }
        m_pipe.ClosePipe(instance);
    }
}

void CDeviceServerIPC::CloseWaitingLocked(PendingList::iterator pending)
{
    m_pipe.ClosePipe(pending->instance);
    m_pending.erase(pending);
    DecrementClientCount(false);
}

void CDeviceServerIPC::WatchSilentRegistrations()
{
    std::vector<int> watched;
    std::vector<int> ready;
    std::vector<PendingList::iterator> started;
    std::unique_lock guard(m_pendingLock);
    while (!m_watchEnd) {
        // Those whose time is up go; the rest are watched until the first due.
        const auto now = std::chrono::steady_clock::now();
        auto look = now + kWatchLook;
        watched.clear();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            const auto next = std::next(it);
            if (it->waiting) {
                const auto due = it->arrived + m_options.registrationWait;
                if (due <= now) {
                    m_faults.Add(Fault::NoRegistrationMessageInTime, it->peerPid);
                    CloseWaitingLocked(it);
                } else {
                    watched.push_back(it->instance);
                    look = std::min(look, due);
                }
            }
            it = next;
        }
        if (watched.empty()) {
            m_pendingChanged.wait(guard, [&] {
                return m_watchEnd || std::any_of(m_pending.begin(), m_pending.end(),
                                                 [](const Pending& p) { return p.waiting; });
            });
            continue;
        }
        guard.unlock();
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(look - std::chrono::steady_clock::now());
        if (m_pipe.WaitAnyInput(watched, ready, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) < 0) {
            std::this_thread::sleep_for(kWatchLook);   // never spins on a failing wait
        }
        guard.lock();
        // One closed to make room meanwhile is no longer in the list.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->waiting && std::find(ready.begin(), ready.end(), it->instance) != ready.end()) {
                it->waiting = false;
                started.push_back(it);
            }
        }
        if (started.empty()) {
            continue;
        }
        guard.unlock();
        for (const auto pending : started) {
            StartRegistration(pending);
        }
        started.clear();
        guard.lock();
    }
    // The accept loop has ended: nobody is left to serve those still silent.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const auto next = std::next(it);
        if (it->waiting) {
            CloseWaitingLocked(it);
        }
        it = next;
    }
}

void CDeviceServerIPC::RegisterClientThreadFn(PendingList::iterator pending)
{
    PendingSlot slot(*this, pending);
    const pid_t peerPid = pending->peerPid;
    int instance = pending->instance;
    int clientPipe = 0;
    int serverPipe = 0;
    auto drop = [&] {
        {
            std::lock_guard guard(m_clientLock);
            m_handshakePipes.erase(instance);
            m_handshakePipes.erase(clientPipe);
            m_handshakePipes.erase(serverPipe);
        }
        for (int* pipe : {&instance, &serverPipe, &clientPipe}) {
            if (*pipe != 0) {
                m_pipe.ClosePipe(*pipe);
                *pipe = 0;
            }
        }
        DecrementClientCount(false);
    };
    auto fail = [&](Fault why) {
        m_faults.Add(why, peerPid);
        drop();
    };
    // Tracked while this thread may wait on it, so that StopAll breaks the wait.
    auto track = [&](int pipe) {
        std::lock_guard guard(m_clientLock);
        m_handshakePipes.insert(pipe);
        return !m_stop.load();
    };
    if (!track(instance)) {
        slot.EndReading(false);
        return drop();
    }

    std::vector<std::uint8_t> message(ipc::kPipeBufferSize, 0);
    std::uint32_t bytesRead = 0;
    // Its time counts from its accept, spent waiting silent or not.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending->arrived + m_options.registrationWait -
                                                                   std::chrono::steady_clock::now());
    const auto result = m_pipe.ReadPipeFor(instance, message.data(), ipc::kPipeBufferSize, &bytesRead,
                                           static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 0)));
    const bool gotBytes = result == PipeReadResult::Whole || result == PipeReadResult::MoreData;
    const bool evicted = slot.EndReading(gotBytes);
    {
        std::lock_guard guard(m_clientLock);
        m_handshakePipes.erase(instance);
    }
    m_pipe.ClosePipe(instance);
    instance = 0;
    if (m_stop) {
        return drop();
    }
    if (evicted) {
        m_faults.Add(Fault::SilentConnectionsClosedForRoom, static_cast<std::int64_t>(m_pendingBound));
        return drop();
    }
    if (result == PipeReadResult::Pending) {
        return fail(Fault::NoRegistrationMessageInTime);
    }
    message.resize(gotBytes ? bytesRead : 0);

    const auto registration = ipc::ReadRegistration(message, peerPid);
    switch (registration.refusal) {
    case ipc::RegistrationRefusal::None:
        break;
    case ipc::RegistrationRefusal::NotWholeRegistration:
        return fail(Fault::NotWholeRegistration);
    case ipc::RegistrationRefusal::NotSendersOwnName:
        return fail(Fault::NotSendersOwnName);
    }
    const std::string& name = registration.clientPipeName;
    // Only a registration that can be served waits out the pause.
    if (!Pause(m_options.registrationPause)) {
        return drop();
    }
    clientPipe = m_pipe.OpenPipe(name.c_str());
    if (clientPipe == 0 || m_pipe.GetPeerPid(clientPipe) != peerPid || !track(clientPipe)) {
        return fail(Fault::ClientPipeNotOpened);
    }
    const std::string serverName = ipc::ServerPipeName(name);
    serverPipe = m_pipe.CreateServerPipe(serverName.c_str(), ipc::kPipeBufferSize);
    if (serverPipe == 0 || !track(serverPipe)) {
        return fail(Fault::ServerPipeNotCreated);
    }
    if (WriteMessage(clientPipe, ipc::BuildRegisterClientRsp(serverName)) != 0) {
        return fail(Fault::AnswerNotWritten);
    }
    if (!m_pipe.WaitForClientFor(serverPipe, static_cast<std::uint32_t>(m_options.handshakeTimeout.count())) ||
        m_pipe.GetPeerPid(serverPipe) != peerPid) {
        return fail(Fault::ServerPipeNotOpenedByClient);
    }

    auto client = std::make_shared<Client>();
    client->serverPipe = serverPipe;
    client->clientPipe = clientPipe;
    client->pid = peerPid;
    {
        std::lock_guard guard(m_clientLock);
        m_handshakePipes.erase(clientPipe);
        m_handshakePipes.erase(serverPipe);
        if (m_stop) {
            serverPipe = 0;
            clientPipe = 0;
        } else {
            m_clients.emplace(client.get(), client);
        }
    }
    if (serverPipe == 0) {
        m_pipe.ClosePipe(client->serverPipe);
        m_pipe.ClosePipe(client->clientPipe);
        DecrementClientCount(false);
        return;
    }
    // This thread goes on as the client's reader; the count taken for the
    // registration is the client's from now on, and its place among the
    // registrations in progress is free.
    slot.Release();
    ClientReaderThreadFn(std::move(client));
}

// --- One client -------------------------------------------------------------

void CDeviceServerIPC::ClientReaderThreadFn(std::shared_ptr<Client> client)
{
    std::vector<sNICInfo> nics;
    m_wrapper.GetNICList(nics);
    for (const auto& nic : nics) {
        sSpoofedMAC record;
        std::copy(std::begin(nic.nicMac.addr), std::end(nic.nicMac.addr), record.nicMac.begin());
        sSpoofedMAC::SetText(record.description, nic.DescriptionText());
        sSpoofedMAC::SetText(record.name, nic.NameText());
        _MacAddress issued;
        int error = 0;
        if (m_wrapper.AllocateSpoofedMAC(nic.nicMac, issued, error) == 0) {
            std::copy(std::begin(issued.addr), std::end(issued.addr), record.spoofedMac.begin());
        } else {
            // Its record shows the zero MAC, which selects nothing.
            m_faults.Add(Fault::NoMacIssued, error);
        }
        client->macs.push_back(record);
    }
    bool writing = true;
    try {
        client->writer = std::thread([this, raw = client.get()] { ClientWriterThreadFn(*raw); });
    } catch (const std::system_error&) {
        m_faults.Add(Fault::NoWriterThread, client->pid);
        writing = false;
    }

    CMessageCutter cutter;
    std::vector<std::uint8_t> chunk(ipc::kPipeBufferSize);
    while (writing && !m_stop) {
        std::uint32_t bytesRead = 0;
        const auto result = m_pipe.ReadPipe(client->serverPipe, chunk.data(), ipc::kPipeBufferSize, &bytesRead);
        if (result != PipeReadResult::Whole && result != PipeReadResult::MoreData) {
            break;
        }
        cutter.Feed(std::span(chunk.data(), std::min<std::size_t>(bytesRead, chunk.size())),
                    [&](std::span<const std::uint8_t> message) { ProcessBuffer(message, client); });
        // Every client message is one write, so bytes left at the end of a
        // write belong to a message whose length claims more than was sent:
        // drop them, so the next message is read from its own start.
        if (result == PipeReadResult::Whole && cutter.PendingBytes() > 0) {
            m_faults.Add(Fault::MessageRunsPastItsBytes, client->pid);
            cutter.Reset();
        }
    }

    {
        std::lock_guard guard(m_clientLock);
        m_clients.erase(client.get());
    }
    {
        std::lock_guard guard(m_listenLock);
        std::erase_if(m_listeners, [&](const auto& entry) { return entry.second == client; });
    }
    {
        std::lock_guard guard(client->lock);
        client->closing = true;
        client->queue.clear();
    }
    client->wake.notify_one();
    m_pipe.DisconnectPipe(client->clientPipe);   // wakes a writer stuck on a client that stopped reading
    if (client->writer.joinable()) {
        client->writer.join();
    }
    m_pipe.ClosePipe(client->serverPipe);
    m_pipe.ClosePipe(client->clientPipe);
    for (const auto& record : client->macs) {
        m_wrapper.RemoveSpoofedMAC(_MacAddress(std::span<const std::uint8_t, 6>(record.spoofedMac)));
    }
    DecrementClientCount(true);
}

void CDeviceServerIPC::ClientWriterThreadFn(Client& client)
{
    std::deque<Message> batch;
    for (;;) {
        {
            std::unique_lock guard(client.lock);
            client.wake.wait(guard, [&] { return client.closing || !client.queue.empty(); });
            if (client.closing) {
                return;
            }
            batch.swap(client.queue);
            client.writing = true;
        }
        for (const auto& message : batch) {
            WriteMessage(client.clientPipe, *message);   // a failed write is ignored
        }
        batch.clear();
        std::lock_guard guard(client.lock);
        client.writing = false;
    }
}

void CDeviceServerIPC::ProcessBuffer(std::span<const std::uint8_t> message, const std::shared_ptr<Client>& client)
{
    if (const auto tlv = ipc::ParseMessage(message)) {
        ProcessMessage(*tlv, client);
    }
}

void CDeviceServerIPC::ProcessMessage(const ipc::_tlv& message, const std::shared_ptr<Client>& client)
{
    switch (message.type) {
    case IPC_INIT_REQ: {
        const auto answer = HandleInit();
        m_wrapper.SetReceiveCallback(
            [this](_MacAddress nicMac, std::span<const std::uint8_t> frame) { return FrameReceivedCBFn(nicMac, frame); });
        WriteMessage(client->clientPipe, answer);
        break;
    }
    case IPC_GET_NIC_LIST_REQ:
        WriteMessage(client->clientPipe, HandleGetNICList(*client));
        break;
    case IPC_LISTEN_ON_NICS_REQ:
        WriteMessage(client->clientPipe, HandleListenOnNICs(client, message.payload));
        break;
    case IPC_ETH_FRAME:
        HandleSendFrame(message.payload);
        break;
    default:
        break;   // not ours to act on: dropped without an answer
    }
}

std::vector<std::uint8_t> CDeviceServerIPC::HandleInit()
{
    return ipc::BuildMessage(IPC_INIT_RSP).value();
}

std::vector<std::uint8_t> CDeviceServerIPC::HandleGetNICList(const Client& client)
{
    if (client.macs.size() > ipc::kMaxNicRecords) {
        m_faults.Add(Fault::InterfaceListCut, static_cast<std::int64_t>(client.macs.size()));
    }
    return ipc::BuildNicListRsp(client.macs);
}

std::vector<std::uint8_t> CDeviceServerIPC::HandleListenOnNICs(const std::shared_ptr<Client>& client,
                                                               std::span<const std::uint8_t> payload)
{
    const auto macs = ipc::ParseListenOnNics(payload);
    std::lock_guard guard(m_listenLock);
    std::erase_if(m_listeners, [&](const auto& entry) { return entry.second == client; });
    std::set<ipc::MacBytes> added;
    for (const auto& mac : macs) {
        if (added.insert(mac).second) {   // a MAC named twice still delivers each frame once
            m_listeners.emplace(mac, client);
        }
    }
    return ipc::BuildMessage(IPC_LISTEN_ON_NICS_RSP).value();
}

void CDeviceServerIPC::HandleSendFrame(std::span<const std::uint8_t> payload)
{
    // Short bodies, n above 1520 and n beyond the payload are dropped here.
    const auto frame = ipc::ParseFrameMessage(payload);
    if (!frame) {
        return;
    }
    (void)m_wrapper.SendFrame(_MacAddress(std::span<const std::uint8_t, 6>(frame->mac6)), frame->frame);
}

int CDeviceServerIPC::FrameReceivedCBFn(_MacAddress nicMac, std::span<const std::uint8_t> frame)
{
    if (frame.size() < ipc::kEthernetHeaderSize || frame.size() > ipc::kFrameAreaSize) {
        return -1;
    }
    ipc::MacBytes nic;
    std::copy(std::begin(nicMac.addr), std::end(nicMac.addr), nic.begin());
    // One list per capture thread, kept between frames, so a frame allocates
    // nothing here; emptied again at once, so it holds no client afterwards.
    thread_local std::vector<std::shared_ptr<Client>> listeners;
    GetListeners(nic, listeners);
    if (listeners.empty()) {
        return 0;
    }
    // Wired Ethernet pads short frames on the wire; Wi-Fi, tap and veth hand
    // them over as sent (an ARP reply is 42 bytes). Clients get them as a
    // wired interface delivers them.
    std::array<std::uint8_t, ipc::kMinCapturedFrame> padded{};
    if (frame.size() < padded.size()) {
        std::copy(frame.begin(), frame.end(), padded.begin());
        frame = padded;
    }
    ipc::MacBytes destination;
    std::copy_n(frame.begin(), 6, destination.begin());
    // Built on the stack: a client that reads in time gets it without a heap
    // copy; only a queued frame is copied out.
    std::array<std::uint8_t, ipc::kFrameMessageSize> message;
    if (ipc::WriteFrameMessage(message, nic, destination, frame)) {
        Message shared;
        for (const auto& client : listeners) {
            // Never blocks: a client that does not keep up loses frames, not the others.
            if (!client->Deliver(message, shared, m_pipe, m_options.clientQueueFrames)) {
                m_faults.Add(Fault::FramesDroppedForSlowClients);
            }
        }
    }
    listeners.clear();
    return 0;
}

void CDeviceServerIPC::GetListeners(const ipc::MacBytes& nicMac, std::vector<std::shared_ptr<Client>>& listeners)
{
    listeners.clear();
    std::lock_guard guard(m_listenLock);
    const auto [first, last] = m_listeners.equal_range(nicMac);
    for (auto it = first; it != last; ++it) {
        listeners.push_back(it->second);
    }
}

int CDeviceServerIPC::WriteMessage(int pipe, std::span<const std::uint8_t> message)
{
    return m_pipe.WritePipe(pipe, message.data(), static_cast<std::uint32_t>(message.size()));
}

void CDeviceServerIPC::ReportLosses()
{
    std::vector<std::pair<std::string, std::uint32_t>> drops;
    m_wrapper.GetCaptureDrops(drops);
    for (const auto& [name, count] : drops) {
        auto& last = m_reportedRingDrops[name];
        if (const std::uint32_t fresh = count - last; fresh != 0) {
            std::fprintf(stderr, "Halvex: %s: the capture ring dropped %lu frames\n", name.c_str(),
                         static_cast<unsigned long>(fresh));
        }
        last = count;
    }
    m_faults.Report(stderr);
}

// --- Ending -----------------------------------------------------------------

void CDeviceServerIPC::DisconnectDefaultPipe()
{
    // Set before the wake, so a loop between two waits sees it as well.
    {
        std::lock_guard guard(m_stopLock);
        m_endAccepting = true;
    }
    m_stopChanged.notify_all();
    m_pendingChanged.notify_all();   // a wake lost here still comes with the next look
    std::lock_guard guard(m_defaultLock);
    if (m_defaultPipe != 0) {
        m_pipe.DisconnectPipe(m_defaultPipe);
    }
}

void CDeviceServerIPC::DecrementClientCount(bool endWhenNone)
{
    if (--m_clientCount < 1 && endWhenNone) {
        DisconnectDefaultPipe();
    }
}

void CDeviceServerIPC::StopAll()
{
    {
        std::lock_guard guard(m_stopLock);
        m_stop = true;
    }
    m_stopChanged.notify_all();
    DisconnectDefaultPipe();
    {
        std::lock_guard guard(m_clientLock);
        for (const auto& [raw, client] : m_clients) {
            m_pipe.DisconnectPipe(client->serverPipe);
            m_pipe.DisconnectPipe(client->clientPipe);
        }
        for (const int pipe : m_handshakePipes) {
            m_pipe.DisconnectPipe(pipe);
        }
    }
    ReapWorkers(true);
}

bool CDeviceServerIPC::StartWorker(std::function<void()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard guard(m_workerLock);
    if (m_stop) {
        DecrementClientCount(false);
        return false;
    }
    try {
        m_workers.push_back({std::thread([body = std::move(body), done] {
                                 body();
                                 *done = true;
                             }),
                             done});
    } catch (const std::system_error&) {
        // The registration is lost; its count must not keep the server up.
        m_faults.Add(Fault::NoRegistrationThread);
        DecrementClientCount(false);
        return false;
    }
    return true;
}

void CDeviceServerIPC::ReapWorkers(bool all)
{
    std::list<Worker> finished;
    {
        std::lock_guard guard(m_workerLock);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            auto next = std::next(it);
            if (all || *it->done) {
                finished.splice(finished.end(), m_workers, it);
            }
            it = next;
        }
    }
    for (auto& worker : finished) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
}

bool CDeviceServerIPC::Pause(std::chrono::milliseconds duration)
{
    std::unique_lock guard(m_stopLock);
    return !m_stopChanged.wait_for(guard, duration, [&] { return m_stop.load(); });
}
