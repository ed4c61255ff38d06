// The operations layer and the facade over a scripted comm module, fake sleeps
// and a fake interface table: codes, waits, containment and the poll thread.
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/devicelogic/logic/accesspoint/APFakes.h"
#include "LogicFakes.h"
#include "devicelogic/comm/CCommModuleWrapper.h"
#include "devicelogic/comm/CCommModuleWrapper_ZEM.h"
#include "devicelogic/comm/FakeServerLink.h"
#include "devicelogic/logic/interfaces/CInterfaceInfo.h"
#include "devicelogic/logic/CZEMLogicWrapper.h"
#include "devicelogic/logic/CZEMOperation.h"
#include "fixtures/images/NvmImageBuilder.h"

using logictest::FakeAddressProvider;
using logictest::FakeAddressWatcher;
using logictest::FakeCommModule;
using logictest::FakeOSCalls;
using logictest::MacN;
using namespace std::chrono_literals;

namespace {

constexpr std::array<uint8_t, 16> kKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

sRemoteDeviceInfo Station(const _MacAddress& mac)
{
    sRemoteDeviceInfo s;
    s.stationMac = mac;
    return s;
}

sNetworkInfo Stations(std::initializer_list<_MacAddress> macs)
{
    sNetworkInfo info;
    for (const auto& m : macs) info.stations.push_back(Station(m));
    info.stationCount = static_cast<uint32_t>(info.stations.size());
    return info;
}

class CZEMOperationTest : public ::testing::Test {
protected:
    CZEMOperationTest()
    {
        auto provider = std::make_unique<FakeAddressProvider>();
        m_provider = provider.get();
        // Straight to the comm module (not through the facade, which would catch).
        auto nicList = [this] {
            std::vector<sNICInfo> list;
            m_comm.GetNICList(list);
            return list;
        };
        m_interfaces = std::make_unique<CInterfaceInfo>(nicList, std::move(provider),
                                                        std::make_unique<FakeAddressWatcher>());
        m_operation = std::make_unique<CZEMOperation>(m_comm, m_comm, m_os, *m_interfaces);
        m_facade = std::make_unique<CZEMLogicWrapper>(*m_operation, m_comm, *m_interfaces);
        m_comm.clock = [this] { return m_os.Slept(); };
        m_selection.nicMac = MacN(0xA0);
        m_selection.deviceMac = MacN(1);
        m_selection.deviceId = 0x2E350F;
    }
    ~CZEMOperationTest() override { m_facade->Shutdown(); }

    // Calls that changed something on a device.
    size_t Writes() const
    {
        return m_comm.Count("WritePIB") + m_comm.Count("UpgradeDevice") + m_comm.Count("SetLocalNMK");
    }

    FakeCommModule m_comm;
    FakeOSCalls m_os;
    FakeAddressProvider* m_provider = nullptr;
    std::unique_ptr<CInterfaceInfo> m_interfaces;
    std::unique_ptr<CZEMOperation> m_operation;
    std::unique_ptr<CZEMLogicWrapper> m_facade;
    sDeviceSelection m_selection;
};

} // namespace

TEST_F(CZEMOperationTest, NetworkNameLengthIsCheckedBeforeAnythingIsSent)
{
    const struct {
        size_t length;
        int result;
    } cases[] = {{3, LOGIC_NAME_LENGTH}, {4, 0}, {24, 0}, {25, LOGIC_NAME_LENGTH}, {0, LOGIC_NAME_LENGTH}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.length);
        const size_t before = m_comm.Count("SetLocalNMK");
        EXPECT_EQ(m_facade->SetLocalNMK(m_selection, std::string(tc.length, 'n')), tc.result);
        EXPECT_EQ(m_comm.Count("SetLocalNMK") - before, tc.result == 0 ? 1u : 0u);
    }
    m_comm.results["SetLocalNMK"] = 12; // the comm module's character check passes up
    EXPECT_EQ(m_facade->SetLocalNMK(m_selection, "bad\tname"), 12);
}

TEST_F(CZEMOperationTest, RemoteListKeepsOnlyStationsThatAnsweredForThemselves)
{
    const _MacAddress answering = MacN(0x10), silent = MacN(0x11), other = MacN(0x12);
    m_comm.stationLists = {Stations({answering, silent, other})};
    sDeviceInfo version;
    version.deviceMac = answering;
    version.deviceId = 0x2C97FC;
    version.SetVersion("STATION-FW-2");
    m_comm.versions[answering.ToString()] = version;
    version.deviceMac = MacN(0x77); // an answer from someone else names another MAC
    m_comm.versions[other.ToString()] = version;

    sNetworkInfo info;
    ASSERT_EQ(m_facade->GetRemoteDeviceList(m_selection, info), 0);
    ASSERT_EQ(info.stations.size(), 1u);
    EXPECT_EQ(info.stations[0].stationMac, answering);
    EXPECT_EQ(info.stations[0].firmware, "STATION-FW-2");
    EXPECT_EQ(info.stations[0].chipId, 0x2C97FC);
    EXPECT_EQ(m_comm.Count("GetDeviceVersion"), 3u);

    m_comm.results["GetRemoteDeviceList"] = 25;
    EXPECT_EQ(m_facade->GetRemoteDeviceList(m_selection, info), 25);
    EXPECT_EQ(m_comm.Count("GetDeviceVersion"), 3u);
}

TEST_F(CZEMOperationTest, AddDeviceByPasswordWaitsThenGivesUp)
{
    m_comm.stationLists = {Stations({MacN(0x10)})};
    _MacAddress added;
    EXPECT_EQ(m_facade->AddDeviceUsingDAK(m_selection, kKey, "DEVICE-PW", added), LOGIC_NEW_DEVICE_NOT_FOUND);
    std::vector<uint32_t> want{5000};
    want.insert(want.end(), 16, 1000);
    EXPECT_EQ(m_os.Sleeps(), want);
    // Only the password-wide key went out: the one station was there before.
    ASSERT_EQ(m_comm.remoteKeyTargets.size(), 1u);
    EXPECT_EQ(m_comm.remoteKeyTargets[0].ToString(), "FF:FF:FF:FF:FF:FF");
    EXPECT_EQ(m_comm.Count("GetRemoteDeviceList"), 17u);
}

TEST_F(CZEMOperationTest, AddDeviceByPasswordFindsTheNewStation)
{
    const _MacAddress old = MacN(0x10), refusing = MacN(0x11), joined = MacN(0x12);
    // Before, attempt 1 (nothing new), attempt 2 (two new, the first refuses the key by name).
    m_comm.stationLists = {Stations({old}), Stations({old}), Stations({old, refusing, joined})};
    m_comm.remoteKeyResults[refusing.ToString()] = 1;
    std::vector<std::string> progress;
    m_facade->RegisterStatusCallback([&](int type, std::string text) {
        if (type == 0) progress.push_back(std::move(text));
    });
    _MacAddress added;
    ASSERT_EQ(m_facade->AddDeviceUsingDAK(m_selection, kKey, "DEVICE-PW", added), 0);
    EXPECT_EQ(added, joined);
    EXPECT_EQ(m_os.Sleeps(), (std::vector<uint32_t>{5000, 1000}));
    // Once per attempt and once per station listed.
    EXPECT_EQ(progress, std::vector<std::string>(6, "Identifying the MAC address of the newly added device..."));

    // A refused password-wide key (11 for an empty password) ends it at once.
    m_comm.results["SetRemoteNMK"] = 11;
    EXPECT_EQ(m_facade->AddDeviceUsingDAK(m_selection, kKey, "", added), 11);
    EXPECT_EQ(m_os.Sleeps().size(), 2u);
}

TEST_F(CZEMOperationTest, ReadModifyWritesStopAtTheFirstFailureAndWriteNothing)
{
    const PibAddress group{239, 1, 2, 3};
    struct Case {
        const char* name;
        const char* failing;
        int code;
        std::function<int()> run;
        std::vector<std::string> calls;
    };
    int enable = -1, sir = -1;
    const auto multicast = [&] { return m_facade->SetMulticastAddress(m_selection, {&group, 1}); };
    const Case cases[] = {
        {"multicast, read fails", "ReadPIB", 25, multicast, {"ReadPIB"}},
        {"multicast, already there", "UpdateMulticastList", 29, multicast, {"ReadPIB", "UpdateMulticastList"}},
        {"multicast, write fails", "WritePIB", 9, multicast, {"ReadPIB", "UpdateMulticastList", "WritePIB"}},
        {"NNI write, read fails", "ReadPIB", 5, [&] { return m_facade->SetNNIConfig(m_selection, 1, 20); },
         {"ReadPIB"}},
        {"NNI write, out of range", "SetNNIConfig", -2, [&] { return m_facade->SetNNIConfig(m_selection, 1, 64); },
         {"ReadPIB", "SetNNIConfig"}},
        {"NNI write, other family", "SetNNIConfig", -3, [&] { return m_facade->SetNNIConfig(m_selection, 1, 20); },
         {"ReadPIB", "SetNNIConfig"}},
        {"NNI read, read fails", "ReadPIB", 25, [&] { return m_facade->GetNNIConfig(m_selection, enable, sir); },
         {"ReadPIB"}},
        {"NNI read, other family", "GetNNIConfig", -3, [&] { return m_facade->GetNNIConfig(m_selection, enable, sir); },
         {"ReadPIB", "GetNNIConfig"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        m_comm.results = {{tc.failing, tc.code}};
        const size_t before = m_comm.Calls().size();
        EXPECT_EQ(tc.run(), tc.code);
        const auto calls = m_comm.Calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), tc.calls);
    }
    EXPECT_EQ(m_comm.Count("WritePIB"), 1u); // only the write that failed was tried

    // The whole way: the block read is the block written.
    m_comm.results.clear();
    m_comm.pibRead.data = {1, 2, 3, 4};
    m_comm.pibRead.length = 4;
    ASSERT_EQ(m_facade->SetNNIConfig(m_selection, 1, 20), 0);
    EXPECT_EQ(m_comm.pibsWritten.back().data, (std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_EQ(m_facade->GetNNIConfig(m_selection, enable, sir), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(sir, 20);
}

namespace {

// Image files of a test: a folder under the temp folder, removed at the end.
class ImageFiles {
public:
    ImageFiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "logic-images-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~ImageFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Fifo(const char* name) const
    {
        const std::string path = m_dir + "/" + name;
        ::mkfifo(path.c_str(), 0600);
        return path;
    }
    // A sparse file one byte past what a u32 length can say.
    std::string Huge(const char* name) const
    {
        const std::string path = m_dir + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const int r = ::ftruncate(fd, static_cast<off_t>(1ULL << 32));
            ::close(fd);
        }
        return path;
    }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};

} // namespace

TEST_F(CZEMOperationTest, UpgradeReadsBothFilesAndChecksThemBeforeSending)
{
    ImageFiles files;
    ASSERT_FALSE(files.Dir().empty());
    const std::vector<uint8_t> firmwareBytes{0xF0, 0xF1, 0xF2, 0xF3, 0xF4};
    const std::vector<uint8_t> pibBytes{0xB0, 0xB1, 0xB2};
    const std::string firmware = files.Write("fw.nvm", firmwareBytes);
    const std::string pib = files.Write("pib.pib", pibBytes);
    const std::string missing = files.Dir() + "/missing.nvm";
    const std::string fifo = files.Fifo("fifo.pib");
    const std::string huge = files.Huge("huge.nvm");

    const struct {
        const char* name;
        std::string firmware, pib;
        int firmwareCheck, pibCheck;
        int result;
        size_t checks; // image checks made
    } cases[] = {
        {"firmware missing", missing, pib, 0, 0, -1, 0},
        {"PIB missing", firmware, missing, 0, 0, -1, 0},
        {"firmware is a folder", files.Dir(), pib, 0, 0, -1, 0},
        {"PIB is a FIFO", firmware, fifo, 0, 0, -1, 0},
        {"firmware beyond a u32 length", huge, pib, 0, 0, -1, 0},
        {"firmware refused", firmware, pib, 1, 0, LOGIC_INVALID_FIRMWARE, 1},
        {"firmware for another chip", firmware, pib, 52, 0, 52, 1},
        {"PIB refused", firmware, pib, 0, 1, LOGIC_INVALID_PIB, 2},
        {"PIB for another chip", firmware, pib, 0, 52, 52, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        m_comm.results = {{"VerifyFirmwareImage", tc.firmwareCheck}, {"VerifyPIBImage", tc.pibCheck}};
        const size_t checks = m_comm.Count("VerifyFirmwareImage") + m_comm.Count("VerifyPIBImage");
        EXPECT_EQ(m_facade->UpgradeLocalDevice(m_selection, tc.firmware, tc.pib), tc.result);
        EXPECT_EQ(m_comm.Count("VerifyFirmwareImage") + m_comm.Count("VerifyPIBImage") - checks, tc.checks);
        EXPECT_EQ(m_comm.Count("UpgradeDevice"), 0u);
    }

    m_comm.results = {{"UpgradeDevice", 7}};
    EXPECT_EQ(m_facade->UpgradeLocalDevice(m_selection, firmware, pib), 7);
    EXPECT_EQ(m_comm.upgradedFirmware, firmwareBytes);
    EXPECT_EQ(m_comm.upgradedPib, pibBytes);

    sImageFiles images;
    EXPECT_EQ(CZEMOperation::ReadFileToBuffer(firmware, missing, images), -1);
    EXPECT_TRUE(images.firmware.empty());
    EXPECT_TRUE(images.pib.empty());
}

TEST_F(CZEMOperationTest, NoExceptionLeavesTheFacade)
{
    ImageFiles files;
    const std::string firmware = files.Write("fw.nvm", {1, 2, 3, 4});
    m_comm.throwing = true;
    const PibAddress group{239, 1, 2, 3};
    int enable = 0, sir = 0;
    _MacAddress added;
    sNetworkInfo info;
    std::vector<sDeviceInfo> devices;
    std::array<uint8_t, 16> nmk{};
    sDeviceProperty property;
    const struct {
        const char* name;
        std::function<int()> run;
        int result;
    } cases[] = {
        {"InitializeAllEngines", [&] { return m_facade->InitializeAllEngines(); }, -1},
        {"ListenOnNICs", [&] { return m_facade->ListenOnNICs({MacN(0xA0)}); }, -1},
        {"SinglePoll", [&] { return m_facade->SinglePoll({MacN(0xA0)}); }, -1},
        {"GetLocalDeviceList", [&] { return m_facade->GetLocalDeviceList(devices); }, -1},
        {"GetRemoteDeviceList", [&] { return m_facade->GetRemoteDeviceList(m_selection, info); }, -1},
        {"GetNetworkName", [&] { return m_facade->GetNetworkName(m_selection, nmk); }, -1},
        {"SetLocalNMK", [&] { return m_facade->SetLocalNMK(m_selection, "Office network"); }, -1},
        {"SetNetworkName", [&] { return m_facade->SetNetworkName(m_selection, kKey); }, -1},
        {"ResetDevice", [&] { return m_facade->ResetDevice(m_selection); }, -1},
        {"FactoryDefaults", [&] { return m_facade->FactoryDefaults(m_selection); }, -1},
        {"SetDeviceProperty", [&] { return m_facade->SetDeviceProperty(m_selection, property); }, -1},
        {"IsDefaultNMK", [&] { return m_facade->IsDefaultNMK(0x2E350F, kKey); }, -1},
        {"UpgradeLocalDevice", [&] { return m_facade->UpgradeLocalDevice(m_selection, firmware, firmware); }, -1},
        {"SetDevicePasword", [&] { return m_facade->SetDevicePasword(m_selection, MacN(2), kKey, "PW"); }, -1},
        {"AddDeviceUsingDAK", [&] { return m_facade->AddDeviceUsingDAK(m_selection, kKey, "PW", added); }, -1},
        {"SetMulticastAddress", [&] { return m_facade->SetMulticastAddress(m_selection, {&group, 1}); }, -10},
        {"GetNNIConfig", [&] { return m_facade->GetNNIConfig(m_selection, enable, sir); }, -10},
        {"SetNNIConfig", [&] { return m_facade->SetNNIConfig(m_selection, 1, 20); }, -10},
        {"GetNMKFromString", [&] { return m_facade->GetNMKFromString("Office network", nmk) ? 1 : 0; }, 0},
        {"GetNICList", [&] { return static_cast<int>(m_facade->GetNICList().size()); }, 0},
        {"GetDefaultNetworkName", [&] { return static_cast<int>(m_facade->GetDefaultNetworkName(3).size()); }, 0},
        {"InitializeInterfaceInfo", [&] { return m_facade->InitializeInterfaceInfo(); }, -1},
        {"ClearLocalDeviceList", [&] { m_facade->ClearLocalDeviceList(); return 0; }, 0},
        {"RegisterStatusCallback", [&] { m_facade->RegisterStatusCallback([](int, std::string) {}); return 0; }, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(tc.run(), tc.result);
        EXPECT_TRUE(m_operation->OperationLock().IsFree());
    }
    // No pause after a poll that threw.
    EXPECT_TRUE(m_os.Sleeps().empty());
}

TEST_F(CZEMOperationTest, PollPausesOutsideTheLock)
{
    m_comm.results["SinglePoll"] = 28;
    EXPECT_EQ(m_facade->SinglePoll({MacN(0xA0)}), 28); // paused whatever the result
    EXPECT_EQ(m_os.Sleeps(), std::vector<uint32_t>{500});
    EXPECT_TRUE(m_operation->OperationLock().IsFree());
}

TEST_F(CZEMOperationTest, StatusCallbackReachesEveryLayerAndIsReplaced)
{
    std::vector<std::string> first, second;
    m_facade->RegisterStatusCallback([&](int, std::string t) { first.push_back(std::move(t)); });
    m_facade->RegisterStatusCallback([&](int, std::string t) { second.push_back(std::move(t)); });
    ASSERT_TRUE(m_comm.statusCallback);
    m_comm.statusCallback(0, "Setting network name...");
    m_operation->LogMessage(0, "from the operations layer");
    m_interfaces->LogMessage(2, "from the interface information");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"Setting network name...", "from the operations layer",
                                                "from the interface information"}));
}

namespace {

constexpr uint32_t kHostIp = 0xC0A84D01; // 192.168.77.1

} // namespace

TEST_F(CZEMOperationTest, IdentityPollRunsAtLeastEveryTwoSecondsOnOneThread)
{
    // The test runner's order: no interface information before the poll.
    sNICInfo served;
    served.nicMac = MacN(0xA0);
    served.spoofedMac = MacN(0xE0);
    StoreRecordText(served.name, "veth0");
    m_comm.nics = {served};
    m_provider->Set({{"veth0", MacN(0xA0), {kHostIp}, {0xFFFFFF00}}});

    ASSERT_EQ(m_facade->StartPollingForAPLocalDevices(500), 0);
    ASSERT_EQ(m_facade->StartPollingForAPLocalDevices(500), 0); // no second thread
    ASSERT_TRUE(m_comm.AwaitIdentitySends(3));
    EXPECT_EQ(m_facade->StopPollingForLocalAPDevices(), 0);
    m_facade->Shutdown();
    const auto sends = m_comm.IdentitySends();
    // The first pass built the interface information and sent at once.
    EXPECT_EQ(sends[0].sleptBefore, 0u);
    ASSERT_EQ(sends[0].interfaces.size(), 1u);
    EXPECT_EQ(sends[0].interfaces[0].spoofedMac, MacN(0xE0));
    EXPECT_EQ(sends[0].interfaces[0].addresses, std::vector<uint32_t>{kHostIp});
    for (size_t i = 1; i < sends.size(); ++i) {
        EXPECT_EQ(sends[i].sleptBefore - sends[i - 1].sleptBefore, 2000u);
        EXPECT_EQ(sends[i].thread, sends[0].thread);
    }
    // Joined: nothing more goes out.
    const size_t count = sends.size();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_comm.IdentitySends().size(), count);

    // Started again, with a longer interval.
    const uint64_t base = m_os.Slept();
    ASSERT_EQ(m_facade->StartPollingForAPLocalDevices(5000), 0);
    ASSERT_TRUE(m_comm.AwaitIdentitySends(count + 2));
    m_facade->Shutdown();
    const auto later = m_comm.IdentitySends();
    EXPECT_EQ(later[count].sleptBefore, base);
    EXPECT_EQ(later[count + 1].sleptBefore - later[count].sleptBefore, 5000u);
}

TEST_F(CZEMOperationTest, IdentityTextAndFrameFailures)
{
    m_facade->SetAPIdentity("ORV ZEM 7.0");
    EXPECT_EQ(m_comm.identityText, "ORV ZEM 7.0");
    std::list<sNICInfoEx> interfaces;
    m_comm.results["SendIdentityFrames"] = 28;
    EXPECT_EQ(m_operation->SendIdentityFrames(interfaces), 28);
    m_comm.throwing = true;
    EXPECT_EQ(m_operation->SendIdentityFrames(interfaces), 1);
    m_facade->SetAPIdentity("ORV ZEM 7.1"); // swallowed
}

TEST_F(CZEMOperationTest, AccessPointOperationsAnswerAsForAnEmptyList)
{
    std::vector<sDeviceInfoEx> aps;
    sAPRequest request;
    sAPConfigInfo config;
    EXPECT_EQ(m_facade->GetLocalAPDeviceList(aps), 1);
    EXPECT_TRUE(aps.empty());
    EXPECT_EQ(m_facade->GetTelnetSocketDataFrmDevice(request, config), 1);
    EXPECT_EQ(m_facade->SetAPConfigData(request, {"Net1", "secret-pass", "WPA2-PSK"}), 1);
    EXPECT_EQ(m_facade->SetAPCommandLogFile("/tmp/APConfigCmdLog.log"), 1);
    EXPECT_TRUE(m_operation->APLock().IsFree());
}

// The thread that delivers a frame from the link holds the link's read turn
// for every transaction waiting on a confirm. An access point's frame is
// therefore handed to another thread, whether that thread holds the operation
// lock (a transaction reading for its confirm) or another thread holds the
// access-point lock (an access-point session at work).
TEST_F(CZEMOperationTest, AccessPointFramesAreHandledOffTheLinksReadingThread)
{
    // Shared with the callback: the relay's thread goes on logging the rest
    // of a frame's handling after the line counted below, up to when the
    // fixture stops it, past the end of this body.
    struct sTraces {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    const auto sink = std::make_shared<sTraces>();
    m_operation->RegisterLogCallback([sink](int, std::string text) {
        std::lock_guard guard(sink->lock);
        sink->lines.push_back(std::move(text));
    });
    m_operation->RegisterRawFrameCallback();
    ASSERT_TRUE(m_comm.rawFrameCallback);
    const _MacAddress to = MacN(0xA0);
    const auto announcement = aptest::FrameWriter(to).Text(6, "Quarvelist AP-7").Address(10, 0, 0, 5).End();
    std::vector<uint8_t> mme(60, 0);
    mme[12] = 0x88;
    mme[13] = 0xE1;
    auto handledCount = [&] {
        std::lock_guard guard(sink->lock);
        return std::count(sink->lines.begin(), sink->lines.end(), "CZEMOperation::AddAPDevice - Entering");
    };
    auto awaitHandled = [&](long count) {
        for (int i = 0; i < 500 && handledCount() < count; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return handledCount() == count;
    };
    {
        std::lock_guard held(m_operation->OperationLock());
        EXPECT_EQ(m_comm.rawFrameCallback(to, announcement), 0); // taken, handled later
        EXPECT_EQ(m_comm.rawFrameCallback(to, mme), 1);          // a device's frame passes by
    }
    EXPECT_TRUE(awaitHandled(1));

    // Another thread holds the access-point lock: the delivery returns at
    // once, and the frame is handled once the lock is free.
    std::promise<void> taken;
    std::promise<void> release;
    std::thread session([&] {
        std::lock_guard held(m_operation->APLock());
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    auto delivered = std::async(std::launch::async, [&] { return m_comm.rawFrameCallback(to, announcement); });
    const bool returned = delivered.wait_for(5s) == std::future_status::ready;
    release.set_value();
    session.join();
    EXPECT_TRUE(returned) << "the delivering thread waited for the access-point lock";
    EXPECT_EQ(delivered.get(), 0);
    EXPECT_TRUE(awaitHandled(2));
}

// Over the real comm module: the family's checks refuse bad images in the
// test runner's profile as in the main program's, before any frame goes out.
TEST(UpgradeProfilesTest, ImageChecksRunInBothProfiles)
{
    ImageFiles files;
    const std::string good = files.Write("good.nvm", halvex::test::MakeNvmImage(512));
    const std::string junk = files.Write("junk.bin", std::vector<uint8_t>(600, 0x5A));
    for (const CommProfile profile : {CommProfile::Main, CommProfile::TestRunner}) {
        SCOPED_TRACE(profile == CommProfile::Main ? "main program" : "test runner");
        commtest::FakeServerLink link;
        CDeviceMMEManager engine(link, commtest::FreeInitLock, CommTimings{.profile = profile});
        CDeviceMMEManager_ZEM zem(engine);
        CTimerManager timers;
        CCommModuleWrapper comm(engine, timers);
        CCommModuleWrapper_ZEM commZem(zem);
        FakeOSCalls os;
        CInterfaceInfo interfaces({}, std::make_unique<FakeAddressProvider>(), std::make_unique<FakeAddressWatcher>());
        CZEMOperation operation(comm, commZem, os, interfaces);
        sDeviceSelection selection;
        selection.nicMac = MacN(0xA0);
        selection.deviceMac = MacN(1);
        selection.deviceId = 0x2E350F;

        EXPECT_EQ(operation.UpgradeLocalDevice(selection, junk, good), LOGIC_INVALID_FIRMWARE);
        EXPECT_EQ(operation.UpgradeLocalDevice(selection, good, junk), LOGIC_INVALID_PIB);
        EXPECT_EQ(link.FramesSent(), 0u);
        engine.Shutdown();
    }
}
