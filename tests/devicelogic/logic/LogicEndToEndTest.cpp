// The facade in the main program's order against the real Halvex in a test
// namespace, simulated adapters on the veth peer, and the system's own
// addresses and netlink notifications in that namespace.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "SimKeys.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "LogicTestStack.h"
#include "devicelogic/comm/PlcsimEndToEndTest.h"
#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/CCommModuleWrapper.h"
#include "devicelogic/comm/CCommModuleWrapper_ZEM.h"
#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/comm/LldpTlvs.h"
#include "devicelogic/logic/interfaces/CAddressProvider.h"
#include "devicelogic/logic/interfaces/CAddressWatcher.h"
#include "devicelogic/logic/interfaces/CInterfaceInfo.h"
#include "devicelogic/logic/CZEMLogicWrapper.h"
#include "devicelogic/logic/CZEMOperation.h"
#include "fixtures/TestEnv.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "platform/COSCalls.h"
#include "platform/CPipe.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;
using commtest::M;

namespace {

constexpr int32_t kEttrin = 0x2E350F;
constexpr int32_t kCaldra = 0x2C97FC;
constexpr int kPollInterval = 200; // shortened from 2000 through the timings
constexpr auto kReboot = 150ms;

plcsim::Mac DeviceMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x03, n}; }
plcsim::Mac StationMac(uint8_t n) { return {0x02, 0x54, 0x00, 0x00, 0x03, n}; }

constexpr uint32_t IP(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// A plain or NVM block of the family's form that the PIB managers accept.
std::vector<uint8_t> ManagedPib(int32_t chip)
{
    return fx::MakeNvmImageHoldingKey(chip == kEttrin ? fx::kEttrinPibLength : fx::kCaldraPibLength,
                                      plcsim::kDefaultNmk);
}

std::vector<uint32_t> ManagementAddresses(std::span<const uint8_t> frame)
{
    std::vector<uint32_t> out;
    if (const auto tlvs = commtest::WalkLldp(frame)) {
        for (const auto& t : *tlvs) {
            if (t.type == 8 && t.value.size() >= 6) {
                out.push_back(IP(t.value[2], t.value[3], t.value[4], t.value[5]));
            }
        }
    }
    return out;
}

class LogicEndToEndTest : public commtest::PlcsimEndToEndTest {
protected:
    void TearDown() override
    {
        if (m_stack.facade) m_stack.facade->Shutdown();
        m_runner.Stop();
        m_stack.Shutdown();
        m_restarted = {};
        m_halvex.reset();
    }

    plcsim::SimDevice& AddDevice(uint8_t n, int32_t chip, std::vector<plcsim::SimStation> stations = {},
                                 std::vector<uint8_t> pib = {})
    {
        plcsim::SimDeviceConfig c;
        c.port = PeerPort();
        c.mac = DeviceMac(n);
        c.chipId = chip;
        c.version = "LOGIC-" + std::to_string(n);
        c.stations = std::move(stations);
        c.pib = std::move(pib);
        c.rebootTime = kReboot;
        c.joinTime = 300ms;
        return m_runner.AddDevice(c);
    }

    // Starts the simulator and builds the device logic over the real comm module.
    void Start(AddressWatcherSettings watcherSettings = {})
    {
        StartSimulator();
        m_stack.Build(watcherSettings);
        m_facade = m_stack.facade.get();
        m_watcher = m_stack.watcher;
        m_interfaces = m_stack.interfaces.get();
    }

    // Runs `fn` on a thread inside the device namespace: the threads it starts
    // (poll, address watcher) and the address reads see that namespace.
    void InDut(const std::function<void()>& fn)
    {
        ASSERT_TRUE(m_network->RunInNamespace(m_network->DutNamespace(), fn));
    }

    // The main program's start with wireless support, then its launcher.
    void MainProgramStart()
    {
        InDut([&] {
            m_facade->RegisterStatusCallback([this](int type, std::string text) {
                std::lock_guard lock(m_statusLock);
                m_status.emplace_back(type, std::move(text));
            });
            m_facade->RegisterRawFrameCallback();
            m_facade->RegisterAPRxCallback();
            m_facade->SetAPIdentity("ORV ZEM 7.0.0");
            m_facade->SetAPCommandLogFile(m_halvex->RuntimeDir() + "/APConfigCmdLog.log");
            EXPECT_EQ(m_facade->StartPollingForAPLocalDevices(kPollInterval), 0);
            m_facade->StartTimerThread();
        });
        Launch();
    }

    // The launcher's sequence once the device server runs.
    void Launch()
    {
        InDut([&] {
            ASSERT_EQ(m_facade->InitializeAllEngines(), 0);
            std::vector<_MacAddress> macs;
            for (const sNICInfo& nic : m_facade->GetNICList()) macs.push_back(nic.nicMac);
            ASSERT_FALSE(macs.empty());
            EXPECT_EQ(m_facade->ListenOnNICs(macs), 0);
            EXPECT_EQ(m_facade->SinglePoll(macs), 0);
            EXPECT_EQ(m_facade->InitializeInterfaceInfo(), 0);
        });
    }

    const std::string& DutInterface() const { return m_network->Pairs()[0].dutInterface; }

    sDeviceSelection Select(uint8_t n, int32_t chip) const { return SelectOn(DeviceMac(n), chip); }

    std::vector<sNICInfoEx> WorkingList()
    {
        std::lock_guard lock(m_interfaces->GetLock());
        std::list<sNICInfoEx>* list = nullptr;
        m_interfaces->GetInterfaceList(list);
        return {list->begin(), list->end()};
    }

    // The served record once `ready` holds for it, within a few seconds.
    std::optional<sNICInfoEx> AwaitRecord(const std::function<bool(const sNICInfoEx&)>& ready)
    {
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            for (const sNICInfoEx& r : WorkingList()) {
                if (r.nicMac == Nic() && ready(r)) return r;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    void Ip(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{netns::FindIp(), "-n", m_network->DutNamespace()};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(netns::RunCommand(argv), 0);
    }
    // One `ip -batch` of the given lines.
    void IpBatch(const std::vector<std::string>& lines)
    {
        const std::string path = m_halvex->RuntimeDir() + "/batch.txt";
        std::ofstream out(path);
        for (const auto& l : lines) out << l << "\n";
        out.close();
        Ip({"-batch", path});
    }

    // The next identity frame the peer receives from this client whose
    // addresses satisfy `want`.
    std::optional<std::vector<uint32_t>> AwaitIdentity(const netns::CRawSocket& peer,
                                                       const std::function<bool(const std::vector<uint32_t>&)>& want)
    {
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            const auto frame = peer.Receive(1000ms, [](std::span<const uint8_t> f) {
                return f.size() >= 60 && f[12] == 0x88 && f[13] == 0xCC;
            });
            if (frame) {
                auto addresses = ManagementAddresses(*frame);
                if (want(addresses)) return addresses;
            }
        }
        return std::nullopt;
    }

    std::vector<std::pair<int, std::string>> Status()
    {
        std::lock_guard lock(m_statusLock);
        return m_status;
    }
    // No line the user or the log saw holds any of the secrets.
    void ExpectNoSecretIn(const std::vector<std::string>& secrets)
    {
        for (const auto& [type, text] : Status()) {
            for (const auto& secret : secrets) {
                EXPECT_EQ(text.find(secret), std::string::npos) << "type " << type << ": " << text;
            }
        }
    }

    template <class F>
    auto Sim(uint8_t n, F&& f)
    {
        return OnDevice(DeviceMac(n), std::forward<F>(f));
    }
    size_t Requests(uint16_t type)
    {
        return m_runner.With([type](plcsim::SimNetwork& n) {
            const auto& log = n.RequestLog();
            const auto ofType = [&](const plcsim::SimLogEntry& e) { return e.header.mmType == type; };
            return static_cast<size_t>(std::count_if(log.begin(), log.end(), ofType));
        });
    }
    static void AwaitReboot() { std::this_thread::sleep_for(kReboot + 100ms); }

    netns::CChildProcess m_restarted;
    logictest::LogicTestStack m_stack;
    CZEMLogicWrapper* m_facade = nullptr;
    CAddressWatcher* m_watcher = nullptr;
    CInterfaceInfo* m_interfaces = nullptr;
    std::mutex m_statusLock;
    std::vector<std::pair<int, std::string>> m_status;
};

} // namespace

TEST_F(LogicEndToEndTest, LocalDevicesAndTheirNetworkName)
{
    AddDevice(1, kEttrin);
    AddDevice(2, kCaldra);
    Start();
    MainProgramStart();

    std::vector<sDeviceInfo> devices;
    ASSERT_EQ(m_facade->GetLocalDeviceList(devices), 0);
    ASSERT_EQ(devices.size(), 2u);
    std::sort(devices.begin(), devices.end(), [](const sDeviceInfo& a, const sDeviceInfo& b) {
        return a.deviceMac.ToString() < b.deviceMac.ToString();
    });
    EXPECT_EQ(devices[0].deviceMac, M(DeviceMac(1)));
    EXPECT_EQ(devices[0].deviceId, kEttrin);
    EXPECT_EQ(devices[0].VersionText(), "LOGIC-1");
    EXPECT_EQ(devices[1].deviceId, kCaldra);
    EXPECT_EQ(devices[1].nicMac, Nic());

    // The adapters still hold the standard's default network.
    std::array<uint8_t, 16> nmk{};
    ASSERT_EQ(m_facade->GetNetworkName(Select(1, kEttrin), nmk), 0);
    EXPECT_EQ(nmk, plcsim::kDefaultNmk);
    EXPECT_EQ(m_facade->IsDefaultNMK(kEttrin, nmk), 1);
    EXPECT_EQ(m_facade->GetDefaultNetworkName(kEttrin), "HomePlugAV");
}

TEST_F(LogicEndToEndTest, RemoteListReportsOnlyStationsThatAnswer)
{
    plcsim::SimStation answering, silent;
    answering.mac = StationMac(1);
    answering.version = "STATION-FW-9";
    answering.chipId = kCaldra;
    silent.mac = StationMac(2);
    silent.silent = true;
    AddDevice(1, kEttrin, {answering, silent});
    Start();
    MainProgramStart();

    sNetworkInfo info;
    ASSERT_EQ(m_facade->GetRemoteDeviceList(Select(1, kEttrin), info), 0);
    ASSERT_EQ(info.stations.size(), 1u);
    EXPECT_EQ(info.stations[0].stationMac, M(StationMac(1)));
    EXPECT_EQ(info.stations[0].firmware, "STATION-FW-9");
    EXPECT_EQ(info.stations[0].chipId, kCaldra);
}

TEST_F(LogicEndToEndTest, NetworkNameByTextAndByKey)
{
    AddDevice(1, kEttrin);
    Start();
    MainProgramStart();
    const auto sel = Select(1, kEttrin);

    // Three characters: refused before anything is sent.
    EXPECT_EQ(m_facade->SetLocalNMK(sel, "abc"), LOGIC_NAME_LENGTH);
    EXPECT_EQ(Requests(0xA050), 0u);
    ASSERT_EQ(m_facade->SetLocalNMK(sel, "Office network"), 0);
    EXPECT_EQ(Sim(1, [](plcsim::SimDevice& d) { return d.Nmk(); }), plcsim::NmkFromName("Office network"));
    AwaitReboot();

    std::array<uint8_t, 16> key{};
    ASSERT_TRUE(m_facade->GetNMKFromString("Lab network 2", key));
    ASSERT_EQ(m_facade->SetNetworkName(sel, key), 0);
    EXPECT_EQ(Sim(1, [](plcsim::SimDevice& d) { return d.Nmk(); }), plcsim::NmkFromName("Lab network 2"));
    AwaitReboot();
    std::array<uint8_t, 16> read{};
    ASSERT_EQ(m_facade->GetNetworkName(sel, read), 0);
    EXPECT_EQ(read, key);
    EXPECT_EQ(m_facade->IsDefaultNMK(kEttrin, read), 0);
    ExpectNoSecretIn({"Office network", "Lab network 2"});
}

TEST_F(LogicEndToEndTest, AddDeviceByPasswordGivesTheJoiningStation)
{
    plcsim::SimStation member, joining;
    member.mac = StationMac(1);
    joining.mac = StationMac(2);
    joining.dak = plcsim::DakFromPassword("JOIN-ME-PASSWORD");
    joining.nmk = plcsim::NmkFromName("Some other network");
    AddDevice(1, kEttrin, {member, joining});
    Start();
    MainProgramStart();

    _MacAddress added;
    ASSERT_EQ(m_facade->AddDeviceUsingDAK(Select(1, kEttrin), plcsim::kDefaultNmk, "JOIN-ME-PASSWORD", added), 0);
    EXPECT_EQ(added, M(StationMac(2)));
    const auto shown = Status();
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        std::make_pair(0, std::string("Identifying the MAC address of the newly added device..."))),
              shown.end());
    ExpectNoSecretIn({"JOIN-ME-PASSWORD"});

    // Nobody else holds that password: 11 once the attempts are spent.
    EXPECT_EQ(m_facade->AddDeviceUsingDAK(Select(1, kEttrin), plcsim::kDefaultNmk, "NOBODY-HAS-THIS", added),
              LOGIC_NEW_DEVICE_NOT_FOUND);
}

TEST_F(LogicEndToEndTest, UpgradeFromFilesRefusesBadImagesBeforeSending)
{
    AddDevice(1, kEttrin);
    Start();
    MainProgramStart();
    const auto sel = Select(1, kEttrin);

    const std::filesystem::path dir = m_halvex->RuntimeDir();
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    };
    const auto firmwareBytes = fx::MakeFirmwareNamingChip("fw-Ettrin-7", 64 * 1024);
    auto pibBytes = Sim(1, [](plcsim::SimDevice& d) { return d.Pib(); });
    auto corruptFirmware = firmwareBytes;
    corruptFirmware.back() ^= 0x40;
    auto corruptPib = pibBytes;
    corruptPib.back() ^= 0x40;
    const std::string firmware = write("good.nvm", firmwareBytes);
    const std::string pib = write("good.pib", pibBytes);

    const struct {
        const char* name;
        std::string firmware, pib;
        int result;
    } refused[] = {
        {"corrupt firmware", write("corrupt.nvm", corruptFirmware), pib, LOGIC_INVALID_FIRMWARE},
        {"firmware of another chip", write("other.nvm", fx::MakeFirmwareNamingChip("fw-Caldra-7", 4096)), pib, 52},
        {"corrupt PIB", firmware, write("corrupt.pib", corruptPib), LOGIC_INVALID_PIB},
        {"missing PIB", firmware, (dir / "missing.pib").string(), LOGIC_EXCEPTION},
        {"firmware is a folder", dir.string(), pib, LOGIC_EXCEPTION},
    };
    for (const auto& tc : refused) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(m_facade->UpgradeLocalDevice(sel, tc.firmware, tc.pib), tc.result);
    }
    EXPECT_EQ(Requests(0xA0B0) + Requests(0xA020), 0u);

    ASSERT_EQ(m_facade->UpgradeLocalDevice(sel, firmware, pib), 0);
    Sim(1, [&](plcsim::SimDevice& d) {
        EXPECT_EQ(d.Firmware(), firmwareBytes);
        EXPECT_EQ(d.Pib(), pibBytes);
        ASSERT_EQ(d.Commits().size(), 1u);
        EXPECT_TRUE(d.Commits()[0].firmware);
    });
}

TEST_F(LogicEndToEndTest, NNIOnEttrinAndMulticastAddresses)
{
    AddDevice(1, kEttrin, {}, ManagedPib(kEttrin));
    AddDevice(2, kCaldra, {}, ManagedPib(kCaldra));
    Start();
    MainProgramStart();
    const auto ettrin = Select(1, kEttrin);
    const auto caldra = Select(2, kCaldra);
    auto commits = [&](uint8_t n) { return Sim(n, [](plcsim::SimDevice& d) { return d.Commits().size(); }); };

    EXPECT_EQ(m_facade->SetNNIConfig(ettrin, 1, 0), -2);
    EXPECT_EQ(m_facade->SetNNIConfig(ettrin, 1, 64), -2);
    EXPECT_EQ(commits(1), 0u);
    ASSERT_EQ(m_facade->SetNNIConfig(ettrin, 1, 20), 0);
    EXPECT_EQ(commits(1), 1u);
    AwaitReboot();
    int enable = -1, sir = -1;
    ASSERT_EQ(m_facade->GetNNIConfig(ettrin, enable, sir), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(sir, 20);
    EXPECT_EQ(m_facade->GetNNIConfig(caldra, enable, sir), -3);
    EXPECT_EQ(m_facade->SetNNIConfig(caldra, 1, 20), -3);

    const PibAddress group{239, 7, 8, 9};
    ASSERT_EQ(m_facade->SetMulticastAddress(caldra, {&group, 1}), 0);
    EXPECT_EQ(commits(2), 1u);
    const auto pib = Sim(2, [](plcsim::SimDevice& d) { return d.Pib(); });
    EXPECT_NE(std::search(pib.begin(), pib.end(), group.begin(), group.end()), pib.end());
    AwaitReboot();
    EXPECT_EQ(m_facade->SetMulticastAddress(caldra, {&group, 1}), 29);
    EXPECT_EQ(commits(2), 1u);
}

TEST_F(LogicEndToEndTest, DeviceServerKilledThenTheLauncherRunsAgain)
{
    AddDevice(1, kEttrin);
    Start();
    Ip({"addr", "add", "192.168.77.1/24", "dev", DutInterface()});
    MainProgramStart();
    const auto before = AwaitRecord([](const sNICInfoEx& r) { return !r.ipList.empty(); });
    ASSERT_TRUE(before);

    m_halvex->Process().Signal(SIGKILL);
    m_halvex->Process().WaitExit(5s);
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        const auto s = Status();
        if (std::any_of(s.begin(), s.end(), [](auto& e) { return e.first == 3; })) break;
        std::this_thread::sleep_for(20ms);
    }
    const auto s = Status();
    ASSERT_TRUE(std::any_of(s.begin(), s.end(), [](auto& e) { return e.first == 3; }));
    m_restarted = m_halvex->Spawn();
    Launch();

    std::vector<sDeviceInfo> devices;
    ASSERT_EQ(m_facade->GetLocalDeviceList(devices), 0);
    ASSERT_EQ(devices.size(), 1u);
    // Still one record for the interface, with its address and the issued MAC now in force.
    const auto after = WorkingList();
    ASSERT_EQ(std::count_if(after.begin(), after.end(), [&](const sNICInfoEx& r) { return r.nicMac == Nic(); }), 1);
    const auto served = m_facade->GetNICList();
    ASSERT_EQ(served.size(), 1u);
    const auto record = AwaitRecord([&](const sNICInfoEx& r) { return r.spoofedMac == served[0].spoofedMac; });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ipList, std::vector<uint32_t>{IP(192, 168, 77, 1)});

    // Identity frames go out from the server's new issue.
    auto peer = m_network->OpenRawSocket(m_network->PeerNamespace(), m_network->Pairs()[0].peerInterface);
    ASSERT_TRUE(peer.Valid());
    const auto frame = peer.Receive(3000ms, [](std::span<const uint8_t> f) {
        return f.size() >= 60 && f[12] == 0x88 && f[13] == 0xCC;
    });
    ASSERT_TRUE(frame);
    EXPECT_EQ(_MacAddress(std::span<const uint8_t, 6>(frame->data() + 6, 6)), served[0].spoofedMac);
}

TEST_F(LogicEndToEndTest, AddressChangesReachTheRecordAndTheIdentityFrames)
{
    AddDevice(1, kEttrin);
    // A longer settle than the system's 20 ms, so a loaded machine still sees one burst per batch.
    Start(AddressWatcherSettings{.settle = 200ms});
    MainProgramStart();
    auto peer = m_network->OpenRawSocket(m_network->PeerNamespace(), m_network->Pairs()[0].peerInterface);
    ASSERT_TRUE(peer.Valid());
    const auto exactly = [](std::vector<uint32_t> want) {
        return [want](const auto& addresses) { return addresses == want; };
    };
    const auto ipsAre = [](std::vector<uint32_t> want) {
        return [want](const sNICInfoEx& r) { return r.ipList == want; };
    };

    // An address added shows in the record and in the frames.
    Ip({"addr", "add", "192.168.77.1/24", "dev", DutInterface()});
    EXPECT_TRUE(AwaitRecord(ipsAre({IP(192, 168, 77, 1)})));
    EXPECT_TRUE(AwaitIdentity(peer, exactly({IP(192, 168, 77, 1)})));

    // A replacement in one notification burst is followed.
    IpBatch({"addr del 192.168.77.1/24 dev " + DutInterface(), "addr add 192.168.77.9/24 dev " + DutInterface()});
    const auto replaced = AwaitRecord(ipsAre({IP(192, 168, 77, 9)}));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->maskList, std::vector<uint32_t>{0xFFFFFF00});
    EXPECT_TRUE(AwaitIdentity(peer, exactly({IP(192, 168, 77, 9)})));

    // An address on lo changes nothing served.
    const unsigned refreshes = m_interfaces->RefreshCount();
    Ip({"addr", "add", "127.0.0.2/8", "dev", "lo"});
    for (auto end = std::chrono::steady_clock::now() + 3s;
         m_interfaces->RefreshCount() == refreshes && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GT(m_interfaces->RefreshCount(), refreshes);
    EXPECT_TRUE(AwaitRecord(ipsAre({IP(192, 168, 77, 9)})));

    // A burst of 50 changes: one refresh reads them all.
    std::vector<std::string> lines;
    std::vector<uint32_t> all{IP(192, 168, 77, 9)};
    for (uint32_t i = 1; i <= 50; ++i) {
        lines.push_back("addr add 10.60." + std::to_string(i) + ".1/24 dev " + DutInterface());
        all.push_back(IP(10, 60, i, 1));
    }
    const unsigned beforeBurst = m_interfaces->RefreshCount();
    IpBatch(lines);
    EXPECT_TRUE(AwaitRecord(ipsAre(all)));
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(m_interfaces->RefreshCount() - beforeBurst, 2u);
    EXPECT_TRUE(AwaitIdentity(peer, exactly(all)));

    // A flush leaves the record without addresses, and no frame goes out.
    Ip({"addr", "flush", "dev", DutInterface()});
    EXPECT_TRUE(AwaitRecord(ipsAre({})));
    // A pass that copied the list before the flush may still be sending; a
    // fresh socket then sees only what goes out from now on.
    std::this_thread::sleep_for(1s);
    auto after = m_network->OpenRawSocket(m_network->PeerNamespace(), m_network->Pairs()[0].peerInterface);
    ASSERT_TRUE(after.Valid());
    EXPECT_FALSE(after.Receive(std::chrono::milliseconds(3 * kPollInterval), [](std::span<const uint8_t> f) {
        return f.size() >= 60 && f[12] == 0x88 && f[13] == 0xCC;
    }));
    EXPECT_TRUE(m_watcher->Running());
}

TEST_F(LogicEndToEndTest, TestRunnerOrderBuildsTheInterfacesOnTheFirstPollPass)
{
    AddDevice(1, kEttrin);
    Start();
    Ip({"addr", "add", "192.168.77.1/24", "dev", DutInterface()});
    auto peer = m_network->OpenRawSocket(m_network->PeerNamespace(), m_network->Pairs()[0].peerInterface);
    ASSERT_TRUE(peer.Valid());
    // No status callback and no interface initialisation, as the test runner calls it.
    std::vector<sNICInfo> served;
    InDut([&] {
        ASSERT_EQ(m_facade->InitializeAllEngines(), 0);
        served = m_facade->GetNICList();
        ASSERT_EQ(served.size(), 1u);
        EXPECT_EQ(m_facade->ListenOnNICs({served[0].nicMac}), 0);
        EXPECT_EQ(m_facade->SinglePoll({served[0].nicMac}), 0);
        EXPECT_EQ(m_facade->StartPollingForAPLocalDevices(kPollInterval), 0);
        m_facade->StartTimerThread();
    });
    std::vector<sDeviceInfo> devices;
    ASSERT_EQ(m_facade->GetLocalDeviceList(devices), 0);
    EXPECT_EQ(devices.size(), 1u);

    const auto frame = peer.Receive(5000ms, [](std::span<const uint8_t> f) {
        return f.size() >= 60 && f[12] == 0x88 && f[13] == 0xCC;
    });
    ASSERT_TRUE(frame);
    EXPECT_EQ(_MacAddress(std::span<const uint8_t, 6>(frame->data() + 6, 6)), served[0].spoofedMac);
    EXPECT_EQ(ManagementAddresses(*frame), std::vector<uint32_t>{IP(192, 168, 77, 1)});
}

TEST_F(LogicEndToEndTest, ABurstThatOverflowsTheSocketEndsInAFullRefresh)
{
    AddDevice(1, kEttrin);
    // The smallest receive buffer, so a burst the watcher cannot read in time overflows it.
    Start(AddressWatcherSettings{.receiveBuffer = 1});
    MainProgramStart();
    ASSERT_TRUE(AwaitRecord([](const sNICInfoEx&) { return true; }));

    std::vector<std::string> lines;
    std::vector<uint32_t> want{IP(10, 49, 0, 1)};
    for (uint32_t i = 1; i <= 50; ++i) {
        lines.push_back("addr add 10.50." + std::to_string(i) + ".1/24 dev " + DutInterface());
        want.push_back(IP(10, 50, i, 1));
    }
    {
        // A first change sends the watcher to its refresh, where it waits for
        // the list lock; the burst then queues up behind it.
        std::lock_guard lock(m_interfaces->GetLock());
        Ip({"addr", "add", "10.49.0.1/24", "dev", DutInterface()});
        std::this_thread::sleep_for(200ms);
        IpBatch(lines);
    }
    const auto record = AwaitRecord([&](const sNICInfoEx& r) { return r.ipList == want; });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->maskList, std::vector<uint32_t>(51, 0xFFFFFF00));
    // The notifications lost meanwhile are reported once the watcher reads again.
    for (auto end = std::chrono::steady_clock::now() + 5s;
         m_watcher->Overflows() == 0 && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(m_watcher->Overflows(), 1u);
    EXPECT_TRUE(m_watcher->Running());

    // Still watching after the overflow.
    Ip({"addr", "del", "10.50.1.1/24", "dev", DutInterface()});
    EXPECT_TRUE(AwaitRecord([&](const sNICInfoEx& r) { return r.ipList.size() == 50; }));
}
