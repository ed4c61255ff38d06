// The suite over a scripted facade and recorded sleeps: what each test case
// records for each result, when it waits for the device, the exact pacing,
// and the order of a whole run.
#include "CZEMTestCases.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "DeviceTypeKey.h"
#include "QuillonProgram.h"
#include "TestRunnerFakes.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TempRuntimeDir.h"
#include "platform/CDeviceServerLog.h"

using namespace quillontest;

namespace {

constexpr int32_t kEttrin = CHIP_ETTRIN;

std::vector<uint32_t> RestartSleeps(int passes)
{
    std::vector<uint32_t> s{10000};
    for (int i = 0; i < passes; ++i) {
        s.insert(s.end(), {500, 2000});
    }
    return s;
}

class CZEMTestCasesTest : public ::testing::Test {
protected:
    // Every console line; each must end in CR LF.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        const std::string text = out.str();
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "line without CR LF: " << text.substr(at);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
            at = end + 2;
        }
        return lines;
    }
    size_t CountLines(const std::string& line) { auto l = Lines(); return std::count(l.begin(), l.end(), line); }

    // The suite with one local device found, everything before forgotten.
    void FindDevice(sDeviceInfo device = Device(1, kEttrin, "FW-1"))
    {
        facade.localLists = {{0, {device}}};
        suite.TestGetNICList();
        ASSERT_EQ(suite.TestLocalDeviceList(), 0);
        ASSERT_EQ(suite.LocalDevices().size(), 1u);
        Forget();
    }
    void Forget()
    {
        out.str("");
        os.sleeps.clear();
        facade.calls.clear();
        m_recorded = suite.Results().size();
    }
    size_t NewResults() const { return suite.Results().size() - m_recorded; }

    FakeLogicFacade facade;
    FakeOSCalls os;
    std::ostringstream out;
    CZEMTestCases suite{facade, os, out};

private:
    size_t m_recorded = 0;
};

} // namespace

TEST_F(CZEMTestCasesTest, EnginesUpAtTheSecondAttempt)
{
    int calls = 0;
    facade.initialize = [&] { return ++calls == 1 ? 30 : 0; };
    EXPECT_EQ(suite.StartDeviceServer(), 0);
    EXPECT_EQ(os.serverStarts, 2);
    EXPECT_EQ(os.sleeps, (std::vector<uint32_t>{1000, 2000, 1000, 2000}));
    // The failed first attempt printed its header only.
    EXPECT_EQ(CountLines("Tests Case: Initialize All Engines"), 2u);
    EXPECT_EQ(CountLines("Status: Success "), 1u);
    ASSERT_EQ(suite.Results().size(), 1u);
    const CResultProcessor& r = suite.Results()[0];
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.statusText, "Success");
    EXPECT_EQ(r.localMac, "N/A");
    EXPECT_EQ(r.nicMac, "All NICs");
    EXPECT_EQ(r.firmware, "N/A");
    EXPECT_EQ(r.description, "This call will call the init operation required.");
}

// Once the engines are up, only the server they talk to counts: its own
// run's no-interface reason, from its log; a start that refused meanwhile
// (a server already served) says nothing.
TEST_F(CZEMTestCasesTest, ADeviceServerWithoutInterfacesIsNamedOnTheConsole)
{
    using eFrom = sServerReason::eFrom;
    const std::string lacks = "Halvex lacks the raw-frame rights; as root, run: setcap cap_net_raw+ep /x/Halvex";
    const struct {
        const char* what;
        sServerReason noInterface;
        std::string line;   // the last line
    } kCases[] = {
        {"a server that opened an interface", {}, "****************"},
        {"one that opened none", {eFrom::Log, lacks, "/run/h/Halvex.log"},
         "Device Server could open no network interface: " + lacks + ". Its log: /run/h/Halvex.log"},
        {"controls in its words", {eFrom::Log, "no\x1b[2J interface\r\xc2\x9b", "/run/\x07h/Halvex.log"},
         "Device Server could open no network interface: no\\x1b[2J interface\\x0d\\u009b. Its log: "
         "/run/\\x07h/Halvex.log"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Forget();
        os.startReason = {eFrom::StandardError, "Halvex refuses to serve: /x/Halvex is not yours", {}};
        os.noInterfaceReason = c.noInterface;
        EXPECT_EQ(suite.StartDeviceServer(), 0);
        EXPECT_EQ(Lines().back(), c.line);
        EXPECT_EQ(out.str().find("refuses"), std::string::npos);
    }
}

// After the last failed start, what that start alone told: the line its
// program wrote on its standard error, that there was no program, or
// nothing; never the server's log.
TEST_F(CZEMTestCasesTest, EnginesNeverUpRecordOneFailure)
{
    using eFrom = sServerReason::eFrom;
    const std::string refused = "Halvex refuses to serve: /x/Halvex holds the raw-frame rights, which serve only its "
                                "owner (root) and the members of its group (root), and bob is neither; as root, run: "
                                "chown bob:root /x/Halvex";
    const struct {
        const char* what;
        sServerReason start;
        std::string line;   // the last line
    } kCases[] = {
        {"a refusal on its standard error", {eFrom::StandardError, refused, {}},
         "Device Server could not be started: " + refused + ". From Halvex's standard error."},
        {"no program", {eFrom::Client, "there is no Halvex at /x/Halvex", {}},
         "Device Server could not be started: there is no Halvex at /x/Halvex."},
        {"a start that gave way", {}, "****************"},
        {"controls in its words", {eFrom::StandardError, "Halvex: \x1b]0;owned\x07\x7f", {}},
         "Device Server could not be started: Halvex: \\x1b]0;owned\\x07\\x7f. From Halvex's standard error."},
    };
    facade.initialize = [] { return 30; };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Forget();
        os.serverStarts = 0;
        os.startReason = c.start;
        os.noInterfaceReason = {eFrom::Log, "an older run's words", "/run/h/Halvex.log"};
        EXPECT_EQ(suite.StartDeviceServer(), 1);
        EXPECT_EQ(os.serverStarts, 4);
        EXPECT_EQ(CountLines("Tests Case: Initialize All Engines"), 4u);
        EXPECT_EQ(CountLines("Status: Failed with Error code: 30 "), 1u);
        ASSERT_EQ(NewResults(), 1u);
        EXPECT_EQ(suite.Results().back().status, 1);
        EXPECT_EQ(Lines().back(), c.line);
        EXPECT_EQ(out.str().find("older"), std::string::npos);
    }
}

TEST_F(CZEMTestCasesTest, NoInterfaceThenListenAndPollOnAnEmptyList)
{
    facade.nics.clear();
    suite.TestGetNICList();
    suite.TestListenOnNICs();
    EXPECT_EQ(suite.TestPollForLocalDevice(), 0);
    ASSERT_EQ(suite.Results().size(), 3u);
    EXPECT_EQ(suite.Results()[0].statusText, "Failed with Error code: -1");
    EXPECT_EQ(suite.Results()[1].statusText, "Success");
    EXPECT_EQ(suite.Results()[2].statusText, "Success");
    EXPECT_EQ(facade.listenedOn, std::vector<std::vector<_MacAddress>>{{}});
    EXPECT_EQ(facade.polledOn, std::vector<std::vector<_MacAddress>>{{}});

    facade.nics = {Nic(0x10), Nic(0x11)};
    facade.pollResult = 27;
    suite.TestGetNICList();
    EXPECT_EQ(suite.TestPollForLocalDevice(), 27);
    EXPECT_EQ(suite.Results()[3].statusText, "Success - Found 2 NIC(s)");
    EXPECT_EQ(suite.Results()[4].statusText, "Failed with Error code: 27");
    EXPECT_EQ(facade.polledOn.back(), (std::vector<_MacAddress>{Nic(0x10).nicMac, Nic(0x11).nicMac}));
}

TEST_F(CZEMTestCasesTest, AccessPointPollStartsTheTimerWhateverItGives)
{
    facade.apPollResult = 1;
    EXPECT_EQ(suite.TestPollForAPDevice(), 1);
    EXPECT_EQ(facade.apInterval, 2000);
    EXPECT_EQ(facade.calls, (std::vector<std::string>{"APPoll", "Timer"}));
    EXPECT_EQ(suite.Results()[0].statusText, "Failed with Error code: 1");
}

TEST_F(CZEMTestCasesTest, LocalListEmptyFiveTimes)
{
    const struct { int code; std::string text; } kCases[] = {
        {0, "Failed with Error code: 0"},
        {27, "Failed with Error code: 27"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        facade.localLists = {{c.code, {}}};
        Forget();
        EXPECT_EQ(suite.TestLocalDeviceList(), c.code);
        EXPECT_EQ(facade.Count("LocalList"), 5u);
        EXPECT_EQ(os.sleeps, std::vector<uint32_t>(5, 2000));
        const auto lines = Lines();
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(CountLines("No local devices found. Waiting for 2000ms...Retrying " + std::to_string(i) +
                                 " of 5..."),
                      1u);
        }
        const CResultProcessor& r = suite.Results().back();
        EXPECT_EQ(r.statusText, c.text);
        EXPECT_EQ(r.tableKind, eResultTable::LocalDevices);
    }

    // Found on the third read.
    facade.localLists = {{0, {}}, {0, {}}, {0, {Device(1, kEttrin, "A"), Device(2, kEttrin, "B")}}};
    Forget();
    EXPECT_EQ(suite.TestLocalDeviceList(), 0);
    EXPECT_EQ(os.sleeps, std::vector<uint32_t>(2, 2000));
    EXPECT_EQ(suite.Results().back().statusText, "Success - Found 2 local device(s)");
}

TEST_F(CZEMTestCasesTest, RestartWaitNeverBack)
{
    FindDevice();
    facade.localLists = {{0, {Device(9, kEttrin, "another device")}}};
    EXPECT_EQ(suite.WaitForDeviceRestart(suite.LocalDevices()[0].deviceMac), 1);
    EXPECT_EQ(os.sleeps, RestartSleeps(16));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "Waiting for device to restart...");
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(lines[i], "Checking device has restarted. Trying " + std::to_string(i) + "...");
    }
    EXPECT_EQ(facade.Count("Clear"), 16u);
    EXPECT_EQ(facade.Count("Poll"), 16u);
}

TEST_F(CZEMTestCasesTest, RestartWaitBackAtThePassThree)
{
    FindDevice();
    facade.localLists = {{0, {}}, {25, {}}, {0, {suite.LocalDevices()[0]}}};
    EXPECT_EQ(suite.WaitForDeviceRestart(suite.LocalDevices()[0].deviceMac), 0);
    EXPECT_EQ(os.sleeps, RestartSleeps(3));
    EXPECT_EQ(Lines().size(), 4u);
    EXPECT_EQ(CountLines("Checking device has restarted. Trying 3..."), 1u);
    EXPECT_EQ(facade.polledOn.back(), std::vector<_MacAddress>{Nic(0x10).nicMac});
}

// Each per-device case: the code it got, what it records, and whether it waited.
TEST_F(CZEMTestCasesTest, PerDeviceResultsByCode)
{
    using Setup = std::function<void(FakeLogicFacade&, FakeOSCalls&)>;
    using Run = std::function<int(CZEMTestCases&)>;
    const Run multicast = [](CZEMTestCases& s) { return s.TestSetMulticastAddress(0); };
    const Run shortName = [](CZEMTestCases& s) { return s.TestSetInvalidLocalNMK(0, true); };
    const Run longName = [](CZEMTestCases& s) { return s.TestSetInvalidLocalNMK(0, false); };
    const Run upgrade = [](CZEMTestCases& s) { return s.TestUpgradeFirmware(0); };
    const Run invalidFw = [](CZEMTestCases& s) { return s.TestUpgradeInvalidFW(0); };
    const Run invalidPib = [](CZEMTestCases& s) { return s.TestUpgradeInvalidPIB(0); };
    const Setup ini = [](FakeLogicFacade&, FakeOSCalls& o) {
        o.settings[{"Firmware", "Ettrin"}] = "/images/e.nvm";
        o.settings[{"PIB", "Ettrin"}] = "/images/e.pib";
    };
    const Setup none = [](FakeLogicFacade&, FakeOSCalls&) {};
    const struct {
        const char* name;
        int32_t chip;
        Setup setup;
        Run run;
        bool recorded;
        int status;
        std::string text;
        bool waited;
    } kCases[] = {
        {"multicast 0", kEttrin, [](auto& f, auto&) { f.multicastResult = 0; }, multicast, true, 0, "Success.", true},
        {"multicast 26", kEttrin, [](auto& f, auto&) { f.multicastResult = 26; }, multicast, true, 0,
         "Success - PIB read is successful but the device does not support this feature.", false},
        {"multicast 29", kEttrin, [](auto& f, auto&) { f.multicastResult = 29; }, multicast, true, 0,
         "Success - PIB read is successful the multicast address is already set.", false},
        {"multicast 25", kEttrin, [](auto& f, auto&) { f.multicastResult = 25; }, multicast, true, 1,
         "Failed with Error code: 25", false},
        {"short name refused", kEttrin, none, shortName, true, 0, "Success.", false},
        {"long name refused", kEttrin, none, longName, true, 0, "Success.", false},
        {"short name taken", kEttrin, [](auto& f, auto&) { f.setLocalNMK = [](auto&) { return 0; }; }, shortName,
         true, 1, "Failed with Error code: 0", true},
        {"long name bad character", kEttrin, [](auto& f, auto&) { f.setLocalNMK = [](auto&) { return 12; }; },
         longName, true, 1, "Failed with Error code: 12", false},
        {"upgrade without key", CHIP_JOSTRA, ini, upgrade, false, 0, "", false},
        {"invalid FW without key", CHIP_JOSTRA, ini, invalidFw, true, 1, "Failed with Error code: -1", false},
        {"upgrade without ini", kEttrin, none, upgrade, true, 1, "Failed with Error code: -1", false},
        {"invalid PIB without ini", kEttrin, none, invalidPib, true, 0, "Success.", false},
        {"upgrade", kEttrin, ini, upgrade, true, 0, "Success.", true},
        {"invalid FW taken", kEttrin, [&](auto& f, auto& o) { ini(f, o); f.upgrade = [](auto&, auto&) { return 0; }; },
         invalidFw, true, 1, "Failed with Error code: 0", true},
        {"factory defaults", kEttrin, none, [](auto& s) { return s.TestFactoryDefaults(0); }, true, 0, "Success.",
         true},
        {"reset without answer", kEttrin, [](auto& f, auto&) { f.resetResult = 25; },
         [](auto& s) { return s.TestResetDevice(0); }, true, 1, "Failed with Error code: 25", false},
        {"TOS", kEttrin, none, [](auto& s) { return s.TestSetTOS(0); }, true, 0, "Success.", false},
        {"VLAN refused", kEttrin, [](auto& f, auto&) { f.propertyResult = 25; },
         [](auto& s) { return s.TestSetVLAN(0); }, true, 1, "Failed with Error code: 25", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeLogicFacade fresh;
        FakeOSCalls freshOs;
        std::ostringstream freshOut;
        CZEMTestCases s(fresh, freshOs, freshOut);
        fresh.localLists = {{0, {Device(1, c.chip, "FW-1")}}};
        s.TestGetNICList();
        s.TestLocalDeviceList();
        const size_t before = s.Results().size();
        c.setup(fresh, freshOs);
        c.run(s);
        ASSERT_EQ(s.Results().size(), before + (c.recorded ? 1 : 0));
        const bool waited = freshOut.str().find("Waiting for device to restart...") != std::string::npos;
        EXPECT_EQ(waited, c.waited);
        if (!c.recorded) {
            EXPECT_EQ(freshOut.str().find("Status: ", freshOut.str().find("Tests Case: Upgrade Firmware")),
                      std::string::npos);
            EXPECT_EQ(fresh.Count("Upgrade"), 0u);
            continue;
        }
        const CResultProcessor& r = s.Results().back();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.statusText, c.text);
        EXPECT_EQ(r.localMac, "00:B0:52:00:00:01");
        EXPECT_EQ(r.nicMac, "02:B0:52:00:00:10");
        EXPECT_EQ(r.firmware, "FW-1");
        EXPECT_NE(freshOut.str().find("Status: " + c.text + " \r\n****************\r\n"), std::string::npos);
    }
}

TEST_F(CZEMTestCasesTest, UpgradePathsFromTheSettingsFile)
{
    FindDevice();
    os.settings[{"Firmware", "Ettrin"}] = "/images/e.nvm";
    os.settings[{"PIB", "Ettrin"}] = "/images/e.pib";
    suite.TestUpgradeFirmware(0);
    suite.TestUpgradeInvalidFW(0);
    suite.TestUpgradeInvalidPIB(0);
    suite.TestUpgradeInvalidPIBAndFW(0);
    EXPECT_EQ(facade.upgrades, (std::vector<std::pair<std::string, std::string>>{
                                   {"/images/e.nvm", "/images/e.pib"},
                                   {"/images/e.nvmDummy", "/images/e.pib"},
                                   {"/images/e.nvm", "/images/e.pibDummy"},
                                   {"/images/e.nvmDummy", "/images/e.pibDummy"},
                               }));
}

TEST_F(CZEMTestCasesTest, FailedKeyReadWritesNoKey)
{
    FindDevice();
    facade.getNetworkName = [](std::span<uint8_t, 16> k) {
        std::fill(k.begin(), k.end(), uint8_t{0xEE}); // garbage left by a failed read
        return 25;
    };
    EXPECT_EQ(suite.TestGetLocalNMK(0), 25);
    EXPECT_EQ(suite.TestSetLocalNMK(0), -1);
    EXPECT_EQ(facade.Count("SetNMK"), 0u);
    EXPECT_TRUE(os.sleeps.empty()); // no wait
    EXPECT_EQ(suite.Results().back().statusText, "Failed with Error code: -1");
    EXPECT_EQ(suite.Results().back().status, 1);
}

TEST_F(CZEMTestCasesTest, KeyReadIsWrittenBackToTheSameDeviceOnly)
{
    facade.localLists = {{0, {Device(1, kEttrin, "A"), Device(2, kEttrin, "B")}}};
    suite.TestGetNICList();
    suite.TestLocalDeviceList();
    int reads = 0;
    facade.getNetworkName = [&](std::span<uint8_t, 16> k) {
        std::fill(k.begin(), k.end(), uint8_t{0x11});
        return ++reads == 1 ? 0 : 10;
    };
    ASSERT_EQ(suite.TestGetLocalNMK(0), 0);
    EXPECT_EQ(suite.TestSetLocalNMK(0), 0);
    ASSERT_EQ(facade.keysSet.size(), 1u);
    EXPECT_EQ(facade.keysSet[0], (std::array<uint8_t, 16>{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                           0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    // The second device's read fails: its write never gets the first device's key.
    EXPECT_EQ(suite.TestGetLocalNMK(1), 10);
    EXPECT_EQ(suite.TestSetLocalNMK(1), -1);
    // Nor does a device whose own read was never made.
    EXPECT_EQ(suite.TestSetLocalNMK(0), -1);
    EXPECT_EQ(facade.keysSet.size(), 1u);
    EXPECT_EQ(out.str().find("11111111"), std::string::npos);
}

TEST_F(CZEMTestCasesTest, RemoteListCountsTheStationsItGot)
{
    FindDevice();
    facade.remoteList = [](sNetworkInfo& info) {
        EXPECT_TRUE(info.stations.empty()); // emptied before the call
        info.stations.resize(2);
        return 0;
    };
    suite.TestRemoteDeviceList(0);
    const CResultProcessor& r = suite.Results().back();
    EXPECT_EQ(r.statusText, "Success - Found 2 remote device(s)");
    EXPECT_EQ(r.tableKind, eResultTable::RemoteDevices);
    EXPECT_EQ(r.description, "This call retrieves the remote device list of Local Device: 00:B0:52:00:00:01 "
                             "connected to NIC: 02:B0:52:00:00:10");
    // A failed call reports no stale stations; the key cases empty the list too.
    facade.remoteList = [](sNetworkInfo&) { return 25; };
    suite.TestRemoteDeviceList(0);
    EXPECT_TRUE(suite.Network().stations.empty());
    EXPECT_EQ(suite.Results().back().statusText, "Failed with Error code: 25");
}

TEST_F(CZEMTestCasesTest, PropertyRecordsAndMulticastGroups)
{
    FindDevice();
    suite.TestSetTOS(0);
    suite.TestSetVLAN(0);
    suite.TestSetMulticastAddress(0);
    ASSERT_EQ(facade.properties.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const sDeviceProperty& p = facade.properties[i];
        EXPECT_EQ(p.reserved, 0u);
        EXPECT_EQ(p.option, 3u);
        EXPECT_EQ(p.value, 0u);
        EXPECT_EQ(p.kind, 103u);
        EXPECT_EQ(p.payloadLength, 10u);
        const std::vector<uint8_t> payload(p.payload, p.payload + kPropertyPayloadMax);
        std::vector<uint8_t> want{i == 0 ? uint8_t{2} : uint8_t{1}, 0, 1, 0, 0, 1, 2, 2, 3, 3};
        want.resize(kPropertyPayloadMax, 0);
        EXPECT_EQ(payload, want);
    }
    EXPECT_EQ(facade.multicastSets, (std::vector<std::vector<PibAddress>>{
                                        {{239, 255, 255, 250}, {224, 0, 0, 251}, {224, 0, 0, 252}}}));
    // The two property writes paused; the multicast waited for the restart.
    std::vector<uint32_t> want{2000, 2000};
    const auto restart = RestartSleeps(1);
    want.insert(want.end(), restart.begin(), restart.end());
    EXPECT_EQ(os.sleeps, want);
    for (const sDeviceSelection& s : facade.selections) {
        EXPECT_EQ(s.deviceMac, MacOf(1));
        EXPECT_EQ(s.nicMac, MacOf(0x10, 0x02));
        EXPECT_EQ(s.deviceId, kEttrin);
        EXPECT_TRUE(s.tagStations);
        EXPECT_TRUE(s.remoteMac.IsZero());
    }
}

TEST_F(CZEMTestCasesTest, NegativeNamesAreOneAndNineHundredEightyFiveCharacters)
{
    FindDevice();
    suite.TestSetInvalidLocalNMK(0, true);
    suite.TestSetInvalidLocalNMK(0, false);
    ASSERT_EQ(facade.namesSet.size(), 2u);
    EXPECT_EQ(facade.namesSet[0].size(), 1u);
    const std::string& longName = facade.namesSet[1];
    EXPECT_EQ(longName.size(), 985u);
    EXPECT_EQ(std::count(longName.begin(), longName.end(), ' '), 1);
    EXPECT_TRUE(std::all_of(longName.begin(), longName.end(),
                            [](char c) { return c == ' ' || std::islower(c) || std::isdigit(c); }));
    EXPECT_EQ(suite.Results()[suite.Results().size() - 2].title, "[Negative Test]Set short Local NMK");
    EXPECT_EQ(suite.Results().back().title, "[Negative Test]Set long Local NMK");
}

TEST(GetDeviceTypeKeyTest, KeysOfTheSettingsFile)
{
    const struct { int32_t chip; const char* key; } kCases[] = {
        {CHIP_OSKEL, "Oskel"},   {CHIP_KELMO, "Oskel"},   {CHIP_PAVRIN, "Oskel"},   {CHIP_BRIVO, "Brivo"},
        {CHIP_BRIVO_ID, "Brivo"}, {CHIP_HULMAR, "Hulmar"}, {CHIP_RULLAN, "Gorsk"},   {CHIP_GORSK, "Gorsk"},
        {CHIP_FANWE, "Fanwe"},   {CHIP_CALDRA, "Caldra"}, {CHIP_TOVASK, "Ettrin"},  {CHIP_ETTRIN, "Ettrin"},
        {CHIP_LURRA, "Denmor"},  {CHIP_DENMOR, "Denmor"}, {CHIP_DEFAULT, ""},       {CHIP_JOSTRA, ""},
        {CHIP_IVLEN, ""},        {CHIP_SEBRIN, ""},       {CHIP_MIVEK, ""},         {CHIP_NOSTI, ""},
        {0x2C9700, ""},          {0, ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GetDeviceTypeKey(c.chip), c.key) << std::hex << c.chip;
    }
}

// A whole run over two devices: the order of the cases, the pacing and the report.
TEST_F(CZEMTestCasesTest, WholeRunOverTwoDevices)
{
    TempFolder folder("quillon-run");
    ASSERT_TRUE(folder.Ok());
    os.moduleDirectory = folder.Path();
    os.settings[{"Firmware", "Ettrin"}] = "/images/e.nvm";
    os.settings[{"PIB", "Ettrin"}] = "/images/e.pib";
    const std::vector<sDeviceInfo> devices{Device(1, kEttrin, "E-1"), Device(2, CHIP_JOSTRA, "J-2")};
    facade.localLists = {{0, devices}};
    EXPECT_EQ(RunQuillon(facade, os, out), 0);
    EXPECT_TRUE(facade.shutDown);

    std::vector<std::string> headers;
    for (const std::string& line : Lines()) {
        if (line.starts_with("Tests Case: ")) headers.push_back(line.substr(12));
    }
    const std::vector<std::string> perDevice{
        "Remote Device List", "Get Local NMK", "Set Local NMK", "Reset Device to factory defaults.",
        "Upgrade Firmware", "Set Multicast Address", "Reset Device", "Set TOS", "Set VLAN",
        "[Negative Test]Set short Local NMK", "[Negative Test]Set long Local NMK",
        "[Negative Test]Upgrade Firmware with invalid FW", "[Negative Test]Upgrade Firmware with invalid PIB",
        "[Negative Test]Upgrade Firmware with invalid PIB & FW"};
    std::vector<std::string> want{"Initialize All Engines", "Get NIC list", "Listen On NICs",
                                  "Poll for Local Device", "Poll for AP Device", "Local Device List"};
    want.insert(want.end(), perDevice.begin(), perDevice.end());
    want.insert(want.end(), perDevice.begin(), perDevice.end());
    EXPECT_EQ(headers, want);
    // The Jostra device has no upgrade key: 13 results, three negative upgrades red.
    const auto lines = Lines();
    EXPECT_EQ(lines.front(), "Initializing Test Cases...");
    EXPECT_EQ(lines[1], "Starting Tests Cases at 02-03-2014 (mm-dd-yyyy)  17:00:00.000");
    EXPECT_EQ(lines[lines.size() - 2], "Preparing Report...");
    EXPECT_EQ(lines.back(), "Report ready.");
    EXPECT_EQ(CountLines("Status: Failed with Error code: -1 "), 3u);

    // The pacing: start, launch, ready; then per device the key, factory
    // defaults (+2000), upgrade, multicast and reset waits and two property pauses.
    const auto restart = RestartSleeps(1);
    std::vector<uint32_t> pace{1000, 2000, 2000, 500};
    for (const sDeviceInfo& d : devices) {
        const int waits = d.deviceId == kEttrin ? 5 : 4;
        for (int w = 0; w < waits; ++w) {
            pace.insert(pace.end(), restart.begin(), restart.end());
            if (w == 1) pace.push_back(2000); // after factory defaults
        }
        pace.insert(pace.end(), {2000, 2000});
    }
    EXPECT_EQ(os.sleeps, pace);

    const auto page = ReadBytes(folder.Path() + "/ZEMAutomationResult.html");
    const std::string html(page.begin(), page.end());
    EXPECT_NE(html.find("Success = <font color=\"green\"><b>30</b></font>"), std::string::npos) << html;
    EXPECT_NE(html.find("Failure = <font color=\"red\"><b>3</b></font>"), std::string::npos);
}

TEST_F(CZEMTestCasesTest, ReportThatCannotBeWrittenIsSaid)
{
    os.moduleDirectory = "/nonexistent-quillon-folder";
    facade.localLists = {{0, {}}};
    suite.RunTests();
    const auto lines = Lines();
    EXPECT_EQ(lines.back(), "Report could not be written: /nonexistent-quillon-folder/ZEMAutomationResult.html");
    // No device: the six suite-level results, the last a failure with code 0.
    ASSERT_EQ(suite.Results().size(), 6u);
    EXPECT_EQ(suite.Results().back().statusText, "Failed with Error code: 0");
}
