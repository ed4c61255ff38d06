#include "devicelogic/comm/engine/CClientIPC.h"

#include <algorithm>

#include <unistd.h>

#include "DeviceServerModule/protocol/PipeProtocol.h"

namespace {

constexpr auto kRetryStep = std::chrono::milliseconds(20);
using Clock = std::chrono::steady_clock;

} // namespace

// One caller of DeliverUntil or DeliverWaiting: counted while it is inside,
// holding the read turn while it reads. Both are given back on every way
// out, an exception from the message callback too: a caller left counted, or
// a turn never given back, would keep the reader thread off the link for good.
class CClientIPC::CallerTurn {
public:
    // The turn lock is held.
    CallerTurn(CClientIPC& owner, std::unique_lock<std::mutex>& lock) : m_owner(owner), m_lock(lock)
    {
        ++m_owner.m_callers;
    }
    ~CallerTurn()
    {
        if (!m_lock.owns_lock()) {
            m_lock.lock();
        }
        if (m_reading) {
            GiveBack();
        }
        if (--m_owner.m_callers == 0) {
            // A failed link goes back to the reader at once: it reports the loss.
            m_owner.m_readerResume =
                Clock::now() + (linkFailed ? std::chrono::milliseconds(0) : kReaderPause);
            if (linkFailed) {
                m_owner.m_readerWake.notify_all();
            }
        }
    }
    CallerTurn(const CallerTurn&) = delete;
    CallerTurn& operator=(const CallerTurn&) = delete;

    // All with the turn lock held.
    void Take()
    {
        m_reading = true;
        m_owner.m_reading = true;
    }
    // The holder of the turn goes on to read and deliver.
    void StartRead() { m_owner.m_delivering = true; }
    void GiveBack()
    {
        m_reading = false;
        m_owner.m_reading = false;
        m_owner.m_delivering = false;
        m_owner.m_turnFree.notify_all();
    }

    bool linkFailed = false;

private:
    CClientIPC& m_owner;
    std::unique_lock<std::mutex>& m_lock;
    bool m_reading = false;
};

CClientIPC& CClientIPC::GetInstance()
{
    static CClientIPC instance(CPipe::GetInstance());
    return instance;
}

CClientIPC::CClientIPC(CPipe& pipes, ClientIPCTimings timings) : m_pipes(pipes), m_timings(timings) {}

CClientIPC::~CClientIPC()
{
    Disconnect(); // joins every reader but this thread
    std::lock_guard lock(m_threadLock);
    // Only reachable when destroyed on a reader's own thread.
    if (m_reader.joinable()) {
        m_reader.detach();
    }
    for (std::thread& t : m_retired) {
        t.detach();
    }
}

size_t CClientIPC::SplitMessages(std::span<const uint8_t> bytes, const MessageFn& onMessage)
{
    return CMessageCutter::SplitMessages(bytes, [&](std::span<const uint8_t> message) { onMessage(message); });
}

int CClientIPC::OpenWithin(const std::string& name, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (int handle = m_pipes.OpenPipe(name.c_str()); handle != 0) {
            return handle;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(kRetryStep);
    }
}

void CClientIPC::JoinFinishedReaders(bool retiredToo)
{
    const auto self = std::this_thread::get_id();
    std::vector<std::thread> done;
    {
        std::lock_guard lock(m_threadLock);
        if (m_reader.joinable()) {
            // A reconnect from the reader's own callback retires its thread.
            (m_reader.get_id() == self ? m_retired : done).push_back(std::move(m_reader));
        }
        for (std::thread& t : m_retired) {
            if (retiredToo && t.get_id() != self) {
                done.push_back(std::move(t));
            }
        }
        std::erase_if(m_retired, [](const std::thread& t) { return !t.joinable(); });
    }
    // Joined with the lock released: a reader may be reconnecting from its
    // callback, and its Connect takes this lock.
    for (std::thread& t : done) {
        t.join();
    }
}

int CClientIPC::Connect(MessageFn onMessage, StatusFn onStatus)
{
    auto status = [&](const std::string& text) {
        if (onStatus) {
            onStatus(text);
        }
    };
    // Retired readers are left to the owner's Disconnect: one may still be
    // in its callback, waiting for a lock the caller of this Connect holds.
    CloseLink();
    JoinFinishedReaders(false);

    status("Connecting with Device Server...");
    int defaultPipe = OpenWithin(ipc::kDefaultPipeName, m_timings.serverPipeWait);
    if (defaultPipe == 0) {
        return IPC_OPEN_SERVER_PIPE_FAILED;
    }
    status("Setting up client communication...");
    const std::string name = ipc::ClientPipeName(static_cast<long>(getpid()));
    int readPipe = m_pipes.CreateServerPipe(name.c_str(), kBufferSize);
    if (readPipe == 0) {
        m_pipes.ClosePipe(defaultPipe);
        return IPC_CREATE_CLIENT_PIPE_FAILED;
    }
    auto registration = ipc::BuildRegisterClient(name);
    if (!registration ||
        m_pipes.WritePipe(defaultPipe, registration->data(), static_cast<uint32_t>(registration->size())) != 0) {
        m_pipes.ClosePipe(defaultPipe);
        m_pipes.ClosePipe(readPipe);
        return IPC_REGISTER_FAILED;
    }
    m_pipes.ClosePipe(defaultPipe);

    // Bounded: a server dying mid-handshake must not hang the client.
    status("Waiting for server to connect...");
    auto fail = [&] {
        m_pipes.ClosePipe(readPipe);
        return IPC_SERVER_NO_ANSWER;
    };
    // One bound for connecting back and replying together.
    const auto handshakeEnd = std::chrono::steady_clock::now() + m_timings.handshakeWait;
    const auto remaining = [&] {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(handshakeEnd - std::chrono::steady_clock::now());
        return static_cast<uint32_t>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    };
    if (!m_pipes.WaitForClientFor(readPipe, remaining())) {
        return fail();
    }
    std::vector<uint8_t> reply(kBufferSize);
    uint32_t got = 0;
    if (m_pipes.ReadPipeFor(readPipe, reply.data(), kBufferSize, &got, remaining()) != PipeReadResult::Whole) {
        return fail();
    }
    auto tlv = ipc::ParseMessage(std::span<const uint8_t>(reply).first(got));
    // Only this client's own server pipe is opened, whatever name the reply carries.
    const std::string expected = ipc::ServerPipeName(name);
    if (!tlv || tlv->type != IPC_REGISTER_CLIENT_RSP || ipc::ParseRegisterClientRsp(tlv->payload) != expected) {
        return fail();
    }
    int writePipe = OpenWithin(expected, m_timings.replyPipeWait);
    if (writePipe == 0) {
        return fail();
    }

    uint64_t generation = 0;
    {
        std::lock_guard lock(m_turnLock);
        m_readerResume = Clock::now();
    }
    {
        std::unique_lock lock(m_handleLock);
        m_readPipe = readPipe;
        m_writePipe = writePipe;
        m_onMessage = onMessage;
        generation = ++m_generation;
    }
    {
        std::lock_guard lock(m_threadLock);
        m_reader = std::thread([this, onMessage, readPipe, generation] {
            ClientReaderThread(onMessage, readPipe, generation);
        });
    }
    status("");
    return IPC_OK;
}

int CClientIPC::Send(std::span<const uint8_t> message)
{
    // Shared: sends run side by side (each is one whole message), but never
    // while Disconnect closes the handle.
    std::shared_lock lock(m_handleLock);
    if (m_writePipe == 0) {
        return IPC_NOT_CONNECTED;
    }
    return m_pipes.WritePipeFor(m_writePipe, message.data(), static_cast<uint32_t>(message.size()),
                                static_cast<uint32_t>(m_timings.sendWait.count())) == 0
               ? IPC_OK
               : IPC_WRITE_FAILED;
}

void CClientIPC::CloseHandles(int& readPipe, int& writePipe)
{
    if (readPipe != 0) {
        m_pipes.DisconnectPipe(readPipe);
        m_pipes.ClosePipe(readPipe);
    }
    if (writePipe != 0) {
        m_pipes.ClosePipe(writePipe);
    }
    readPipe = 0;
    writePipe = 0;
}

void CClientIPC::Disconnect()
{
    CloseLink();
    JoinFinishedReaders(true);
}

void CClientIPC::CloseLink()
{
    int readPipe = 0;
    int writePipe = 0;
    {
        // A send waiting for room holds the lock shared: break its wait first.
        std::shared_lock lock(m_handleLock);
        if (m_writePipe != 0) {
            m_pipes.DisconnectPipe(m_writePipe);
        }
    }
    uint64_t closed = 0;
    {
        std::unique_lock lock(m_handleLock);
        std::swap(readPipe, m_readPipe);
        std::swap(writePipe, m_writePipe);
        m_closedByOwner = m_generation;
        closed = m_generation;
    }
    {
        // Wakes a reader waiting for its turn and callers waiting for theirs.
        std::lock_guard lock(m_turnLock);
        m_readerStop = closed;
        m_readerWake.notify_all();
        m_turnFree.notify_all();
    }
    CloseHandles(readPipe, writePipe); // wakes a reader waiting for messages
}

PipeReadResult CClientIPC::ReadAndDeliver(int readPipe, uint64_t generation, const MessageFn& onMessage)
{
    if (m_cutterGeneration != generation) {
        m_cutter.Reset(); // a new link starts with a new stream
        m_cutterGeneration = generation;
    }
    uint32_t got = 0;
    const PipeReadResult result = m_pipes.ReadPipeFor(readPipe, m_chunk.data(), kBufferSize, &got, 0);
    if (result == PipeReadResult::Whole || result == PipeReadResult::MoreData) {
        m_cutter.Feed(std::span<const uint8_t>(m_chunk).first(got),
                      [&](std::span<const uint8_t> message) { onMessage(message); });
    }
    return result;
}

CClientIPC::CallerLink CClientIPC::LinkForCaller() const
{
    std::shared_lock lock(m_handleLock);
    return {m_readPipe, m_generation, m_onMessage};
}

void CClientIPC::DeliverUntil(Clock::time_point until, const std::function<bool()>& done)
{
    const auto [readPipe, generation, onMessage] = LinkForCaller();
    if (readPipe == 0) {
        return;
    }
    std::unique_lock lock(m_turnLock);
    CallerTurn turn(*this, lock);
    while (!turn.linkFailed && m_readerStop != generation && !done()) {
        if (m_reading) {
            // Another thread reads; what it delivers may be this caller's.
            if (m_turnFree.wait_until(lock, until) == std::cv_status::timeout) {
                break;
            }
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        turn.Take();
        lock.unlock();
        const int ready = m_pipes.WaitReadable(readPipe, static_cast<int>(std::min<long long>(left, INT32_MAX)));
        PipeReadResult result = PipeReadResult::Pending;
        if (ready < 0) {
            result = PipeReadResult::Failed;
        } else if (ready > 0) {
            lock.lock();
            turn.StartRead();
            lock.unlock();
            result = ReadAndDeliver(readPipe, generation, onMessage);
        }
        lock.lock();
        turn.GiveBack();
        turn.linkFailed = result == PipeReadResult::Failed;
    }
}

void CClientIPC::DeliverWaiting()
{
    const auto [readPipe, generation, onMessage] = LinkForCaller();
    if (readPipe == 0) {
        return;
    }
    std::unique_lock lock(m_turnLock);
    CallerTurn turn(*this, lock); // counted: the reader thread takes no new turn meanwhile
    while (!turn.linkFailed && m_readerStop != generation) {
        if (m_delivering) {
            // A read in progress, over soon: what it read is delivered first.
            m_turnFree.wait(lock);
            continue;
        }
        if (!m_reading) {
            // Read as the holder of the turn, without waiting: Pending once nothing is left.
            turn.Take();
            turn.StartRead();
            lock.unlock();
            const PipeReadResult result = ReadAndDeliver(readPipe, generation, onMessage);
            lock.lock();
            turn.GiveBack();
            turn.linkFailed = result == PipeReadResult::Failed;
            if (result != PipeReadResult::Whole && result != PipeReadResult::MoreData) {
                return;
            }
            continue;
        }
        // Another caller holds the turn and waits for the link: what waits
        // wakes it at once, and it reads and delivers that.
        lock.unlock();
        const int ready = m_pipes.WaitReadable(readPipe, 0);
        lock.lock();
        if (ready <= 0 && !m_delivering) {
            return; // nothing waits (a failed link is that caller's to see)
        }
        m_turnFree.wait_for(lock, kReaderPause);
    }
}

bool CClientIPC::AwaitReaderTurn(uint64_t generation)
{
    std::unique_lock lock(m_turnLock);
    for (;;) {
        if (m_readerStop == generation) {
            return false;
        }
        if (m_callers > 0 || m_reading) {
            // Looked at again after a pause rather than woken by every caller that leaves.
            m_readerWake.wait_for(lock, kReaderPause);
        } else if (Clock::now() < m_readerResume) {
            m_readerWake.wait_until(lock, m_readerResume);
        } else {
            return true;
        }
    }
}

void CClientIPC::ClientReaderThread(MessageFn onMessage, int readPipe, uint64_t generation)
{
    while (AwaitReaderTurn(generation)) {
        const int ready = m_pipes.WaitReadable(readPipe, -1);
        {
            std::lock_guard lock(m_turnLock);
            if (m_readerStop == generation) {
                break;
            }
            if (m_callers > 0 || m_reading) {
                continue; // a caller reads it
            }
            m_reading = true;
            m_delivering = true;
        }
        const PipeReadResult result = ready < 0 ? PipeReadResult::Failed : ReadAndDeliver(readPipe, generation, onMessage);
        {
            std::lock_guard lock(m_turnLock);
            m_reading = false;
            m_delivering = false;
            m_turnFree.notify_all();
        }
        if (result == PipeReadResult::Failed) {
            break;
        }
    }
    bool lost = false;
    int ownRead = 0;
    int ownWrite = 0;
    {
        std::unique_lock lock(m_handleLock);
        if (m_generation == generation && m_readPipe == readPipe) {
            std::swap(ownRead, m_readPipe);
            std::swap(ownWrite, m_writePipe);
        }
        lost = m_closedByOwner != generation;
    }
    CloseHandles(ownRead, ownWrite);
    if (lost) {
        // Exactly one notice per loss, after the handles are 0. The callback
        // may connect again from this thread.
        auto closed = ipc::BuildMessage(IPC_SERVER_CLOSED);
        onMessage(*closed);
    }
}
