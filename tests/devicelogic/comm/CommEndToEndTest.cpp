// The comm engine against the real Halvex in a test namespace, with the
// simulated powerline devices on the peer ends of two veth pairs.
#include <atomic>
#include <csignal>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "EndToEndTimings.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "devicelogic/comm/FrameBytes.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestHalvex.h"
#include "fixtures/netns/TestNetworkOrSkip.h"
#include "platform/CPipe.h"

using namespace std::chrono_literals;

namespace {

using commtest::M;

plcsim::Mac DeviceMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x01, n}; }

CommTimings Timings()
{
    return commtest::EndToEndReplyTimings();
}

class CommEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 2);
        m_halvex.emplace(*m_network, halvex::test::BinDir() + "/Halvex");
        ASSERT_TRUE(m_halvex->Started());
        m_ipc = std::make_unique<CClientIPC>(CPipe::GetInstance(), commtest::EndToEndIpcTimings());
        m_engine = std::make_unique<CDeviceMMEManager>(*m_ipc, TakeDeviceServerInitLock, Timings());
        m_engine->SetStatusCallback([this](int type, const std::string& text) {
            std::lock_guard lock(m_statusLock);
            m_status.emplace_back(type, text);
        });
    }

    void TearDown() override
    {
        m_runner.Stop();
        if (m_engine) m_engine->Shutdown();
        m_engine.reset();
        m_ipc.reset();
        m_restarted = {};
        m_halvex.reset();
    }

    plcsim::SimDevice& AddDevice(int pair, uint8_t n, int32_t chip, const std::string& version,
                                 bool bootloader = false)
    {
        plcsim::SimDeviceConfig c;
        c.port = m_network->Pairs()[pair].peerInterface;
        c.mac = DeviceMac(n);
        c.chipId = chip;
        c.version = version;
        c.bootloader = bootloader;
        return m_runner.AddDevice(c);
    }

    void StartDevices()
    {
        std::string error;
        ASSERT_TRUE(plcsim::StartInPeer(m_runner, *m_network, error)) << error;
    }

    _MacAddress Nic(int pair) const { return M(m_network->Pairs()[pair].dutMac); }

    void Connect()
    {
        ASSERT_EQ(m_engine->InitializeDeviceServer(), MME_OK);
        ASSERT_EQ(m_engine->ListenOnNICs({Nic(0), Nic(1)}), MME_OK);
    }

    // One poll and its collection window.
    std::vector<sDeviceInfo> Discover()
    {
        EXPECT_NE(m_engine->SinglePoll({Nic(0), Nic(1)}), MME_UNKNOWN_NIC);
        std::this_thread::sleep_for(Timings().discoveryWindow);
        std::vector<sDeviceInfo> list;
        m_engine->GetLocalDeviceList(list);
        return list;
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    std::optional<netns::CTestHalvex> m_halvex;
    netns::CChildProcess m_restarted; // started from the loss report
    plcsim::SimRunner m_runner;
    std::unique_ptr<CClientIPC> m_ipc;
    std::unique_ptr<CDeviceMMEManager> m_engine;
    std::mutex m_statusLock;
    std::vector<std::pair<int, std::string>> m_status;
};

} // namespace

TEST_F(CommEndToEndTest, DiscoveryFindsEveryFamilyOnTwoInterfaces)
{
    const struct { uint8_t n; int pair; int32_t chip; const char* version; bool boot; } kDevices[] = {
        {1, 0, 3, "OSKEL-3.1", false},
        {2, 0, 0x5E00, "BRIVO-2.0", false},
        {3, 0, 0x0F002B46, "DENMOR-1.4", false},
        {4, 0, 0x2C97FC, "CALDRA-7.1", false},
        {5, 1, 0x2A63EC, "FANWE-7.2", false},
        {6, 1, 0x2A63DC, "GORSK-7.3", false},
        {7, 1, 0x2E350F, "ETTRIN-8.0", false},
        {8, 1, 0x2E3502, "BOOTLOADER", true},
    };
    for (const auto& d : kDevices) AddDevice(d.pair, d.n, d.chip, d.version, d.boot);
    StartDevices();
    Connect();

    auto list = Discover();
    ASSERT_EQ(list.size(), std::size(kDevices));
    for (const auto& d : kDevices) {
        SCOPED_TRACE(d.version);
        auto it = std::find_if(list.begin(), list.end(), [&](const sDeviceInfo& i) { return i.deviceMac == M(DeviceMac(d.n)); });
        ASSERT_NE(it, list.end());
        EXPECT_EQ(it->deviceId, d.chip);
        EXPECT_EQ(it->nicMac, Nic(d.pair));
        if (!d.boot) {
            EXPECT_EQ(it->VersionText(), d.version);
        }
    }

    // A remote station answering its own version request never becomes local.
    sDeviceInfo info;
    EXPECT_EQ(m_engine->GetDeviceVersion(Nic(0), M(DeviceMac(4)), info), MME_OK);
    EXPECT_EQ(info.deviceId, 0x2C97FC);
}

TEST_F(CommEndToEndTest, NoDeviceGivesAnEmptyList)
{
    StartDevices();
    Connect();
    EXPECT_TRUE(Discover().empty());
    sDeviceInfo info;
    EXPECT_EQ(m_engine->GetDeviceVersion(Nic(0), M(DeviceMac(9)), info), MME_TIMEOUT);
}

TEST_F(CommEndToEndTest, FragmentsLossesAndForgedConfirms)
{
    plcsim::SimDeviceConfig c;
    c.port = m_network->Pairs()[0].peerInterface;
    c.mac = DeviceMac(1);
    c.chipId = 0x2E350F;
    for (uint8_t i = 1; i <= 40; ++i) {
        plcsim::SimStation s;
        s.mac = {0x02, 0x53, 0, 0, 0, i};
        c.stations.push_back(s);
    }
    m_runner.AddDevice(c);
    StartDevices();
    Connect();

    auto stationList = [&](std::chrono::milliseconds window, sNetworkInfo& net) {
        return m_engine->Transact(
            Nic(0), M(DeviceMac(1)), 0x2E350F, "", window,
            [](const CDeviceOskel& f, const _MacAddress& s, const _MacAddress& d, MMEFrameBuffer& out) {
                return f.BuildStationListRequest(s, d, 0, out);
            },
            [&net](const CDeviceOskel& f, std::span<const uint8_t> cnf) {
                uint8_t next = 0;
                return f.ParseStationListConfirm(cnf, net, next);
            });
    };

    m_runner.AddFault({.kind = plcsim::FaultKind::Fragment, .mmType = 0xA074, .count = 1, .value = 3,
                       .fragmentMode = plcsim::FragmentMode::Reversed});
    sNetworkInfo net;
    ASSERT_EQ(stationList(kShortWindow, net), MME_OK);
    EXPECT_EQ(net.stations.size(), 40u);

    m_runner.AddFault({.kind = plcsim::FaultKind::Fragment, .mmType = 0xA074, .count = 1, .value = 4,
                       .fragmentMode = plcsim::FragmentMode::DuplicateFirst});
    sNetworkInfo twice;
    ASSERT_EQ(stationList(kShortWindow, twice), MME_OK);
    EXPECT_EQ(twice.stations.size(), 40u);

    m_runner.AddFault({.kind = plcsim::FaultKind::Fragment, .mmType = 0xA074, .count = 1, .value = 3,
                       .fragmentMode = plcsim::FragmentMode::MissingLast});
    sNetworkInfo lost;
    EXPECT_EQ(stationList(500ms, lost), MME_TIMEOUT);
    EXPECT_TRUE(lost.stations.empty());
    // The incomplete message is dropped once its time is up.
    for (int i = 0; i < 300 && m_engine->PendingFragments() != 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_engine->PendingFragments(), 0u);

    sDeviceInfo info;
    // A confirm from another source, or cut before its identifier, is not this device's answer.
    m_runner.AddFault({.kind = plcsim::FaultKind::ForeignSource, .mmType = 0xA000, .count = 1});
    EXPECT_EQ(m_engine->GetDeviceVersion(Nic(0), M(DeviceMac(1)), info), MME_TIMEOUT);
    m_runner.AddFault({.kind = plcsim::FaultKind::Truncate, .mmType = 0xA000, .count = 1, .value = 200});
    EXPECT_EQ(m_engine->GetDeviceVersion(Nic(0), M(DeviceMac(1)), info), MME_WRONG_CONFIRM);
    EXPECT_EQ(m_engine->GetDeviceVersion(Nic(0), M(DeviceMac(1)), info), MME_OK);
    EXPECT_EQ(info.deviceId, 0x2E350F);
}

TEST_F(CommEndToEndTest, ServerLossIsReportedAndReconnectWorks)
{
    AddDevice(0, 1, 0x2C97FC, "CALDRA-7.1");
    StartDevices();
    Connect();
    ASSERT_EQ(Discover().size(), 1u);

    // As the main application does: restart the server and connect again on
    // the thread that reported the loss.
    // The promise is shared with the callback, and only the first loss answers
    // it: a later loss (the restarted server ending as the test tears down)
    // must neither touch the test's scope nor satisfy the promise twice.
    auto reconnected = std::make_shared<std::promise<std::pair<int, int>>>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    m_engine->SetStatusCallback([this, reconnected, answered](int type, const std::string& text) {
        {
            std::lock_guard lock(m_statusLock);
            m_status.emplace_back(type, text);
        }
        if (type == 3 && !answered->exchange(true)) {
            m_restarted = m_halvex->Spawn();
            const int init = m_engine->InitializeDeviceServer();
            reconnected->set_value({init, m_engine->ListenOnNICs({Nic(0), Nic(1)})});
        }
    });
    m_halvex->Process().Signal(SIGKILL);
    m_halvex->Process().WaitExit(5s);
    auto done = reconnected->get_future();
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(done.get(), std::make_pair(0, 0));
    {
        std::lock_guard lock(m_statusLock);
        EXPECT_EQ(std::count_if(m_status.begin(), m_status.end(), [](auto& s) { return s.first == 3; }), 1);
    }
    auto list = Discover();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].deviceId, 0x2C97FC);
}

// Local processes that connect to the registration pipe and send nothing, or
// garbage, keep no real client out: its Init succeeds within the client's own
// wait, and the server closes the silent connections on its own.
TEST_F(CommEndToEndTest, SilentAndGarbageConnectionsKeepNoClientOut)
{
    StartDevices();
    // The client with the program's own handshake wait.
    m_engine.reset();
    m_ipc = std::make_unique<CClientIPC>(CPipe::GetInstance());
    m_engine = std::make_unique<CDeviceMMEManager>(*m_ipc, TakeDeviceServerInitLock, Timings());

    auto& pipes = CPipe::GetInstance();
    const std::vector<uint8_t> kGarbage[] = {
        {0xDE, 0xAD, 0xBE, 0xEF},
        *ipc::BuildMessage(IPC_GET_NIC_LIST_REQ),
        *ipc::BuildRegisterClient("ClientReadPipe1"), // another process's name
    };
    std::vector<int> silent;
    std::vector<int> garbage;
    // Taken by the server in the order they connect, all before the client.
    for (int round = 0; round < 3; ++round) {
        silent.push_back(pipes.OpenPipe(ipc::kDefaultPipeName));
        const int g = pipes.OpenPipe(ipc::kDefaultPipeName);
        const auto& bytes = kGarbage[round];
        ASSERT_EQ(pipes.WritePipe(g, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
        garbage.push_back(g);
    }
    for (const int handle : silent) ASSERT_NE(handle, 0);

    EXPECT_EQ(m_engine->InitializeDeviceServer(), MME_OK);
    EXPECT_EQ(m_engine->ListenOnNICs({Nic(0), Nic(1)}), MME_OK);
    // A silent connection is closed well within a client's wait (the server never writes on it).
    for (const int handle : silent) {
        EXPECT_EQ(pipes.WaitReadable(handle, 10000), 1);
    }
    for (const int handle : garbage) {
        EXPECT_EQ(pipes.WaitReadable(handle, 10000), 1);
    }
    for (const int handle : silent) pipes.ClosePipe(handle);
    for (const int handle : garbage) pipes.ClosePipe(handle);
}
