// The pipe server over a scripted capture layer, with clients in processes
// of their own: registration and its hostile forms, interface lists, listen
// sets and fan-out, sends, slow and leaving clients.

#include "DeviceServerModule/CDeviceServerIPC.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "DeviceServerModule/FakeMacClaims.h"
#include "DeviceServerModule/FakePcapWrapper.h"
#include "DeviceServerModule/ProbeClient.h"
#include "DeviceServerModule/TestFrames.h"
#include "fixtures/FolderEntries.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TextSearch.h"
#include "platform/CRuntimeDir.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const _MacAddress kNic0 = Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
const _MacAddress kNic1 = Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x56});

using devservertest::Hex;

// A frame to A0:A1:A2:A3:A4:A5 from a zero source.
Bytes Frame(std::size_t length, std::uint8_t tag, std::uint16_t type = 0x88E1)
{
    return devservertest::Frame({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, {}, type, length, tag);
}

class DeviceServerIPCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.Ok());
        if (pcap.devices.empty()) {
            pcap.devices = {{"eth0", "First port", true, kNic0, true}, {"eth1", "", true, kNic1, true}};
        }
    }
    void Start(CDeviceServerIPC::Options options = Fast(), CPipe& pipe = CPipe::GetInstance())
    {
        server = std::make_unique<CDeviceServerIPC>(wrapper, pipe, options);
        m_thread = std::thread([this] {
            server->AcceptClients();
            ended = true;
        });
    }
    void TearDown() override
    {
        if (server) {
            server->StopAll();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        server.reset();
    }
    static CDeviceServerIPC::Options Fast()
    {
        CDeviceServerIPC::Options options;
        options.registrationPause = 20ms;
        options.handshakeTimeout = 5s;
        return options;
    }
    std::unique_ptr<ProbeClient> NewClient(bool init = true)
    {
        auto probe = std::make_unique<ProbeClient>(HALVEX_PROBE, m_runtime.Path());
        EXPECT_EQ(probe->Ask("register"), "registered");
        if (init) {
            EXPECT_EQ(probe->Ask("init"), "init ok");
        }
        return probe;
    }
    // Writes one message on the registration pipe, as a client would.
    void WriteRegistration(const Bytes& message)
    {
        auto& pipe = CPipe::GetInstance();
        int def = 0;
        for (int i = 0; i < 500 && def == 0; ++i) {
            def = pipe.OpenPipe(ipc::kDefaultPipeName);
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(def, 0);
        EXPECT_EQ(pipe.WritePipe(def, message.data(), static_cast<std::uint32_t>(message.size())), 0);
        pipe.ClosePipe(def);
    }
    // A pipe of the test's own for the server, kept until the server has stopped.
    template <typename Pipe>
    Pipe& OwnPipe()
    {
        m_ownPipe = std::make_unique<Pipe>();
        return static_cast<Pipe&>(*m_ownPipe);
    }
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
    {
        for (const auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }

    FakePcapWrapper pcap;
    CNetworkInterfaceManager adapters{pcap};
    FakeMacClaims claims;
    CDeviceServerWrapper wrapper{adapters, claims};
    std::unique_ptr<CPipe> m_ownPipe;
    std::unique_ptr<CDeviceServerIPC> server;
    std::atomic<bool> ended{false};
    // Probes get it as XDG_RUNTIME_DIR; this process uses its "halvex" child as the server would.
    TempRuntimeDir m_runtime{TempRuntimeDir::Layout::Xdg};

private:
    std::thread m_thread;
};

TEST_F(DeviceServerIPCTest, ClientsGetTheirOwnMacsOnEveryInterface)
{
    Start();
    auto first = NewClient();
    auto second = NewClient();
    EXPECT_EQ(first->Command("list"), (std::vector<std::string>{
                                          "nic 00:11:22:33:44:55 02:11:22:33:44:55 eth0",
                                          "nic 00:11:22:33:44:56 02:11:22:33:44:56 eth1",
                                          "list 2",
                                      }));
    EXPECT_EQ(second->Command("list"), (std::vector<std::string>{
                                           "nic 00:11:22:33:44:55 02:11:22:33:44:57 eth0",
                                           "nic 00:11:22:33:44:56 02:11:22:33:44:58 eth1",
                                           "list 2",
                                       }));
    EXPECT_EQ(server->GetClientCount(), 2);

    // The first one leaving frees its MACs for the next client; the second stays served.
    first->Kill();
    ASSERT_TRUE(WaitFor([&] { return server->GetClientCount() == 1; }));
    auto third = NewClient();
    EXPECT_EQ(third->Command("list").front(), "nic 00:11:22:33:44:55 02:11:22:33:44:55 eth0");
    EXPECT_EQ(second->Ask("listen 00:11:22:33:44:55"), "listen ok");
    pcap.Capture("eth0", Frame(60, 7));
    EXPECT_TRUE(second->Ask("frame 5000").starts_with("frame 00:11:22:33:44:55 A0:A1:A2:A3:A4:A5 60 "));

    // The last one leaving ends the accept loop.
    second->Kill();
    third->Kill();
    EXPECT_TRUE(WaitFor([&] { return ended.load(); }));
}

// A client whose MACs cannot be claimed (no descriptor left, or every
// candidate held by other servers) is served all the same, with the zero
// MAC that selects nothing, and the log says why; the next client, once
// claims work again, gets its MACs as ever.
TEST_F(DeviceServerIPCTest, AClientWhoseMacsCannotBeClaimedGetsNoneAndTheLogSaysWhy)
{
    Start();
    claims.failWith = EMFILE;
    auto unlucky = NewClient();
    EXPECT_EQ(unlucky->Command("list"), (std::vector<std::string>{
                                            "nic 00:11:22:33:44:55 00:00:00:00:00:00 eth0",
                                            "nic 00:11:22:33:44:56 00:00:00:00:00:00 eth1",
                                            "list 2",
                                        }));
    testing::internal::CaptureStderr();
    server->ReportLosses();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Halvex: a client got no MAC on an interface, as no candidate could be claimed, 2 times "
                          "(the last: " + std::string(std::strerror(EMFILE)) + ")"),
              std::string::npos)
        << report;

    claims.failWith = 0;
    auto next = NewClient();
    EXPECT_EQ(next->Command("list").front(), "nic 00:11:22:33:44:55 02:11:22:33:44:55 eth0");
}

// A client that opens its server pipe a second time and leaves costs the
// server nothing once it is gone: no descriptor and no socket file stay.
TEST_F(DeviceServerIPCTest, ClientsThatConnectTwiceLeaveNothingOnceGone)
{
    Start();
    auto keeper = NewClient();   // keeps the server up while the others come and go
    const auto descriptors = [] { return CountEntries("/proc/self/fd"); };
    const auto serverPipes = [&] {
        return CountEntries(m_runtime.Path() + "/halvex", [](const std::string& name) { return name.ends_with("Svr"); });
    };
    const int descriptorsBefore = descriptors();
    const int serverPipesBefore = serverPipes();
    for (int i = 0; i < 3; ++i) {
        auto client = NewClient();
        EXPECT_EQ(client->Ask("again"), "connected again");
        client->Kill();
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            return server->GetClientCount() == 1 && descriptors() == descriptorsBefore &&
                   serverPipes() == serverPipesBefore;
        },
        10s))
        << descriptors() - descriptorsBefore << " descriptors and " << serverPipes() - serverPipesBefore
        << " server pipes more than before";
    EXPECT_EQ(keeper->Command("list").back(), "list 2");
}

TEST_F(DeviceServerIPCTest, CapturedFramesReachListenersOnly)
{
    Start();
    auto early = NewClient(false);
    ASSERT_EQ(early->Ask("listen 00:11:22:33:44:55"), "listen ok");
    pcap.Capture("eth0", Frame(60, 1));   // before any IPC_INIT_REQ: forwarded to no one
    EXPECT_EQ(early->Ask("count 200"), "count 0");

    auto a = NewClient();
    auto b = NewClient();
    auto other = NewClient();
    ASSERT_EQ(a->Ask("listen 00:11:22:33:44:55"), "listen ok");
    // Listed twice, and sent twice: each frame still arrives once.
    ASSERT_EQ(b->Ask("listen 00:11:22:33:44:55 00:11:22:33:44:55"), "listen ok");
    ASSERT_EQ(b->Ask("listen 00:11:22:33:44:55 00:11:22:33:44:55"), "listen ok");
    ASSERT_EQ(other->Ask("listen 00:11:22:33:44:56"), "listen ok");

    const Bytes frame60 = Frame(60, 2);
    pcap.Capture("eth0", Bytes(13, 0xA0));   // shorter than an Ethernet header
    pcap.Capture("eth0", Frame(1521, 3));    // longer than the frame area
    pcap.Capture("eth0", frame60);
    const Bytes frame1514 = Frame(1514, 4);
    pcap.Capture("eth0", frame1514);
    const std::string expected60 = "frame 00:11:22:33:44:55 A0:A1:A2:A3:A4:A5 60 " + Hex(frame60);
    for (auto* client : {a.get(), b.get(), early.get()}) {
        EXPECT_EQ(client->Ask("frame 5000"), expected60);
        EXPECT_EQ(client->Ask("frame 5000"), "frame 00:11:22:33:44:55 A0:A1:A2:A3:A4:A5 1514 " + Hex(frame1514));
        EXPECT_EQ(client->Ask("count 200"), "count 0");
    }
    EXPECT_EQ(other->Ask("count 200"), "count 0");

    // An empty listen request ends the flow; L = 13 listens on two interfaces.
    ASSERT_EQ(a->Ask("listen"), "listen ok");
    ASSERT_EQ(b->Ask("raw 050" "00d00" "001122334455" "001122334456" "ff" "0000"), "sent");
    ASSERT_EQ(b->Ask("await 6 5000"), "got");
    pcap.Capture("eth1", frame60);
    EXPECT_EQ(a->Ask("count 200"), "count 0");
    EXPECT_TRUE(b->Ask("frame 5000").starts_with("frame 00:11:22:33:44:56 "));
}

// Interfaces that do not pad (veth, tap, Wi-Fi) deliver short frames as
// sent; clients get them as a wired interface delivers them.
TEST_F(DeviceServerIPCTest, ShortCapturedFramesReachClientsZeroFilledTo60)
{
    Start();
    auto client = NewClient();
    ASSERT_EQ(client->Ask("listen 00:11:22:33:44:55"), "listen ok");
    for (const std::size_t length : {14u, 42u, 59u, 60u}) {
        SCOPED_TRACE(length);
        // Filled with 0x3C, so the zero filling shows.
        Bytes frame = devservertest::Frame({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, {}, 0x0806, std::max<std::size_t>(length, 15),
                                           0x3C, 0x3C);
        frame.resize(length);
        pcap.Capture("eth0", frame);
        Bytes expected = frame;
        expected.resize(60, 0);
        EXPECT_EQ(client->Ask("frame 5000"), "frame 00:11:22:33:44:55 A0:A1:A2:A3:A4:A5 60 " + Hex(expected));
    }
    EXPECT_EQ(client->Ask("count 200"), "count 0");
}

TEST_F(DeviceServerIPCTest, SendsOnlyWellFormedFramesByIssuedMac)
{
    Start();
    auto client = NewClient();
    auto other = NewClient();
    const Bytes frame42 = Frame(42, 9);
    // Own MAC, another client's MAC, then the refused forms.
    ASSERT_EQ(client->Ask("send 02:11:22:33:44:55 " + Hex(frame42)), "sent");
    ASSERT_EQ(client->Ask("send 02:11:22:33:44:58 " + Hex(frame42)), "sent");
    ASSERT_EQ(client->Ask("send 00:11:22:33:44:55 " + Hex(frame42)), "sent");   // interface MAC: not issued
    ASSERT_EQ(client->Ask("send 02:11:22:33:44:55 " + Hex(Frame(60, 9, 0x0800))), "sent");   // IPv4
    const struct {
        const char* name;
        std::string bytes;
    } kHostile[] = {
        {"body shorter than its header", "0700" "0a00" "00000000000002112233445500" "0000"},
        {"n above 1520", "0700" "1000" "000000000000021122334455" "f105" "0000" "0000"},
        {"n beyond the body", "0700" "1000" "000000000000021122334455" "3c00" "0000" "0000"},
        {"length beyond the bytes written", "0700" "fe05" "000000000000021122334455" "2a00"},
    };
    for (const auto& c : kHostile) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(client->Ask("raw " + c.bytes), "sent");
    }
    // Still served, and nothing bad went out.
    EXPECT_EQ(client->Command("list").back(), "list 2");
    const auto sent = pcap.TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].device, "eth0");
    EXPECT_EQ(sent[1].device, "eth1");
    for (const auto& s : sent) {
        ASSERT_EQ(s.bytes.size(), 60u);
        EXPECT_TRUE(std::equal(frame42.begin(), frame42.end(), s.bytes.begin()));
        EXPECT_TRUE(std::all_of(s.bytes.begin() + 42, s.bytes.end(), [](auto v) { return v == 0; }));
    }
}

TEST_F(DeviceServerIPCTest, HostileRegistrationsCreateNothing)
{
    auto options = Fast();
    options.registrationPause = 300ms;
    Start(options);
    const std::string me = std::to_string(::getpid());
    auto registration = [](const std::string& name, std::uint16_t code = IPC_REGISTER_CLIENT) {
        Bytes m = ipc::BuildMessage(code, Bytes(name.begin(), name.end())).value();
        return m;
    };
    // A registration in progress counts as a client, so the server does not idle out under it.
    WriteRegistration(registration("ClientReadPipe" + me));
    EXPECT_TRUE(WaitFor([&] { return server->GetClientCount() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return server->GetClientCount() == 0; }));   // no client pipe: dropped

    const Bytes kHostile[] = {
        registration("ClientReadPipe" + me, IPC_GET_NIC_LIST_REQ),
        registration("ClientReadPipe1"),                 // another process's id
        registration("ClientReadPipe" + me + "/../x"),
        registration(std::string(255, 'A')),
        {0x0C, 0x00, 0xFF, 0x00, 'C', 'l'},              // length past the bytes written
    };
    for (const auto& message : kHostile) {
        WriteRegistration(message);
    }
    auto client = NewClient();
    EXPECT_EQ(client->Command("list").back(), "list 2");
    EXPECT_TRUE(WaitFor([&] { return server->GetClientCount() == 1; }));
    for (const auto& entry : std::filesystem::directory_iterator(m_runtime.Path() + "/halvex")) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name.find("ClientReadPipe1Svr") == std::string::npos && name.find("/x") == std::string::npos &&
                    name.find("ClientReadPipe" + me) == std::string::npos)
            << name;
    }
}

TEST_F(DeviceServerIPCTest, StuckClientNeverStallsCaptureForOthers)
{
    auto options = Fast();
    options.clientQueueFrames = 32;
    Start(options);
    auto stuck = NewClient();
    auto healthy = NewClient();
    ASSERT_EQ(stuck->Ask("listen 00:11:22:33:44:55"), "listen ok");
    ASSERT_EQ(healthy->Ask("listen 00:11:22:33:44:55"), "listen ok");
    ASSERT_EQ(stuck->Ask("stall"), "stalled");

    for (int i = 0; i < 3000; ++i) {   // returns only because nothing on this path blocks
        pcap.Capture("eth0", Frame(1514, 1));
    }
    EXPECT_GT(server->GetDroppedFrames(), 0u);
    EXPECT_NE(healthy->Ask("count 1000"), "count 0");
    const Bytes last = Frame(60, 0x77);
    pcap.Capture("eth0", last);
    EXPECT_EQ(healthy->Ask("frame 5000"), "frame 00:11:22:33:44:55 A0:A1:A2:A3:A4:A5 60 " + Hex(last));

    ASSERT_EQ(stuck->Ask("resume"), "resumed");
    EXPECT_NE(stuck->Ask("count 1000"), "count 0");

    testing::internal::CaptureStderr();
    server->ReportLosses();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(std::to_string(server->GetDroppedFrames()) +
                                                          " captured frames dropped for clients"),
              std::string::npos);
}

// Each tick logs the frames lost since the last one, by interface; a count
// that wrapped still gives the frames lost in between.
TEST_F(DeviceServerIPCTest, RingDropsAreLoggedOnceEachByInterface)
{
    pcap.ringDrops = 0xFFFFFFFE;
    Start();
    ASSERT_TRUE(WaitFor([&] { return pcap.CapturingCount() == 2; }));
    auto report = [&] {
        testing::internal::CaptureStderr();
        server->ReportLosses();
        return testing::internal::GetCapturedStderr();
    };
    const std::string first = report();
    EXPECT_NE(first.find("Halvex: eth0: the capture ring dropped 4294967294 frames"), std::string::npos) << first;
    EXPECT_NE(first.find("Halvex: eth1: the capture ring dropped 4294967294 frames"), std::string::npos) << first;
    EXPECT_EQ(report().find("capture ring"), std::string::npos);
    pcap.ringDrops = 3;
    EXPECT_NE(report().find("Halvex: eth1: the capture ring dropped 5 frames"), std::string::npos);
}

// Each registration in progress holds a thread and descriptors: silent
// connections beyond the bound wait in the kernel's queue, and the oldest
// silent one makes room for the next, so a real client still gets in
// though none of them would give up its place on its own in time.
TEST_F(DeviceServerIPCTest, SilentConnectionsBeyondTheBoundMakeRoomForARegistration)
{
    constexpr std::size_t kBound = 4;
    constexpr int kSilent = 40;
    auto options = Fast();
    options.pendingRegistrations = kBound;
    options.registrationWait = 60s;
    Start(options);
    auto& pipe = CPipe::GetInstance();
    std::vector<int> silent;
    for (int i = 0; i < kSilent; ++i) {
        int handle = 0;
        ASSERT_TRUE(WaitFor([&] { return (handle = pipe.OpenPipe(ipc::kDefaultPipeName)) != 0; }));
        silent.push_back(handle);
    }
    ASSERT_TRUE(WaitFor([&] { return server->GetClientCount() > 0; }));
    int most = 0;
    for (const auto until = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < until;) {
        most = std::max(most, server->GetClientCount());
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(most, static_cast<int>(kBound));

    auto client = NewClient();
    EXPECT_EQ(client->Command("list").back(), "list 2");
    // Taken in the order they came, so the oldest were closed; at most the
    // last few still wait.
    int closed = 0;
    for (const int handle : silent) {
        closed += pipe.InputWaiting(handle) == 1 ? 1 : 0;
    }
    EXPECT_EQ(pipe.InputWaiting(silent.front()), 1);
    EXPECT_GE(closed, kSilent - static_cast<int>(kBound));
    testing::internal::CaptureStderr();
    server->ReportLosses();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(" silent connections to the registration pipe closed to make room (4 may register at once)"),
              std::string::npos)
        << report;
    for (const int handle : silent) {
        pipe.ClosePipe(handle);
    }
}

// Holds the watcher of silent connections: its waits see nothing come until
// released, as when the accept loop takes a connection before the watcher
// has looked at those it watches.
class HeldWatchPipe : public CPipe {
public:
    int WaitAnyInput(std::span<const int> pipes, std::vector<int>& ready, int milliseconds) override
    {
        {
            std::unique_lock guard(m_lock);
            if (m_held) {
                ready.clear();
                return m_releasedChanged.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return !m_held; })
                           ? CPipe::WaitAnyInput(pipes, ready, 0)
                           : 0;
            }
        }
        return CPipe::WaitAnyInput(pipes, ready, milliseconds);
    }
    void Release()
    {
        {
            std::lock_guard guard(m_lock);
            m_held = false;
        }
        m_releasedChanged.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_releasedChanged;
    bool m_held = true;   // guarded by m_lock
};

// With the registrations in progress at their bound, a connection whose
// message has come is read before a silent one is closed to make room, even
// when it is the oldest: the oldest silent one goes.
TEST_F(DeviceServerIPCTest, AConnectionHoldingItsMessageIsReadBeforeASilentOneIsClosed)
{
    constexpr std::size_t kBound = 3;
    auto& pipe = OwnPipe<HeldWatchPipe>();
    auto options = Fast();
    options.pendingRegistrations = kBound;
    options.registrationWait = 60s;
    Start(options, pipe);
    // The client's connection first, silent when taken; silent ones fill the bound.
    std::vector<int> connections;
    for (std::size_t i = 0; i < kBound; ++i) {
        int handle = 0;
        ASSERT_TRUE(WaitFor([&] { return (handle = pipe.OpenPipe(ipc::kDefaultPipeName)) != 0; }));
        connections.push_back(handle);
        ASSERT_TRUE(WaitFor([&] { return server->GetClientCount() == static_cast<int>(i + 1); }));
    }
    const int client = connections[0];
    const int oldestSilent = connections[1];
    const std::string name = ipc::ClientPipeName(::getpid());
    const int own = pipe.CreateServerPipe(name.c_str(), ipc::kPipeBufferSize);
    ASSERT_NE(own, 0);
    const Bytes registration = ipc::BuildRegisterClient(name).value();
    ASSERT_EQ(pipe.WritePipe(client, registration.data(), static_cast<std::uint32_t>(registration.size())), 0);

    // One more connection: room is made for it.
    int late = 0;
    ASSERT_TRUE(WaitFor([&] { return (late = pipe.OpenPipe(ipc::kDefaultPipeName)) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return pipe.InputWaiting(client) == 1 || pipe.InputWaiting(oldestSilent) == 1; }));
    ASSERT_EQ(pipe.InputWaiting(client), 0) << "the connection holding its registration was closed to make room";
    EXPECT_EQ(pipe.InputWaiting(oldestSilent), 1);
    // Once looked at, the registration is read: the server opens this process's pipe.
    pipe.Release();
    EXPECT_TRUE(pipe.WaitForClientFor(own, 10000));
    for (const int handle : {connections[0], connections[1], connections[2], late, own}) {
        pipe.ClosePipe(handle);
    }
}

// Connections that have sent nothing wait without a thread each, so a flood
// of them costs the server no thread churn. One that speaks late is read,
// and the others are dropped once their time is up.
TEST_F(DeviceServerIPCTest, SilentConnectionsWaitWithoutAThreadEach)
{
    constexpr int kSilent = 32;
    auto options = Fast();
    options.pendingRegistrations = 64;
    options.registrationWait = 3s;
    auto threads = [] { return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                              std::filesystem::directory_iterator{})); };
    testing::internal::CaptureStderr();
    Start(options);
    auto& pipe = CPipe::GetInstance();
    std::vector<int> silent;
    ASSERT_TRUE(WaitFor([&] {
        const int handle = pipe.OpenPipe(ipc::kDefaultPipeName);
        if (handle != 0) {
            silent.push_back(handle);
        }
        return handle != 0;
    }));
    ASSERT_TRUE(WaitFor([&] { return server->GetClientCount() == 1; }));
    const int before = threads();
    while (silent.size() < kSilent) {
        const int handle = pipe.OpenPipe(ipc::kDefaultPipeName);
        ASSERT_NE(handle, 0);
        silent.push_back(handle);
    }
    ASSERT_TRUE(WaitFor([&] { return server->GetClientCount() == kSilent; }));
    EXPECT_LE(threads() - before, 1);

    // This process has no pipe of that name, so the registration read is
    // dropped when its pipe cannot be opened: a line that tells it was read.
    const std::string name = "ClientReadPipe" + std::to_string(::getpid());
    const Bytes late = ipc::BuildMessage(IPC_REGISTER_CLIENT, Bytes(name.begin(), name.end())).value();
    ASSERT_EQ(pipe.WritePipe(silent.front(), late.data(), static_cast<std::uint32_t>(late.size())), 0);
    EXPECT_TRUE(WaitFor([&] { return server->GetClientCount() == 0; }, 10s));
    for (const int handle : silent) {
        pipe.ClosePipe(handle);
    }
    server->ReportLosses();
    TearDown();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string me = std::to_string(::getpid());
    EXPECT_EQ(Occurrences(log, "registration dropped: the client pipe cannot be opened (peer pid " + me + ")\n"), 1u)
        << log;
    EXPECT_EQ(Occurrences(log, "registration dropped: no registration message in time, " + std::to_string(kSilent - 1) +
                                   " times (the last from peer pid " + me + ")\n"),
              1u)
        << log;
    EXPECT_EQ(Occurrences(log, "registration dropped:"), 2u) << log;
}

// The registration pipe under a shortage (no descriptor or memory left):
// the failures are counted and logged in a line by the report, tried again
// after a pause, and the server goes on; it still ends when its last client
// leaves.
class ShortagePipe : public CPipe {
public:
    std::atomic<int> acceptFailures{0};
    std::atomic<int> instanceFailures{0};
    std::atomic<bool> instanceFailsOnceAfterEachAccept{false};   // a shortage that comes and goes

    bool WaitForClient(int pipe) override
    {
        if (acceptFailures > 0) {
            --acceptFailures;
            errno = EMFILE;
            return false;
        }
        return CPipe::WaitForClient(pipe);
    }
    int CreateServerPipe(const char* name, std::uint32_t bufferSize) override
    {
        // The first instance is made at start; the next ones fail.
        if (std::strcmp(name, ipc::kDefaultPipeName) == 0 && m_defaultMade++ > 0 &&
            (instanceFailures > 0 || (instanceFailsOnceAfterEachAccept && !m_failedLast))) {
            instanceFailures = std::max(instanceFailures - 1, 0);
            m_failedLast = true;
            errno = EMFILE;
            return 0;
        }
        m_failedLast = false;
        return CPipe::CreateServerPipe(name, bufferSize);
    }

private:
    std::atomic<int> m_defaultMade{0};
    std::atomic<bool> m_failedLast{false};
};

TEST_F(DeviceServerIPCTest, FailedAcceptsNeverEndTheServer)
{
    // Connections closed at once, each taken (a next instance made) before the clients come.
    constexpr int kClosed = 40;
    const struct {
        const char* name;
        int acceptFailures;
        int instanceFailures;
        bool failOnceAfterEachAccept;
        std::string failed;
        std::string worksAgain;
    } kCases[] = {
        {"accept fails", 5, 0, false,
         "Halvex: the registration pipe failed accepting a connection, 5 times (the last: Too many open files)",
         "Halvex: the registration pipe works again after 5 failed tries"},
        {"next instance fails", 0, 5, false,
         "Halvex: the registration pipe failed making its next instance, 5 times (the last: Too many open files)",
         "Halvex: the registration pipe works again after 5 failed tries"},
        {"next instance fails once after every accept", 0, 0, true,
         "Halvex: the registration pipe failed making its next instance, " + std::to_string(kClosed + 2) +
             " times (the last: Too many open files)",
         "Halvex: the registration pipe works again, " + std::to_string(kClosed + 2) +
             " times (the last after 1 failed tries)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto& shortage = OwnPipe<ShortagePipe>();
        shortage.acceptFailures = c.acceptFailures;
        shortage.instanceFailures = c.instanceFailures;
        shortage.instanceFailsOnceAfterEachAccept = c.failOnceAfterEachAccept;
        auto options = Fast();
        options.acceptRetryPause = 20ms;
        testing::internal::CaptureStderr();
        Start(options, shortage);
        if (c.failOnceAfterEachAccept) {
            for (int i = 0; i < kClosed; ++i) {
                int handle = 0;
                ASSERT_TRUE(WaitFor([&] { return (handle = shortage.OpenPipe(ipc::kDefaultPipeName)) != 0; }));
                shortage.ClosePipe(handle);
            }
        }
        auto client = NewClient();
        EXPECT_EQ(client->Command("list").back(), "list 2");
        EXPECT_FALSE(ended);
        // Another registration after the run of failures is taken at once.
        auto second = NewClient();
        EXPECT_EQ(second->Command("list").back(), "list 2");
        client->Kill();
        second->Kill();
        EXPECT_TRUE(WaitFor([&] { return ended.load(); }));
        // However often it failed and worked again, the report gives a line to each.
        server->ReportLosses();
        TearDown();
        ended = false;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Occurrences(log, c.failed + "\n"), 1u) << log;
        EXPECT_EQ(Occurrences(log, c.worksAgain + "\n"), 1u) << log;
        EXPECT_EQ(Occurrences(log, "Halvex: the registration pipe "), 2u) << log;
    }
}

// A shortage that lasts holds the loop in its pauses; a stop still ends it.
TEST_F(DeviceServerIPCTest, StopEndsAServerThatCannotAccept)
{
    auto& shortage = OwnPipe<ShortagePipe>();
    shortage.acceptFailures = 1 << 30;
    auto options = Fast();
    options.acceptRetryPause = 10s;
    testing::internal::CaptureStderr();
    Start(options, shortage);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ended);
    server->StopAll();
    EXPECT_TRUE(WaitFor([&] { return ended.load(); }, 2s));
    TearDown();
    testing::internal::GetCapturedStderr();
}

// Sends its stop request between two waits of the accept loop: after a
// failed accept ended the one, before the pause begins the other.
class StopBetweenWaits : public CDeviceServerIPC {
public:
    enum class Request {
        EndAccepting,   // as the last client leaving or the ending program asks
        StopAll,
    };
    StopBetweenWaits(CDeviceServerWrapper& wrapper, CPipe& pipe, Options options, Request request)
        : CDeviceServerIPC(wrapper, pipe, options), m_request(request)
    {
    }

protected:
    void PauseBegins() override
    {
        if (!std::exchange(m_sent, true)) {
            m_request == Request::EndAccepting ? DisconnectDefaultPipe() : StopAll();
        }
    }

private:
    const Request m_request;
    bool m_sent = false;
};

// The loop ends at once, though its pause would last an hour. It runs in a
// child process, so a loop that missed the request fails the test within
// seconds instead of hanging it.
TEST_F(DeviceServerIPCTest, AStopBetweenTwoWaitsEndsTheAcceptLoop)
{
    for (const auto request : {StopBetweenWaits::Request::EndAccepting, StopBetweenWaits::Request::StopAll}) {
        SCOPED_TRACE(request == StopBetweenWaits::Request::EndAccepting ? "end accepting" : "stop all");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ShortagePipe shortage;
            shortage.acceptFailures = 1 << 30;
            auto options = Fast();
            options.acceptRetryPause = 1h;
            StopBetweenWaits stopped(wrapper, shortage, options, request);
            _exit(stopped.AcceptClients() == 0 ? 0 : 1);
        }
        int status = 0;
        pid_t ended = 0;
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             (ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(10ms);
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_EQ(ended, child) << "the accept loop went on after the stop request";
        EXPECT_TRUE(ended != child || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    }
}

// A runtime folder too long for its pipes fails the start with one answer
// that is enough for every pipe: the shortening the longest pipe it makes
// for a client needs, told before anything of the registration pipe or of
// the folder itself. One byte less is not enough; that much is, and the
// server serves. XDG_RUNTIME_DIR of 89 bytes leaves no room for the
// registration pipe either, of 86 bytes room for it alone.
TEST_F(DeviceServerIPCTest, AFolderTooLongForItsPipesAsksOnceForEnough)
{
    const std::string longest = CDeviceServerIPC::LongestClientPipeName();
    auto& pipe = CPipe::GetInstance();
    // An XDG_RUNTIME_DIR of `length` bytes in the test's folder; the server's is its "halvex".
    const auto runtimeFolder = [&](std::size_t length) {
        const std::string xdg = m_runtime.Path() + "/" + std::string(length - m_runtime.Path().size() - 1, 'x');
        std::filesystem::create_directory(xdg);
        return xdg + "/halvex";
    };
    std::string shortened;
    for (const std::size_t length : {89, 86}) {
        SCOPED_TRACE(length);
        const std::string folder = runtimeFolder(length);
        std::ofstream(folder) << "no folder";  // a fault of the folder's own, which a shorter one leaves behind
        CRuntimeDir::SetOverride(folder);
        CDeviceServerIPC refused(wrapper, pipe, Fast());
        ASSERT_EQ(refused.AcceptClients(), CDeviceServerIPC::kPipeNotMade);
        ASSERT_TRUE(refused.PipeFailure());
        const std::size_t pathLength = folder.size() + 1 + longest.size();
        const std::size_t shortfall = pathLength - CPipe::kMaxPathLength;
        EXPECT_EQ(refused.PipeFailure()->path, folder + "/" + longest);
        EXPECT_EQ(refused.PipeFailure()->Text(),
                  "the path is " + std::to_string(pathLength) +
                      " bytes long, and a socket path holds at most 107; set XDG_RUNTIME_DIR to a folder at least " +
                      std::to_string(shortfall) + " bytes shorter");

        CRuntimeDir::SetOverride(runtimeFolder(length - shortfall + 1));
        EXPECT_EQ(CDeviceServerIPC(wrapper, pipe, Fast()).AcceptClients(), CDeviceServerIPC::kPipeNotMade);
        shortened = runtimeFolder(length - shortfall);
    }
    // Both lengths come to the same folder, where the longest path is 107 bytes.
    CRuntimeDir::SetOverride(shortened);
    Start();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(shortened + "/" + ipc::kDefaultPipeName); }));
    EXPECT_FALSE(ended);
    const int made = pipe.CreateServerPipe(longest.c_str(), ipc::kPipeBufferSize);
    EXPECT_NE(made, 0) << CPipe::LastCreateFailure().Text();
    pipe.ClosePipe(made);
}

TEST(PendingRegistrationBoundTest, AQuarterOfTheDescriptorsAtFourEach)
{
    const struct {
        std::uint64_t limit;
        std::size_t bound;
    } kCases[] = {
        {0, 1}, {32, 2}, {48, 3}, {1024, 64}, {20000, 64}, {UINT64_MAX, 64},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(CDeviceServerIPC::PendingRegistrationBound(c.limit), c.bound);
    }
}

class DeviceServerIPCManyInterfacesTest : public DeviceServerIPCTest {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 126; ++i) {
            pcap.devices.push_back({"eth" + std::to_string(i), "", true,
                                    Mac({0x00, 0x11, 0x22, 0x33, static_cast<std::uint8_t>(i), 0x01}), true});
        }
        DeviceServerIPCTest::SetUp();
    }
};

TEST_F(DeviceServerIPCManyInterfacesTest, ListStopsAt125WithAnExactLength)
{
    Start();
    auto client = NewClient();
    const auto lines = client->Command("list");
    EXPECT_EQ(lines.back(), "list 125");
    // Still in step with the stream after the long answer.
    EXPECT_EQ(client->Ask("listen 00:11:22:33:00:01"), "listen ok");
}

} // namespace
