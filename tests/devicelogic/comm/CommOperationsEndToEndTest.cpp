// Key, transfer, station, reset and property operations against the real
// Halvex in a test namespace, with simulated devices on the veth peer.
#include <csignal>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "SimKeys.h"
#include "SimPib.h"
#include "EndToEndTimings.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "devicelogic/comm/FrameBytes.h"
#include "fixtures/TestEnv.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "devicelogic/comm/PlcsimEndToEndTest.h"
#include "platform/CPipe.h"

using namespace std::chrono_literals;

namespace {

using commtest::M;

plcsim::Mac DeviceMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x02, n}; }
plcsim::Mac StationMac(uint16_t n) { return {0x02, 0x54, 0, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }

constexpr auto kReboot = 300ms;

CommTimings Timings()
{
    return commtest::EndToEndTimings();
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(random());
    return out;
}

class CommOperationsTest : public commtest::PlcsimEndToEndTest {
protected:
    void SetUp() override
    {
        PlcsimEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_ipc = std::make_unique<CClientIPC>(CPipe::GetInstance(), commtest::EndToEndIpcTimings());
        m_engine = std::make_unique<CDeviceMMEManager>(*m_ipc, TakeDeviceServerInitLock, Timings());
        m_engine->SetStatusCallback([this](int, const std::string& text) {
            std::lock_guard lock(m_statusLock);
            m_status.push_back(text);
        });
    }

    void TearDown() override
    {
        m_runner.Stop();
        if (m_engine) m_engine->Shutdown();
        m_engine.reset();
        m_ipc.reset();
        m_halvex.reset();
    }

    plcsim::SimDevice& AddDevice(uint8_t n, int32_t chip, std::vector<plcsim::SimStation> stations = {})
    {
        plcsim::SimDeviceConfig c;
        c.port = PeerPort();
        c.mac = DeviceMac(n);
        c.chipId = chip;
        c.version = "OPS-" + std::to_string(n);
        c.stations = std::move(stations);
        c.rebootTime = kReboot;
        return m_runner.AddDevice(c);
    }

    void Start()
    {
        StartSimulator();
        ASSERT_EQ(m_engine->InitializeDeviceServer(), MME_OK);
        ASSERT_EQ(m_engine->ListenOnNICs({Nic()}), MME_OK);
    }

    sDeviceSelection Select(uint8_t n, int32_t chip) const { return SelectOn(DeviceMac(n), chip); }

    std::vector<std::string> TakeStatus()
    {
        std::lock_guard lock(m_statusLock);
        return std::exchange(m_status, {});
    }

    // Requests of `type` the simulator received since the log was cleared.
    std::vector<plcsim::Bytes> Requests(uint16_t type)
    {
        return m_runner.With([type](plcsim::SimNetwork& n) {
            std::vector<plcsim::Bytes> out;
            for (const auto& e : n.RequestLog()) {
                if (e.header.mmType == type) out.push_back(e.frame);
            }
            return out;
        });
    }
    void ClearLog() { m_runner.With([](plcsim::SimNetwork& n) { n.ClearLog(); }); }

    template <class F>
    auto Sim(uint8_t n, F&& f)
    {
        return OnDevice(DeviceMac(n), std::forward<F>(f));
    }

    // Lets a device that was told to restart come back.
    static void AwaitReboot() { std::this_thread::sleep_for(kReboot + 100ms); }

    std::unique_ptr<CClientIPC> m_ipc;
    std::unique_ptr<CDeviceMMEManager> m_engine;
    std::mutex m_statusLock;
    std::vector<std::string> m_status;
};

bool Lists(const sNetworkInfo& info, const plcsim::Mac& mac)
{
    return std::any_of(info.stations.begin(), info.stations.end(),
                       [&](const sRemoteDeviceInfo& s) { return s.stationMac == M(mac); });
}

} // namespace

TEST_F(CommOperationsTest, LocalAndRemoteKeys)
{
    const int32_t chip = 0x2C97FC;
    plcsim::SimStation named, anyone;
    named.mac = StationMac(1);
    named.dak = plcsim::DakFromPassword("NAMED-STATION-PW");
    named.nmk = plcsim::NmkFromName("SomeOtherNet");
    anyone.mac = StationMac(2);
    anyone.dak = plcsim::DakFromPassword("SECOND-STATION-PW");
    anyone.nmk = plcsim::NmkFromName("SomeOtherNet");
    AddDevice(1, chip, {named, anyone});
    Start();
    const auto sel = Select(1, chip);

    // A refused name sends nothing; an accepted one becomes the device's key.
    EXPECT_EQ(m_engine->SetLocalNMK(sel, "abc"), MME_BAD_PASSWORD);
    EXPECT_TRUE(Requests(0xA050).empty());
    ASSERT_EQ(m_engine->SetLocalNMK(sel, "Office network"), MME_OK);
    const plcsim::Key office = plcsim::NmkFromName("Office network");
    EXPECT_EQ(Sim(1, [](plcsim::SimDevice& d) { return d.Nmk(); }), office);
    AwaitReboot();

    // Remote key through the local device: the named station's password only.
    EXPECT_EQ(m_engine->SetRemoteNMK(sel, M(named.mac), office, "WRONG-PASSWORD"), 1);
    EXPECT_EQ(m_engine->SetRemoteNMK(sel, M(named.mac), office, ""), MME_EMPTY_PASSWORD);
    ASSERT_EQ(m_engine->SetRemoteNMK(sel, M(named.mac), office, "NAMED-STATION-PW"), MME_OK);
    // Added by its password alone: any station whose password matches joins.
    ASSERT_EQ(m_engine->SetRemoteNMK(sel, mme::BroadcastMac(), office, "SECOND-STATION-PW"), MME_OK);
    sNetworkInfo info;
    ASSERT_EQ(m_engine->GetRemoteDeviceList(sel, info), MME_OK);
    EXPECT_TRUE(Lists(info, named.mac));
    EXPECT_TRUE(Lists(info, anyone.mac));

    // A silent device, and an interface the server never listed.
    auto silent = sel;
    silent.deviceMac = M(DeviceMac(9));
    EXPECT_EQ(m_engine->SetNMK(silent, office), MME_TIMEOUT);
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = 0xA050, .count = 1});
    EXPECT_EQ(m_engine->SetRemoteNMK(sel, M(named.mac), office, "NAMED-STATION-PW"), MME_TIMEOUT);
    TakeStatus();
    auto unlisted = sel;
    unlisted.nicMac = M({0x02, 0x99, 0x99, 0x99, 0x99, 0x99});
    EXPECT_EQ(m_engine->SetNMK(unlisted, office), MME_UNKNOWN_NIC);
    EXPECT_EQ(m_engine->SetRemoteNMK(unlisted, M(named.mac), office, "x"), MME_UNKNOWN_NIC);
    EXPECT_TRUE(TakeStatus().empty());

    // What the user saw never holds a name or a password.
    ASSERT_EQ(m_engine->SetLocalNMK(sel, "Office network"), MME_OK);
    auto shown = TakeStatus();
    EXPECT_EQ(shown, std::vector<std::string>{"Setting network name..."});
}

namespace {

struct TransferCase {
    int32_t chip;
    bool moduleOperation;
    int refusedChunk; // result of a refused firmware chunk
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << "chip 0x" << std::hex << c.chip; }

} // namespace

class CommTransferTest : public CommOperationsTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(CommTransferTest, UpgradeWriteAndReadOneMegabyte)
{
    const TransferCase tc = GetParam();
    AddDevice(1, tc.chip);
    Start();
    const auto sel = Select(1, tc.chip);
    const auto traits = plcsim::TraitsOf(tc.chip);
    const plcsim::Key newKey = plcsim::NmkFromName("Upgraded network");

    // A PIB that differs from the device's (another key) and a 1 MiB firmware.
    plcsim::Bytes pib = Sim(1, [](plcsim::SimDevice& d) { return d.Pib(); });
    ASSERT_TRUE(plcsim::SetPibNmk(traits.pibForm, pib, newKey));
    const auto firmware = RandomBytes(1 << 20, 7);
    // The plain form gets its checksum set on the way; the expected block has it too.
    plcsim::Bytes expectedPib = pib;
    if (!tc.moduleOperation) {
        std::fill(pib.begin() + 8, pib.begin() + 12, 0xEE); // stale checksum, set by the upgrade
    }

    sMMEParams params;
    params.firmwareImage = firmware.data();
    params.firmwareLength = static_cast<uint32_t>(firmware.size());
    params.pibImage = pib.data();
    params.pibLength = static_cast<uint32_t>(pib.size());
    TakeStatus();
    ASSERT_EQ(m_engine->UpgradeDevice(sel, params), MME_OK);
    const std::vector<std::string> texts =
        tc.moduleOperation
            ? std::vector<std::string>{"Writing firmware to device...", "Writing PIB to device...",
                                       "Writing firmware to device...", "Committing firmware and PIB to device..."}
            : std::vector<std::string>{"Writing firmware to device...", "Writing PIB to device...",
                                       "Committing Firmware and PIB..."};
    EXPECT_EQ(TakeStatus(), texts);
    Sim(1, [&](plcsim::SimDevice& d) {
        EXPECT_EQ(d.Firmware(), firmware);
        EXPECT_EQ(d.Pib(), expectedPib);
        EXPECT_EQ(d.Nmk(), newKey);
        ASSERT_EQ(d.Commits().size(), 1u);
        EXPECT_TRUE(d.Commits()[0].firmware);
    });
    AwaitReboot();

    // The PIB read back is the device's, byte for byte.
    sPIBBuffer read;
    read.data.assign(5, 0xAB);
    ASSERT_EQ(m_engine->ReadPIB(sel, read), MME_OK);
    EXPECT_EQ(read.chipId, tc.chip);
    EXPECT_EQ(read.capacity, 2 * static_cast<int32_t>(m_engine->GetDevice(tc.chip).GetPIBLength()));
    ASSERT_EQ(read.length, static_cast<int32_t>(expectedPib.size()));
    EXPECT_TRUE(std::equal(expectedPib.begin(), expectedPib.end(), read.data.begin()));

    // A PIB write of the block read, with another key; the option bytes reach the commit.
    plcsim::Bytes second(read.data.begin(), read.data.begin() + read.length);
    ASSERT_TRUE(plcsim::SetPibNmk(traits.pibForm, second, plcsim::kDefaultNmk));
    sPIBBuffer block{.chipId = tc.chip, .capacity = static_cast<int32_t>(second.size()),
                     .length = static_cast<int32_t>(second.size()), .data = second};
    TakeStatus();
    ASSERT_EQ(m_engine->WritePIB(sel, block, 1, 0), MME_OK);
    EXPECT_EQ(TakeStatus().front(), "Writing PIB to device...");
    Sim(1, [&](plcsim::SimDevice& d) {
        EXPECT_EQ(d.Pib(), second);
        EXPECT_EQ(d.Nmk(), plcsim::kDefaultNmk);
        ASSERT_EQ(d.Commits().size(), 2u);
        EXPECT_FALSE(d.Commits()[1].firmware);
        // Module operation: option 1 is flag bit 1; write-module: commit mode 2, the PIB alone.
        EXPECT_EQ(d.Commits()[1].flags, 2u);
    });
    AwaitReboot();

    // A refused chunk ends the transfer with its error, and nothing is committed.
    ClearLog();
    m_runner.AddFault({.kind = plcsim::FaultKind::RefuseChunk, .skip = 40, .count = 1});
    const auto other = RandomBytes(1 << 20, 8);
    params.firmwareImage = other.data();
    EXPECT_EQ(m_engine->UpgradeDevice(sel, params), tc.refusedChunk);
    EXPECT_TRUE(Requests(0xA028).empty());
    Sim(1, [&](plcsim::SimDevice& d) {
        EXPECT_EQ(d.Commits().size(), 2u);
        EXPECT_EQ(d.Firmware(), firmware);
    });
    if (tc.moduleOperation) {
        // No commit operation (0x12) went out either.
        for (const auto& f : Requests(0xA0B0)) EXPECT_NE(f[25], 0x12);
    }
}

// Halvex killed while a chunk waits for its confirm: the link sees the end at
// once, and so does the upgrade, with the lost link's result rather than when
// the chunk's window closes. Relaunched and connected again, as the main
// program does, the same upgrade goes through.
TEST_P(CommTransferTest, AServerKilledMidTransferEndsItAtOnceAndTheRetrySucceeds)
{
    const TransferCase tc = GetParam();
    // The program's own windows (10 s), so that a wait for one stands well apart.
    m_engine = std::make_unique<CDeviceMMEManager>(*m_ipc, TakeDeviceServerInitLock, commtest::EndToEndReplyTimings());
    AddDevice(1, tc.chip);
    Start();
    const auto sel = Select(1, tc.chip);
    const plcsim::Bytes pib = Sim(1, [](plcsim::SimDevice& d) { return d.Pib(); });
    const auto firmware = RandomBytes(200000, 11);
    sMMEParams params;
    params.firmwareImage = firmware.data();
    params.firmwareLength = static_cast<uint32_t>(firmware.size());
    params.pibImage = pib.data();
    params.pibLength = static_cast<uint32_t>(pib.size());

    // The 21st transfer request gets no confirm: the upgrade waits on it.
    const uint16_t chunkType = tc.moduleOperation ? 0xA0B0 : 0xA020;
    constexpr int kPassed = 20;
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = chunkType, .skip = kPassed, .count = 1});
    auto upgrade = std::async(std::launch::async, [&] {
        const int result = m_engine->UpgradeDevice(sel, params);
        return std::make_pair(result, std::chrono::steady_clock::now());
    });
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (Requests(chunkType).size() <= kPassed && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(Requests(chunkType).size(), static_cast<size_t>(kPassed));
    const auto killed = std::chrono::steady_clock::now();
    m_halvex->Process().Signal(SIGKILL);
    ASSERT_EQ(upgrade.wait_for(60s), std::future_status::ready);
    const auto [result, returned] = upgrade.get();
    EXPECT_EQ(result, IPC_NOT_CONNECTED);
    EXPECT_LT(returned - killed, 1s);
    EXPECT_TRUE(Sim(1, [](plcsim::SimDevice& d) { return d.Commits().empty(); }));

    m_halvex->Process().WaitExit(5s);
    m_halvex->Process() = m_halvex->Spawn();
    ASSERT_EQ(m_engine->InitializeDeviceServer(), MME_OK);
    ASSERT_EQ(m_engine->ListenOnNICs({Nic()}), MME_OK);
    ASSERT_EQ(m_engine->UpgradeDevice(sel, params), MME_OK);
    Sim(1, [&](plcsim::SimDevice& d) {
        EXPECT_EQ(d.Firmware(), firmware);
        EXPECT_EQ(d.Pib(), pib);
        ASSERT_EQ(d.Commits().size(), 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CommTransferTest,
                         ::testing::Values(TransferCase{0x5E00, false, MME_FAIL},
                                           TransferCase{0x2E350F, true, MME_FW_WRITE_FAILED}),
                         [](const auto& info) { return info.param.moduleOperation ? "ModuleOperation" : "WriteModule"; });

TEST_F(CommOperationsTest, LostFirmwareChunksAreSentAgainAndTheCountStartsAfresh)
{
    const int32_t chip = 0x2C97FC;
    AddDevice(1, chip);
    Start();
    const auto sel = Select(1, chip);
    const auto pib = Sim(1, [](plcsim::SimDevice& d) { return d.Pib(); });
    const auto firmware = RandomBytes(64 * 1200, 3);
    sMMEParams params;
    params.firmwareImage = firmware.data();
    params.firmwareLength = static_cast<uint32_t>(firmware.size());
    params.pibImage = pib.data();
    params.pibLength = static_cast<uint32_t>(pib.size());
    // Session start, 8 PIB chunks, then firmware: its 11th chunk is lost four times.
    const int before = 1 + static_cast<int>((pib.size() + 1199) / 1200) + 10;
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = 0xA0B0, .skip = before, .count = 4});
    EXPECT_EQ(m_engine->UpgradeDevice(sel, params), MME_TIMEOUT);
    EXPECT_TRUE(Sim(1, [](plcsim::SimDevice& d) { return d.Commits().empty(); }));

    // Three losses in a row are survived, whatever the previous upgrade left.
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = 0xA0B0, .skip = before, .count = 3});
    EXPECT_EQ(m_engine->UpgradeDevice(sel, params), MME_OK);
    EXPECT_EQ(Sim(1, [](plcsim::SimDevice& d) { return d.Firmware(); }), firmware);
}

TEST_F(CommOperationsTest, StationListsPageByPage)
{
    const int32_t v1Chip = 0x5E00, v0Chip = 3;
    AddDevice(1, v1Chip);
    AddDevice(2, v0Chip);
    Start();
    auto setStations = [&](uint8_t device, int count) {
        Sim(device, [&](plcsim::SimDevice& d) {
            d.Stations().clear();
            for (int i = 1; i <= count; ++i) {
                plcsim::SimStation s;
                s.mac = StationMac(static_cast<uint16_t>(device * 1000 + i));
                s.txRate = static_cast<uint16_t>(i);
                d.Stations().push_back(s);
            }
        });
    };

    const struct { int stations; std::vector<uint8_t> pages; } kCases[] = {
        {1, {0}}, {60, {0, 61}}, {61, {0, 61}}, {200, {0, 61, 121, 181}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stations);
        setStations(1, c.stations);
        ClearLog();
        sNetworkInfo info;
        info.stations.resize(3); // a list is read afresh
        ASSERT_EQ(m_engine->GetRemoteDeviceList(Select(1, v1Chip), info), MME_OK);
        ASSERT_EQ(info.stations.size(), static_cast<size_t>(c.stations));
        for (int i = 0; i < c.stations; ++i) {
            EXPECT_EQ(info.stations[i].stationMac, M(StationMac(static_cast<uint16_t>(1000 + i + 1))));
            EXPECT_EQ(info.stations[i].txRate, i + 1);
            EXPECT_EQ(info.stations[i].localMac, M(DeviceMac(1)));
        }
        std::vector<uint8_t> asked;
        for (const auto& f : Requests(0xA074)) asked.push_back(f[26]);
        EXPECT_EQ(asked, c.pages);
    }

    // The oldest family answers one page in the older form. Untagged, only a
    // station that is also one of this computer's local devices gets a local MAC.
    setStations(2, 5);
    Sim(2, [](plcsim::SimDevice& d) {
        plcsim::SimStation alsoLocal;
        alsoLocal.mac = DeviceMac(1);
        d.Stations().push_back(alsoLocal);
    });
    ASSERT_NE(m_engine->SinglePoll({Nic()}), MME_UNKNOWN_NIC);
    std::this_thread::sleep_for(Timings().discoveryWindow);
    ClearLog();
    auto untagged = Select(2, v0Chip);
    untagged.tagStations = false;
    sNetworkInfo old;
    ASSERT_EQ(m_engine->GetRemoteDeviceList(untagged, old), MME_OK);
    ASSERT_EQ(old.stations.size(), 6u);
    EXPECT_EQ(old.stations[0].localMac, _MacAddress());
    EXPECT_EQ(old.stations[5].stationMac, M(DeviceMac(1)));
    EXPECT_EQ(old.stations[5].localMac, M(DeviceMac(1)));
    EXPECT_EQ(Requests(0xA074).size(), 1u);

    // A later page of another type, or never answered, ends the list with an error.
    setStations(1, 130);
    m_runner.AddFault({.kind = plcsim::FaultKind::WrongType, .mmType = 0xA074, .skip = 1, .count = 1,
                       .value = 0xA075 + 4});
    sNetworkInfo wrong;
    EXPECT_NE(m_engine->GetRemoteDeviceList(Select(1, v1Chip), wrong), MME_OK);
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = 0xA074, .skip = 1});
    ClearLog();
    sNetworkInfo lost;
    EXPECT_EQ(m_engine->GetRemoteDeviceList(Select(1, v1Chip), lost), MME_TIMEOUT);
    EXPECT_EQ(Requests(0xA074).size(), 2u);
    m_runner.ClearFaults();
}

TEST_F(CommOperationsTest, ResetFactoryDefaultsAndProperties)
{
    const int32_t chip = 0x2E350F;
    AddDevice(1, chip);
    Start();
    const auto sel = Select(1, chip);

    sDeviceProperty vlan;
    vlan.kind = kPropertyKindPriority;
    vlan.option = 0x101; // only the low byte goes out
    vlan.value = 5;
    vlan.payloadLength = 10;
    for (uint8_t i = 0; i < 10; ++i) vlan.payload[i] = static_cast<uint8_t>(0x30 + i);
    sDeviceProperty tos = vlan;
    tos.option = 2;
    tos.value = 0xB8;
    tos.payloadLength = 0;
    EXPECT_EQ(m_engine->SetDeviceProperty(sel, vlan), MME_OK);
    EXPECT_EQ(m_engine->SetDeviceProperty(sel, tos), MME_OK);
    Sim(1, [&](plcsim::SimDevice& d) {
        ASSERT_EQ(d.Properties().size(), 2u);
        EXPECT_EQ(d.Properties()[0].option, 1);
        EXPECT_EQ(d.Properties()[0].value, 5u);
        EXPECT_EQ(d.Properties()[0].kind, kPropertyKindPriority);
        EXPECT_EQ(d.Properties()[0].payload, plcsim::Bytes(vlan.payload, vlan.payload + 10));
        EXPECT_EQ(d.Properties()[1].option, 2);
        EXPECT_EQ(d.Properties()[1].value, 0xB8u);
    });
    // A property nobody confirmed was not set.
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = 0xA100, .count = 1});
    EXPECT_EQ(m_engine->SetDeviceProperty(sel, tos), MME_TIMEOUT);

    TakeStatus();
    EXPECT_EQ(m_engine->ResetDevice(sel), MME_OK);
    EXPECT_EQ(TakeStatus(), std::vector<std::string>{"Resetting the device..."});
    EXPECT_EQ(Sim(1, [](plcsim::SimDevice& d) { return d.Resets(); }), 1);
    // A device already restarting hears nothing: no confirm, no reset done.
    EXPECT_EQ(m_engine->ResetDevice(sel), MME_TIMEOUT);
    AwaitReboot();

    ASSERT_EQ(m_engine->SetLocalNMK(sel, "Before defaults"), MME_OK);
    AwaitReboot();
    EXPECT_EQ(m_engine->FactoryDefaults(sel), MME_OK);
    Sim(1, [](plcsim::SimDevice& d) {
        EXPECT_EQ(d.FactoryResets(), 1);
        EXPECT_EQ(d.Nmk(), plcsim::kDefaultNmk);
    });

    AwaitReboot();

    // A device that refuses says so in its confirm's status: each operation
    // fails with that status, and the device is left as it was.
    const struct {
        uint16_t type;
        std::function<int()> run;
    } kRefused[] = {
        {0xA01C, [&] { return m_engine->ResetDevice(sel); }},
        {0xA07C, [&] { return m_engine->FactoryDefaults(sel); }},
        {0xA100, [&] { return m_engine->SetDeviceProperty(sel, tos); }},
        {0xA100, [&] { return m_engine->SetDeviceProperty(sel, vlan); }},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.type);
        m_runner.AddFault({.kind = plcsim::FaultKind::Status, .mmType = c.type, .count = 1, .value = 0x12});
        EXPECT_EQ(c.run(), 0x12);
        m_runner.ClearFaults();
    }
    Sim(1, [](plcsim::SimDevice& d) {
        EXPECT_EQ(d.Resets(), 1);
        EXPECT_EQ(d.FactoryResets(), 1);
        EXPECT_EQ(d.Properties().size(), 2u);
    });

    auto unlisted = sel;
    unlisted.nicMac = M({0x02, 0x99, 0x99, 0x99, 0x99, 0x99});
    TakeStatus();
    EXPECT_EQ(m_engine->ResetDevice(unlisted), MME_UNKNOWN_NIC);
    EXPECT_EQ(TakeStatus(), std::vector<std::string>{"Resetting the device..."});
}
