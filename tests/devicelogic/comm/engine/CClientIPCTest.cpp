// The pipe client against a small device-server stand-in on real pipes:
// registration, message cutting, loss of the server, bounded handshake.
#include "devicelogic/comm/engine/CClientIPC.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "fixtures/TempRuntimeDir.h"
#include "platform/CPipe.h"
#include "platform/CRuntimeDir.h"

using namespace std::chrono_literals;

namespace {

enum class ServerMode {
    Serve,
    NeverConnectBack,
    WrongPipeName,
};

// Accepts one registration on "DevSrvDefPipe" and serves that client.
class StandInServer {
public:
    explicit StandInServer(ServerMode mode) : m_pipes(CPipe::GetInstance()), m_mode(mode)
    {
        m_default = m_pipes.CreateServerPipe(ipc::kDefaultPipeName, 3040);
        m_thread = std::thread([this] { Run(); });
    }
    ~StandInServer()
    {
        m_stop = true;
        m_pipes.DisconnectPipe(m_default);
        if (m_own != 0) m_pipes.DisconnectPipe(m_own);
        m_thread.join();
        Close();
        m_pipes.ClosePipe(m_default);
    }

    bool WaitRegistered()
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, 5s, [this] { return m_toClient != 0; });
    }
    void Write(std::span<const uint8_t> message)
    {
        m_pipes.WritePipe(m_toClient, message.data(), static_cast<uint32_t>(message.size()));
    }
    // No further registrations: a client that connects again finds no server.
    void CloseDefault()
    {
        m_pipes.ClosePipe(m_default);
        m_default = 0;
    }
    // The server's end going away, as when it dies.
    void Close()
    {
        if (m_toClient != 0) m_pipes.ClosePipe(m_toClient);
        if (m_own != 0) m_pipes.ClosePipe(m_own);
        m_toClient = 0;
        m_own = 0;
    }

private:
    void Run()
    {
        if (!m_pipes.WaitForClient(m_default) || m_stop) return;
        std::vector<uint8_t> buffer(3040);
        uint32_t got = 0;
        if (m_pipes.ReadPipe(m_default, buffer.data(), 3040, &got) != PipeReadResult::Whole) return;
        auto tlv = ipc::ParseMessage(std::span<const uint8_t>(buffer).first(got));
        auto name = ipc::ParseRegisterClient(tlv->payload);
        if (m_mode == ServerMode::NeverConnectBack) return;
        int toClient = m_pipes.OpenPipe(name->c_str());
        const std::string own = m_mode == ServerMode::WrongPipeName ? "../elsewhere" : ipc::ServerPipeName(*name);
        m_own = m_pipes.CreateServerPipe(ipc::ServerPipeName(*name).c_str(), 3040);
        auto rsp = ipc::BuildRegisterClientRsp(own);
        m_pipes.WritePipe(toClient, rsp.data(), static_cast<uint32_t>(rsp.size()));
        if (!m_pipes.WaitForClientFor(m_own, 5000)) return;
        {
            std::lock_guard lock(m_lock);
            m_toClient = toClient;
        }
        m_cv.notify_all();
    }

    CPipe& m_pipes;
    ServerMode m_mode;
    int m_default = 0;
    int m_own = 0;
    int m_toClient = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::thread m_thread;
};

// Collects the messages the reader delivers.
struct Inbox {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::thread::id> threads; // the thread each message was delivered on

    CBaseClientIPC::MessageFn Fn()
    {
        return [this](std::span<const uint8_t> m) {
            std::lock_guard g(lock);
            messages.emplace_back(m.begin(), m.end());
            threads.push_back(std::this_thread::get_id());
            cv.notify_all();
            return 0;
        };
    }
    bool WaitFor(size_t n)
    {
        std::unique_lock g(lock);
        return cv.wait_for(g, 5s, [&] { return messages.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard g(lock);
        return messages.size();
    }
    // After `before` messages, exactly one closed notice comes, and nothing after
    // it; the thread it came on.
    std::thread::id ExpectOneClosedNotice(size_t before)
    {
        EXPECT_TRUE(WaitFor(before + 1));
        std::this_thread::sleep_for(100ms);
        std::lock_guard g(lock);
        EXPECT_EQ(messages.size(), before + 1);
        if (messages.size() != before + 1) {
            return {};
        }
        EXPECT_EQ(messages[before], *ipc::BuildMessage(IPC_SERVER_CLOSED));
        return threads[before];
    }
};

ClientIPCTimings Fast()
{
    return {200ms, 500ms, 500ms};
}

// The client's pipes, whose waits for the link a test can step into: the
// hook runs first on every WaitReadable, and a wait it answers itself does
// not happen. Without a hook they are the ordinary pipes.
class HookedPipe : public CPipe {
public:
    using Hook = std::function<std::optional<int>(int pipe)>;
    void SetHook(Hook hook)
    {
        std::lock_guard g(m_lock);
        m_hook = std::move(hook);
    }
    int WaitReadable(int pipe, int milliseconds) override
    {
        Hook hook;
        {
            std::lock_guard g(m_lock);
            hook = m_hook;
        }
        if (hook) {
            if (const auto answer = hook(pipe)) {
                return *answer;
            }
        }
        return CPipe::WaitReadable(pipe, milliseconds);
    }

private:
    std::mutex m_lock;
    Hook m_hook; // guarded by m_lock
};

// A client registered with a stand-in server that serves it; what it is
// delivered goes to the inbox, which outlives it.
class ConnectedClientIPCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(client.Connect(inbox.Fn(), nullptr), IPC_OK);
        ASSERT_TRUE(server.WaitRegistered());
    }

    TempRuntimeDir runtime;
    Inbox inbox;
    HookedPipe pipes;
    CClientIPC client{pipes, Fast()};
    StandInServer server{ServerMode::Serve};
};

} // namespace

TEST(CClientIPCTest, RegistersAndCutsTheStreamIntoMessages)
{
    TempRuntimeDir runtime;
    CClientIPC client(CPipe::GetInstance(), Fast());
    EXPECT_EQ(client.Send(*ipc::BuildMessage(IPC_INIT_REQ)), IPC_NOT_CONNECTED);

    StandInServer server(ServerMode::Serve);
    Inbox inbox;
    std::vector<std::string> texts;
    ASSERT_EQ(client.Connect(inbox.Fn(), [&](const std::string& t) { texts.push_back(t); }), IPC_OK);
    ASSERT_TRUE(server.WaitRegistered());
    EXPECT_EQ(texts.front(), "Connecting with Device Server...");
    EXPECT_EQ(texts.back(), "");

    // An empty message, then one longer than a single read.
    server.Write(*ipc::BuildMessage(IPC_INIT_RSP));
    std::vector<uint8_t> big(5000, 0x5A);
    server.Write(*ipc::BuildMessage(IPC_GET_NIC_LIST_RSP, big));
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_EQ(inbox.messages[0].size(), 6u);
    ASSERT_EQ(inbox.messages[1].size(), 5006u);
    EXPECT_EQ(inbox.messages[1][4], 0x5A);
    EXPECT_EQ(inbox.messages[1][5003], 0x5A);

    EXPECT_EQ(client.Send(*ipc::BuildMessage(IPC_INIT_REQ)), IPC_OK);

    // The server going away gives exactly one closed notice, after the handles are gone.
    server.Close();
    inbox.ExpectOneClosedNotice(2);
    EXPECT_EQ(client.Send(*ipc::BuildMessage(IPC_INIT_REQ)), IPC_NOT_CONNECTED);
}

TEST(CClientIPCTest, ReconnectsAfterALossAndClosesQuietly)
{
    TempRuntimeDir runtime;
    CClientIPC client(CPipe::GetInstance(), Fast());
    Inbox inbox;
    {
        StandInServer first(ServerMode::Serve);
        ASSERT_EQ(client.Connect(inbox.Fn(), nullptr), IPC_OK);
        ASSERT_TRUE(first.WaitRegistered());
        first.Close();
        ASSERT_TRUE(inbox.WaitFor(1));
    }
    StandInServer second(ServerMode::Serve);
    ASSERT_EQ(client.Connect(inbox.Fn(), nullptr), IPC_OK);
    ASSERT_TRUE(second.WaitRegistered());
    EXPECT_EQ(client.Send(*ipc::BuildMessage(IPC_INIT_REQ)), IPC_OK);
    // Closing from our side is not a loss.
    client.Disconnect();
    std::this_thread::sleep_for(100ms);
    std::lock_guard g(inbox.lock);
    EXPECT_EQ(inbox.messages.size(), 1u);
}

TEST(CClientIPCTest, HandshakeFailuresReturnErrors)
{
    TempRuntimeDir runtime;
    const struct { const char* name; std::optional<ServerMode> mode; int expected; } kCases[] = {
        {"no server", std::nullopt, IPC_OPEN_SERVER_PIPE_FAILED},
        {"server never connects back", ServerMode::NeverConnectBack, IPC_SERVER_NO_ANSWER},
        {"reply names another pipe", ServerMode::WrongPipeName, IPC_SERVER_NO_ANSWER},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::optional<StandInServer> server;
        if (c.mode) server.emplace(*c.mode);
        CClientIPC client(CPipe::GetInstance(), Fast());
        Inbox inbox;
        EXPECT_EQ(client.Connect(inbox.Fn(), nullptr), c.expected);
        EXPECT_EQ(client.Send(*ipc::BuildMessage(IPC_INIT_REQ)), IPC_NOT_CONNECTED);
    }
}

TEST(CClientIPCTest, AServerThatStopsReadingNeverHoldsASend)
{
    TempRuntimeDir runtime;
    // The stand-in never reads what the client sends, so its pipe fills up.
    const auto message = *ipc::BuildMessage(IPC_ETH_FRAME, std::vector<uint8_t>(60000, 0x11));

    // With a bounded wait the send fails once the pipe is full.
    {
        StandInServer server(ServerMode::Serve);
        auto timings = Fast();
        timings.sendWait = 100ms;
        CClientIPC client(CPipe::GetInstance(), timings);
        ASSERT_EQ(client.Connect(Inbox().Fn(), nullptr), IPC_OK);
        ASSERT_TRUE(server.WaitRegistered());
        int result = IPC_OK;
        for (int i = 0; i < 10000 && result == IPC_OK; ++i) {
            result = client.Send(message);
        }
        EXPECT_EQ(result, IPC_WRITE_FAILED);
        client.Disconnect();
    }

    // With a long one, closing the link breaks the wait of a send stuck on it.
    StandInServer server(ServerMode::Serve);
    auto timings = Fast();
    timings.sendWait = std::chrono::hours(1);
    CClientIPC client(CPipe::GetInstance(), timings);
    Inbox inbox;
    ASSERT_EQ(client.Connect(inbox.Fn(), nullptr), IPC_OK);
    ASSERT_TRUE(server.WaitRegistered());
    std::atomic<int> last{IPC_OK};
    std::thread sender([&] {
        for (int i = 0; i < 10000 && last == IPC_OK; ++i) {
            last = client.Send(message);
        }
    });
    std::this_thread::sleep_for(200ms);   // lets the sender fill the pipe and wait
    client.Disconnect();
    sender.join();
    EXPECT_NE(last.load(), IPC_OK);
}

TEST(CClientIPCTest, DisconnectWhileTheReaderReconnectsFromItsCallback)
{
    TempRuntimeDir runtime;
    CClientIPC client(CPipe::GetInstance(), Fast());
    StandInServer server(ServerMode::Serve);
    std::mutex lock;
    std::condition_variable cv;
    bool inCallback = false;
    bool disconnecting = false;
    int reconnect = -100;
    auto onMessage = [&](std::span<const uint8_t>) {
        {
            std::unique_lock g(lock);
            inCallback = true;
            cv.notify_all();
            cv.wait(g, [&] { return disconnecting; });
        }
        // Give the owner's Disconnect time to reach the join of this thread.
        std::this_thread::sleep_for(100ms);
        reconnect = client.Connect([](std::span<const uint8_t>) { return 0; }, nullptr);
        return 0;
    };
    ASSERT_EQ(client.Connect(onMessage, nullptr), IPC_OK);
    ASSERT_TRUE(server.WaitRegistered());
    server.CloseDefault();
    server.Write(*ipc::BuildMessage(IPC_INIT_RSP));
    {
        std::unique_lock g(lock);
        ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return inCallback; }));
        disconnecting = true;
        cv.notify_all();
    }
    // Returns once the reader is joined; its reconnect finds no server.
    client.Disconnect();
    EXPECT_EQ(reconnect, IPC_OPEN_SERVER_PIPE_FAILED);
}

TEST_F(ConnectedClientIPCTest, AWaitingCallerReadsTheLinkItselfAndHandsItBack)
{
    const auto self = std::this_thread::get_id();

    // What comes while a caller waits is delivered on the caller's thread,
    // whole (also a message longer than one read) and in order, until it
    // has what it waits for. The server writes once the caller is inside.
    std::atomic<bool> inside{false};
    const auto big = *ipc::BuildMessage(IPC_GET_NIC_LIST_RSP, std::vector<uint8_t>(5000, 0x5A));
    std::thread writer([&] {
        while (!inside) {
            std::this_thread::sleep_for(1ms);
        }
        server.Write(*ipc::BuildMessage(IPC_INIT_RSP));
        server.Write(big);
    });
    client.DeliverUntil(std::chrono::steady_clock::now() + 5s, [&] {
        inside = true;
        return inbox.Count() >= 2;
    });
    writer.join();
    {
        std::lock_guard g(inbox.lock);
        ASSERT_EQ(inbox.messages.size(), 2u);
        EXPECT_EQ(inbox.messages[0], *ipc::BuildMessage(IPC_INIT_RSP));
        EXPECT_EQ(inbox.messages[1], big);
        EXPECT_EQ(inbox.threads[0], self);
        EXPECT_EQ(inbox.threads[1], self);
    }

    // With nothing coming the caller returns at its time.
    auto start = std::chrono::steady_clock::now();
    client.DeliverUntil(start + 50ms, [] { return false; });
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    // Afterwards the reader thread delivers again.
    server.Write(*ipc::BuildMessage(IPC_INIT_RSP));
    ASSERT_TRUE(inbox.WaitFor(3));
    {
        std::lock_guard g(inbox.lock);
        EXPECT_NE(inbox.threads[2], self);
    }

    // The server lost while a caller reads: the caller returns at once and
    // the reader reports the loss, once.
    inside = false;
    std::thread closer([&] {
        while (!inside) {
            std::this_thread::sleep_for(1ms);
        }
        server.Close();
    });
    start = std::chrono::steady_clock::now();
    client.DeliverUntil(start + 5s, [&] {
        inside = true;
        return false;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    closer.join();
    EXPECT_NE(inbox.ExpectOneClosedNotice(3), self);
}

// A message callback that throws on a caller's read (no memory for a copy,
// say) leaves the link served: the exception reaches that caller, and later
// messages reach a waiting caller and, once none waits, the reader thread.
TEST(CClientIPCTest, ACallbackThatThrowsOnACallersReadLeavesTheLinkServed)
{
    TempRuntimeDir runtime;
    CClientIPC client(CPipe::GetInstance(), Fast());
    StandInServer server(ServerMode::Serve);
    Inbox inbox;
    std::atomic<bool> throwNext{true};
    const auto collect = inbox.Fn();
    ASSERT_EQ(client.Connect(
                  [&](std::span<const uint8_t> message) {
                      if (throwNext.exchange(false)) {
                          throw std::bad_alloc();
                      }
                      return collect(message);
                  },
                  nullptr),
              IPC_OK);
    ASSERT_TRUE(server.WaitRegistered());

    std::atomic<bool> inside{false};
    std::thread writer([&] {
        while (!inside) {
            std::this_thread::sleep_for(1ms);
        }
        server.Write(*ipc::BuildMessage(IPC_INIT_RSP));
    });
    EXPECT_THROW(client.DeliverUntil(std::chrono::steady_clock::now() + 5s,
                                     [&] {
                                         inside = true;
                                         return false;
                                     }),
                 std::bad_alloc);
    writer.join();
    EXPECT_EQ(inbox.Count(), 0u);

    server.Write(*ipc::BuildMessage(IPC_INIT_RSP));
    client.DeliverUntil(std::chrono::steady_clock::now() + 5s, [&] { return inbox.Count() >= 1; });
    EXPECT_EQ(inbox.Count(), 1u);
    server.Write(*ipc::BuildMessage(IPC_INIT_RSP));
    EXPECT_TRUE(inbox.WaitFor(2));
    client.Disconnect(); // before the inbox goes
}

// What already waits in the link has been delivered once DeliverWaiting
// returns, in order; with nothing waiting it returns without waiting for
// more, also while another caller holds the link waiting for its confirm.
TEST_F(ConnectedClientIPCTest, WhatWaitsInTheLinkIsDeliveredBeforeDeliverWaitingReturns)
{
    const auto numbered = [](size_t i) { return *ipc::BuildMessage(IPC_INIT_RSP, std::vector<uint8_t>{static_cast<uint8_t>(i)}); };

    constexpr size_t kWaiting = 50;
    for (size_t i = 0; i < kWaiting; ++i) {
        server.Write(numbered(i));
    }
    client.DeliverWaiting();
    {
        std::lock_guard g(inbox.lock);
        ASSERT_EQ(inbox.messages.size(), kWaiting);
        for (size_t i = 0; i < kWaiting; ++i) {
            EXPECT_EQ(inbox.messages[i], numbered(i));
        }
    }
    client.DeliverWaiting();
    EXPECT_EQ(inbox.Count(), kWaiting);

    // Another caller waits for the link with a far deadline: what comes is
    // delivered, and DeliverWaiting returns while that caller still waits.
    std::atomic<bool> inside{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> otherReturned{false};
    std::thread other([&] {
        client.DeliverUntil(std::chrono::steady_clock::now() + 60s, [&] {
            inside = true;
            return stop.load();
        });
        otherReturned = true;
    });
    while (!inside) {
        std::this_thread::sleep_for(1ms);
    }
    for (size_t i = kWaiting; i < kWaiting + 3; ++i) {
        server.Write(numbered(i));
    }
    client.DeliverWaiting();
    EXPECT_EQ(inbox.Count(), kWaiting + 3);
    EXPECT_FALSE(otherReturned);
    stop = true;
    server.Write(numbered(0)); // wakes the other caller to look at its flag
    other.join();
}

// Two transactions over one link: one waits for its confirm, and the other,
// about to send its request, has what waits in the link delivered first.
// The confirm comes just as the waiting caller goes on to wait for the link,
// and the other caller looks at the link right then. What it finds must not
// be taken from under that wait: the waiting caller would then wait out its
// whole window with its confirm in. Here a wait that finds nothing to read
// stands for that window running out, so no wait takes real time.
TEST_F(ConnectedClientIPCTest, AConfirmThatComesAsItsCallerGoesToWaitEndsTheWait)
{
    struct Stage {
        std::mutex lock;
        std::condition_variable changed;
        std::thread::id waiting = std::this_thread::get_id();
        std::optional<std::thread::id> other; // guarded by lock, like the flags
        bool staged = false;
        bool otherLooked = false; // the other caller waited on the link: its read turn was taken
        bool otherReturned = false;
        bool windowRanOut = false;
        std::thread otherCaller;
    };
    // Shared, as the reader thread may still be in the hook when the test ends.
    const auto stage = std::make_shared<Stage>();
    const auto confirm = *ipc::BuildMessage(IPC_ETH_FRAME, std::vector<uint8_t>{0xA1});
    pipes.SetHook([this, stage, confirm](int handle) -> std::optional<int> {
        const auto self = std::this_thread::get_id();
        std::unique_lock g(stage->lock);
        if (self == stage->waiting) {
            if (!std::exchange(stage->staged, true)) {
                g.unlock();
                server.Write(confirm);
                stage->otherCaller = std::thread([this, stage] {
                    {
                        std::lock_guard og(stage->lock);
                        stage->other = std::this_thread::get_id();
                    }
                    client.DeliverWaiting();
                    std::lock_guard og(stage->lock);
                    stage->otherReturned = true;
                    stage->changed.notify_all();
                });
                g.lock();
                // The other caller either took the confirm or found the link held for this wait.
                stage->changed.wait_for(g, 10s, [&] { return stage->otherLooked || stage->otherReturned; });
            }
            g.unlock();
            const int ready = pipes.CPipe::WaitReadable(handle, 0);
            g.lock();
            stage->windowRanOut = stage->windowRanOut || ready == 0;
            return ready;
        }
        if (stage->other == self) {
            stage->otherLooked = true;
            stage->changed.notify_all();
        }
        return std::nullopt;
    });

    client.DeliverUntil(std::chrono::steady_clock::now() + 10s, [&] { return inbox.Count() >= 1; });
    pipes.SetHook(nullptr);
    if (stage->otherCaller.joinable()) {
        stage->otherCaller.join();
    }
    std::lock_guard g(stage->lock);
    ASSERT_TRUE(stage->staged);
    EXPECT_FALSE(stage->windowRanOut) << "the caller went on to wait for the link with its confirm delivered";
    std::lock_guard ig(inbox.lock);
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0], confirm);
}
