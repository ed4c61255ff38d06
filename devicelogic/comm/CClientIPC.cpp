#include "devicelogic/comm/CClientIPC.h"

#include <algorithm>

#include <unistd.h>

#include "DeviceServerModule/protocol/CMessageCutter.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "platform/CPipe.h"

namespace {

constexpr auto kRetryStep = std::chrono::milliseconds(20);

} // namespace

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
        std::unique_lock lock(m_handleLock);
        m_readPipe = readPipe;
        m_writePipe = writePipe;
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
    {
        std::unique_lock lock(m_handleLock);
        std::swap(readPipe, m_readPipe);
        std::swap(writePipe, m_writePipe);
        m_closedByOwner = m_generation;
    }
    CloseHandles(readPipe, writePipe); // wakes the reader
}

void CClientIPC::ClientReaderThread(MessageFn onMessage, int readPipe, uint64_t generation)
{
    CMessageCutter cutter;
    std::vector<uint8_t> chunk(kBufferSize);
    const auto deliver = [&](std::span<const uint8_t> message) { onMessage(message); };
    while (true) {
        uint32_t got = 0;
        const PipeReadResult result = m_pipes.ReadPipe(readPipe, chunk.data(), kBufferSize, &got);
        if (result == PipeReadResult::Failed) {
            break;
        }
        if (result == PipeReadResult::Whole || result == PipeReadResult::MoreData) {
            cutter.Feed(std::span<const uint8_t>(chunk).first(got), deliver);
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
