#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Tools/ZEM/core/CoreFixture.h"
#include "Tools/ZEM/core/CUtilities.h"

namespace {

using namespace zemtest;

class CZEMDocTest : public CoreFixture
{
};

TEST_F(CZEMDocTest, PreferencesSetTheScanAndAccessPointSupport)
{
    // Without a preference file: every 2 s, automatic, no access-point threads.
    CZEMDoc& plain = MakeDoc(CZEMDoc::LoadOEMPrefs());
    EXPECT_EQ(plain.GetPLCPollInterval(), 2000);
    EXPECT_EQ(plain.GetAPPollInterval(), 2000);
    EXPECT_TRUE(plain.IsAutoScan());
    EXPECT_FALSE(plain.IsAPManagement());
    EXPECT_EQ(logic.Names(), std::vector<std::string>{"RegisterStatusCallback"});

    const struct {
        int32_t scanInterval;
        int expected;
    } kIntervals[] = {{0, 1000}, {1, 1000}, {2, 2000}, {60, 60000}, {61, 60000}, {-5, 1000}};
    for (const auto& c : kIntervals) {
        SCOPED_TRACE(c.scanInterval);
        sOEMPrefs prefs = OEMDefaults();
        prefs.scanInterval = c.scanInterval;
        EXPECT_EQ(MakeDoc(prefs).GetPLCPollInterval(), c.expected);
    }

    // apManagement exactly 1 starts access-point support, in this order.
    sOEMPrefs prefs = OEMDefaults();
    prefs.apManagement = 2;
    MakeDoc(prefs);
    EXPECT_EQ(logic.Count("RegisterRawFrameCallback"), 0);
    prefs.apManagement = 1;
    const std::string cmdLog = DataFolder() + "/APConfigCmdLog.log";
    std::ofstream(cmdLog) << "old commands";
    MakeDoc(prefs);
    const auto calls = logic.Calls();
    std::vector<std::string> tail;
    for (size_t i = calls.size() - 7; i < calls.size(); ++i) {
        tail.push_back(calls[i].name + (calls[i].detail.empty() ? "" : "(" + calls[i].detail + ")"));
    }
    EXPECT_EQ(tail, (std::vector<std::string>{"RegisterStatusCallback", "RegisterRawFrameCallback",
                                              "RegisterAPRxCallback", "SetAPIdentity(ORV ZEM v7.3)",
                                              "SetAPCommandLogFile(" + cmdLog + ")",
                                              "StartPollingForAPLocalDevices(2000)", "StartTimerThread"}));
    EXPECT_EQ(ReadAll(cmdLog), "");  // emptied at each start
    struct stat st {};
    ASSERT_EQ(stat(cmdLog.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(CZEMDoc::APIdentityFrom("Version: v7.3, Build 0009"), "ORV ZEM v7.3");
    EXPECT_EQ(CZEMDoc::APIdentityFrom("7.3"), "ORV ZEM");
}

TEST_F(CZEMDocTest, StatusCallbackByType)
{
    MakeDoc();
    logic.SendStatus(0, "Setting network name...");
    logic.SendStatus(1, "one");
    logic.SendStatus(2, "two");
    logic.SendStatus(3, "Device server closed");
    logic.SendStatus(7, "ignored");
    EXPECT_EQ(bridge.Events(), (std::vector<std::string>{"status:Setting network name...", "relaunch"}));
    EXPECT_EQ(doc->GetStatusText(), "Setting network name...");
    EXPECT_TRUE(LogHas("\tLog:- Setting network name...\r\n"));
    EXPECT_TRUE(LogHas("\tTrace:- one\r\n"));
    EXPECT_TRUE(LogHas("\tDebug:- two\r\n"));
    EXPECT_TRUE(LogHas("\tLog:- Device server closed\r\n"));
    EXPECT_FALSE(LogHas("ignored"));

    doc.reset();  // a late line from a device-logic thread finds no document
    logic.SendStatus(0, "late");
    EXPECT_EQ(bridge.Count("status:late"), 0);
}

TEST_F(CZEMDocTest, ScanReads)
{
    CZEMDoc& d = MakeDoc();
    // Not ready: refused before any device call.
    app.SetDeviceServerReady(false);
    EXPECT_EQ(d.SinglePoll(), -1);
    EXPECT_EQ(logic.Count("GetNICList"), 0);
    EXPECT_TRUE(LogHas("\tTrace:- Wait for Init Thread to complete failed...\r\n"));
    app.SetDeviceServerReady(true);
    sNICInfo nic;
    nic.nicMac = LocalDevice(1, 3, 7).nicMac;
    logic.nics = {nic};
    logic.results["SinglePoll"] = 0x1A;
    EXPECT_EQ(d.SinglePoll(), 0x1A);
    EXPECT_EQ(logic.Calls().back().detail, "00:1B:21:0A:00:07;");
    EXPECT_TRUE(LogHas("\tTrace:- SinglePoll returned 1a\r\n"));
    EXPECT_EQ(d.CopyNICList().size(), 1u);

    // Up to four reads while the list is empty.
    logic.localReads = {{}, {}, {LocalDevice(1, 3), LocalDevice(2, 0x2E350F)}};
    EXPECT_EQ(d.GetLocalDeviceList(), 0);
    EXPECT_EQ(logic.Count("GetLocalDeviceList"), 3);
    logic.localReads = {{}};
    EXPECT_EQ(d.GetLocalDeviceList(), 0);
    EXPECT_EQ(logic.Count("GetLocalDeviceList"), 3 + 4);
    EXPECT_TRUE(d.CopyLocalDeviceList().empty());

    // No selection: -1 without a device request; reading a list that holds
    // devices selects the first one.
    d.SetSelectedLocalMac("");
    EXPECT_EQ(d.GetNetworkworkName(), -1);
    EXPECT_TRUE(LogHas("--- Selected MAC Address is empty. return FALSE ---"));
    logic.localReads = {{LocalDevice(1, 3), LocalDevice(2, 0x2E350F)}};
    d.GetLocalDeviceList();
    EXPECT_EQ(d.GetSelectedLocalMac(), "00:B0:52:00:01:01");
    EXPECT_EQ(d.CopyLocalDeviceList().size(), 2u);
    EXPECT_EQ(d.GetSelectedLocalDeviceType(), 3);

    // The default key names the network; any other key is unknown.
    logic.isDefault = 1;
    EXPECT_EQ(d.GetNetworkworkName(), 0);
    EXPECT_EQ(d.GetNetworkName(), "HomePlugAV");
    logic.isDefault = 0;
    logic.results["GetNetworkName"] = 25;
    EXPECT_EQ(d.GetNetworkworkName(), 25);
    EXPECT_EQ(d.GetNetworkName(), "UnknownNetworkname");
    d.SetSelectedLocalMac("00:B0:52:00:09:09");
    EXPECT_EQ(d.GetNetworkworkName(), -1);
    EXPECT_TRUE(LogHas("Could not find the selected local device."));
}

TEST_F(CZEMDocTest, RemoteListFeedsTheHistoryOnlyWithANetworkName)
{
    CZEMDoc& d = DocWithDevices({LocalDevice(1, 3)});
    logic.network.stations = {Station(1), Station(2)};
    // No network name yet: the list is stored, the history untouched.
    EXPECT_EQ(d.GetRemoteDeviceList(), 0);
    EXPECT_EQ(d.CopyRemoteDeviceList().stations.size(), 2u);
    EXPECT_TRUE(history->GetHistoryMap().empty());

    ASSERT_EQ(d.GetNetworkworkName(), 0);
    EXPECT_EQ(d.GetRemoteDeviceList(), 0);
    const auto map = history->GetHistoryMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("00:B0:52:00:02:01").networkName, u"HomePlugAV");

    // A failing read stores what it gave (here nothing).
    logic.results["GetRemoteDeviceList"] = 25;
    logic.network.stations.clear();
    EXPECT_EQ(d.GetRemoteDeviceList(), 25);
    EXPECT_TRUE(d.CopyRemoteDeviceList().stations.empty());
}

TEST_F(CZEMDocTest, TextsForThePages)
{
    sOEMPrefs prefs = OEMDefaults();
    SetOEMText(prefs.vendorName, u"Brand Vendor");
    CZEMDoc& d = MakeDoc(prefs);
    sDeviceInfo other = LocalDevice(2, 0x2E350F);
    other.deviceMac = MacOf(0, 0);
    other.deviceMac.addr[0] = 0x00, other.deviceMac.addr[1] = 0x11;
    logic.localReads = {{LocalDevice(1, 3), other, LocalDevice(3, 99, 2)}};
    d.GetLocalDeviceList();
    logic.network.stations = {Station(1)};
    d.SetSelectedLocalMac("00:B0:52:00:01:01");
    d.GetRemoteDeviceList();
    EXPECT_EQ(d.GetLocalDeviceSummary("00:1B:21:0A:00:01"),
              "Found 2 local device(s) and 1 remote device(s).\r\n"
              "Local device Type: Oskel \r\nLocal device MAC: 00:B0:52:00:01:01 \r\nFirmware: FW-1 \r\n"
              "Vendor: Brand Vendor \r\n"
              "Local device Type: Ettrin \r\nLocal device MAC: 00:11:52:00:00:00 \r\nFirmware: FW-2 \r\n");
    EXPECT_EQ(d.GetLocalDeviceSummary("00:1B:21:0A:00:09"), "No devices connected.\r\n\r\n");
    EXPECT_EQ(CZEMDoc::GetChipName(99), "Unknown Device");
    EXPECT_EQ(CZEMDoc::GetChipName(-1), "Unknown Device");
    EXPECT_EQ(CZEMDoc::GetChipName(0x2C97FC), "Caldra");
    EXPECT_EQ(d.GetDefaultNetworkName(), "HomePlugAV");
    d.SetSelectedLocalMac("");
    EXPECT_EQ(d.GetDefaultNetworkName(), "");
    EXPECT_TRUE(LogHas("\tTrace:- GetDefaultNetworkName - no local device found\r\n"));
}

TEST_F(CZEMDocTest, SyncDeviceHistoryFillsNamesAndPlaceholders)
{
    CZEMDoc& d = MakeDoc();
    history->SetDeviceName("00:B0:52:00:02:02", "device 1");  // taken, in another case
    history->SetPassword("00:B0:52:00:02:02", "ABCD-EFGH-IJKL-MNOP");
    sNetworkInfo network;
    network.stations = {Station(1, 150, 98), Station(2), Station(3)};
    d.SyncDeviceHistory(network);
    const auto map = history->GetHistoryMap();
    EXPECT_EQ(map.at("00:B0:52:00:02:01").deviceName, u"Device 2");
    EXPECT_EQ(map.at("00:B0:52:00:02:01").password, u"--No Password Entered--");
    EXPECT_EQ(map.at("00:B0:52:00:02:01").txRate, u"150");
    EXPECT_EQ(map.at("00:B0:52:00:02:01").rxRate, u"98");
    EXPECT_EQ(map.at("00:B0:52:00:02:01").firmware, u"ST-1");
    EXPECT_EQ(map.at("00:B0:52:00:02:01").vendor, u"");  // the OEM's OUI: its (empty) vendor name
    EXPECT_EQ(map.at("00:B0:52:00:02:02").deviceName, u"device 1");
    EXPECT_EQ(map.at("00:B0:52:00:02:02").password, u"ABCD-EFGH-IJKL-MNOP");
    EXPECT_EQ(map.at("00:B0:52:00:02:03").deviceName, u"Device 3");
    EXPECT_EQ(d.MakeUniqueDeviceName(), "Device 4");
}

TEST_F(CZEMDocTest, OperationsLogWithoutSecrets)
{
    CZEMDoc& d = DocWithDevices({LocalDevice(1, 3)});
    logic.results["SetLocalNMK"] = 14;
    EXPECT_EQ(d.SetLocalNMK("MySecretNet"), 14);
    logic.results.clear();
    logic.addedMac = MacOf(0x02, 0x44);
    EXPECT_EQ(d.AddDevice("QWER-TYUI-OPAS-DFGH", "Garage"), 0);
    EXPECT_EQ(d.EnterPassword("00:B0:52:00:02:45", "ZXCV-BNMA-SDFG-HJKL"), 0);
    logic.network.stations = {Station(0x44)};
    d.GetRemoteDeviceList();
    EXPECT_EQ(d.SetLocalAndRemoteNMK("OtherSecretNet"), 0);

    const std::string text = LogText();
    for (const char* secret : {"MySecretNet", "OtherSecretNet", "QWER-TYUI", "ZXCV-BNMA"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_TRUE(LogHas("\tTrace:- --- In - SetLocalNMK ---\r\n"));
    EXPECT_TRUE(LogHas("\tDebug:- User NW Key= ****\r\n"));
    EXPECT_TRUE(LogHas("\tDebug:- SetLocalNMK returned = 14\r\n"));
    EXPECT_TRUE(LogHas("\tDebug:- DAK = **** DevName = Garage AddDeviceUsingDAK returned= 0\r\n"));
    EXPECT_TRUE(LogHas("\tDebug:- DAK = ****  SetDevicePasword returned= 0\r\n"));
    EXPECT_TRUE(LogHas("\tDebug:- DAK = **** MAC = 00:B0:52:00:02:44 SetDevicePasword returned= 0\r\n"));

    // What the user entered went to the device logic and the history.
    std::string stored;
    ASSERT_TRUE(history->GetPassword("00:B0:52:00:02:44", stored));
    EXPECT_EQ(stored, "QWER-TYUI-OPAS-DFGH");
    ASSERT_TRUE(history->GetDeviceName("00:B0:52:00:02:44", stored));
    EXPECT_EQ(stored, "Garage");
    ASSERT_TRUE(history->GetPassword("00:B0:52:00:02:45", stored));
    EXPECT_EQ(stored, "ZXCV-BNMA-SDFG-HJKL");
    // Saved: a fresh history over the file has them.
    CDeviceHistory reread(history->FilePath(), log);
    EXPECT_TRUE(reread.GetPassword("00:B0:52:00:02:45", stored));
}

TEST_F(CZEMDocTest, FailedAddOrPasswordWritesNoHistory)
{
    CZEMDoc& d = DocWithDevices({LocalDevice(1, 3)});
    logic.results["AddDeviceUsingDAK"] = 11;
    logic.addedMac = MacOf(0x02, 0x44);
    EXPECT_EQ(d.AddDevice("", "Garage"), 11);  // the empty password still goes to the device logic
    EXPECT_EQ(logic.Calls().back().detail, "");
    logic.results["SetDevicePasword"] = 10;
    EXPECT_EQ(d.EnterPassword("00:B0:52:00:02:45", "ZXCV-BNMA-SDFG-HJKL"), 10);
    EXPECT_EQ(d.EnterPassword("", "x"), -1);
    EXPECT_TRUE(LogHas("\tLog:- Empty Remote MAC return -1\r\n"));
    EXPECT_TRUE(history->GetHistoryMap().empty());
}

TEST_F(CZEMDocTest, SetAllDevicesSkipsAndRekeysStationsBeforeTheLocalDevice)
{
    CZEMDoc& d = DocWithDevices({LocalDevice(1, 3)});
    logic.network.stations = {Station(1), Station(2), Station(3), Station(4), Station(5)};
    d.GetRemoteDeviceList();
    history->SetPassword("00:B0:52:00:02:01", "AAAA-BBBB-CCCC-DDDD");
    history->SetPassword("00:B0:52:00:02:02", "--No Password Entered--");  // has blanks: skipped
    history->SetPassword("00:B0:52:00:02:03", "");                         // empty: skipped
    history->SetPassword("00:B0:52:00:02:05", "EEEE-FFFF-GGGG-HHHH");      // 04 has no record
    const struct {
        const char* name;
        int failingStation;  // 0: none
        bool box;
    } kCases[] = {{"skips only", 0, true}, {"a failed re-key counts as skipped", 5, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        bridge.Clear();
        const size_t before = logic.Calls().size();
        if (c.failingStation != 0) {
            logic.results["SetDevicePasword:" + MacOf(0x02, c.failingStation).ToString()] = 25;
        }
        EXPECT_EQ(d.SetLocalAndRemoteNMK("NewNetworkName"), 0);
        std::vector<std::string> order;
        const auto calls = logic.Calls();
        for (size_t i = before; i < calls.size(); ++i) {
            if (calls[i].name == "SetDevicePasword" || calls[i].name == "SetLocalNMK") {
                order.push_back(calls[i].name + " " + calls[i].detail);
            }
        }
        EXPECT_EQ(order, (std::vector<std::string>{"SetDevicePasword 00:B0:52:00:02:01 AAAA-BBBB-CCCC-DDDD",
                                                   "SetDevicePasword 00:B0:52:00:02:05 EEEE-FFFF-GGGG-HHHH",
                                                   "SetLocalNMK NewNetworkName"}));
        const auto boxes = bridge.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], (sMessageBox{"One or more devices could not be added to your network.",
                                         "Set Network Name", eBoxIcon::Warning, false}));
    }

    // Every station re-keyed: no box.
    logic.results.clear();
    logic.network.stations = {Station(1)};
    d.GetRemoteDeviceList();
    bridge.Clear();
    EXPECT_EQ(d.SetLocalAndRemoteNMK("NewNetworkName"), 0);
    EXPECT_TRUE(bridge.Boxes().empty());
    // A name the key derivation refuses: nothing sent.
    logic.nmkFromStringOk = false;
    EXPECT_EQ(d.SetLocalAndRemoteNMK("x"), -1);
    EXPECT_TRUE(LogHas("\tLog:- GetNMKFromString Failed\r\n"));
}

TEST_F(CZEMDocTest, DeviceRecordsOfThePriorityAndMulticastOperations)
{
    CZEMDoc& d = DocWithDevices({LocalDevice(1, 3)});
    const struct {
        const char* name;
        int (CZEMDoc::*op)();
        uint8_t first;
    } kCases[] = {{"VLAN", &CZEMDoc::SetVLANTags, 1}, {"TOS", &CZEMDoc::SetTOSBits, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((d.*c.op)(), 0);
        const sDeviceProperty& p = logic.lastProperty;
        EXPECT_EQ(p.reserved, 0u);
        EXPECT_EQ(p.option, 7u);
        EXPECT_EQ(p.value, 0u);
        EXPECT_EQ(p.kind, 103u);
        EXPECT_EQ(p.payloadLength, 10u);
        const std::vector<uint8_t> payload(p.payload, p.payload + 12);
        EXPECT_EQ(payload, (std::vector<uint8_t>{c.first, 0, 1, 0, 0, 1, 2, 2, 3, 3, 0, 0}));
    }
    EXPECT_EQ(d.SetMulticastAddress(), 0);
    EXPECT_EQ(logic.lastGroups, (std::vector<std::array<uint8_t, 4>>{{239, 255, 255, 250}, {224, 0, 0, 251}, {224, 0, 0, 252}}));
    EXPECT_EQ(logic.Calls().back().selection.deviceMac, MacOf(0x01, 1));
    EXPECT_EQ(logic.Calls().back().selection.nicMac, LocalDevice(1, 3).nicMac);
    EXPECT_EQ(logic.Calls().back().selection.deviceId, 3);
    EXPECT_EQ(bridge.Events().back(), "status:");  // every operation clears the status line

    logic.results["SetMulticastAddress"] = 29;
    EXPECT_EQ(d.SetMulticastAddress(), 29);
    EXPECT_TRUE(LogHas("\tLog:- Failed with return value = 29\r\n"));
    d.SetSelectedLocalMac("");
    EXPECT_EQ(d.ResetDevice(), -1);
    EXPECT_TRUE(LogHas("\tLog:- ResetDevice UpdateSelectedParam failed\r\n"));
    EXPECT_EQ(logic.Count("ResetDevice"), 0);
}

TEST_F(CZEMDocTest, NNIReadWithoutNNISettings)
{
    CZEMDoc& d = DocWithDevices({LocalDevice(1, 3)});
    logic.results["GetNNIConfig"] = -3;
    EXPECT_EQ(d.GetNNIConfig(), -3);
    EXPECT_EQ(d.GetNNIEnabled(), 0);
    EXPECT_EQ(d.GetSIRText(), "0");
    logic.results.clear();
    logic.nniEnable = 1;
    logic.nniSir = 17;
    EXPECT_EQ(d.GetNNIConfig(), 0);
    EXPECT_EQ(d.GetNNIEnabled(), 1);
    EXPECT_EQ(d.GetSIRText(), "17");
}

TEST_F(CZEMDocTest, AccessPointSettingsRead)
{
    CZEMDoc& d = MakeDoc();
    sDeviceInfoEx ap;
    ap.apMac = MacOf(0x03, 1);
    std::snprintf(ap.config.ssid, sizeof ap.config.ssid, "old");
    logic.aps = {ap};
    EXPECT_EQ(d.GetLocalAPDeviceList(), 0);
    d.SetSelectedAPMac(ap.apMac.ToString());
    std::snprintf(logic.apConfig.ssid, sizeof logic.apConfig.ssid, "Lounge");
    EXPECT_EQ(d.GetTelnetSocketDataFrmDevice(), 0);
    EXPECT_STREQ(d.CopyAPDeviceList()[0].config.ssid, "Lounge");
    // A failed read leaves the settings cleared.
    logic.apConfig.Clear();
    logic.results["GetTelnetSocketDataFrmDevice"] = 38;
    EXPECT_EQ(d.GetTelnetSocketDataFrmDevice(), 38);
    EXPECT_STREQ(d.CopyAPDeviceList()[0].config.ssid, "");
    EXPECT_EQ(d.SetAPConfigData({"Lounge", "secret phrase", "WPA2-PSK"}), 0);
    EXPECT_EQ(logic.lastSettings.passPhrase, "secret phrase");
    d.SetSelectedAPMac("00:00:00:00:00:00");
    EXPECT_EQ(d.SetAPConfigData({}), -1);
    EXPECT_TRUE(LogHas("\tLog:- SetAPConfigData UpdateSelectedParam failed\r\n"));
}

} // namespace
