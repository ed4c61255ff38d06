#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "Tools/ZEM/core/CUIThread.h"
#include "Tools/ZEM/core/CoreFixture.h"

namespace {

using namespace zemtest;

class CUIThreadTest : public CoreFixture
{
protected:
    // A document with one selected local device and one selected access
    // point, and the worker over it.
    void StartWorker()
    {
        DocWithDevices({LocalDevice(1, 3)});
        sDeviceInfoEx ap;
        ap.apMac = MacOf(0x03, 1);
        logic.aps = {ap};
        doc->GetLocalAPDeviceList();
        doc->SetSelectedAPMac(ap.apMac.ToString());
        worker = std::make_unique<CUIThread>(*doc, app, bridge, prompter, log);
        worker->Start();
    }
    void Run(UIRequest request)
    {
        worker->Post(std::move(request));
        worker->WaitUntilIdle();
    }
    // The device calls and bridge events of the steps that follow, in order.
    void WatchCalls()
    {
        logic.onCall = [this](const std::string& name) { bridge.Note("call:" + name); };
    }

    void TearDown() override
    {
        if (worker) {
            worker->Stop();
        }
    }

    std::unique_ptr<CUIThread> worker;
};

TEST_F(CUIThreadTest, EveryResultBox)
{
    StartWorker();
    constexpr auto I = eBoxIcon::Information;
    constexpr auto E = eBoxIcon::Error;
    const UIRequest setLocal = ui::SetLocalNetworkName{"NewNetwork"};
    const UIRequest setAll = ui::SetAllNetworkName{"NewNetwork"};
    const UIRequest upgrade = ui::UpgradeFirmware{"a.nvm", "a.pib"};
    const UIRequest password = ui::EnterPassword{"00:B0:52:00:02:01", "ABCD-EFGH-IJKL-MNOP"};
    const UIRequest add = ui::AddDevice{"Garage", "ABCD-EFGH-IJKL-MNOP"};
    const UIRequest nni = ui::SetNNIConfig{"1", "12"};
    const UIRequest save = ui::SaveAPConfig{"Lounge", "pass phrase", "WPA2-PSK"};
    const struct {
        UIRequest request;
        const char* call;  // the device call whose result is scripted
        int code;
        const char* text;  // nullptr: no box
        const char* caption;
        eBoxIcon icon;
        bool rescan;
    } kRows[] = {
        {setLocal, "SetLocalNMK", 0, "Successfully set local device network name. Please wait for the device to reboot.", "Success", I, true},
        {setLocal, "SetLocalNMK", 14, "Network name should have a minimum length of 4 and a maximum length of 24.", "Process Failed.", E, false},
        {setLocal, "SetLocalNMK", 12, "Invalid network name.", "Process Failed.", E, false},
        {setLocal, "SetLocalNMK", 25, "Failed to set local device network name.", "Process Failed.", E, false},
        {setAll, "SetLocalNMK", 0, "Successfully set local and remote device network name. Please wait for the device(s) to reboot.", "Set All Devices", I, true},
        {setAll, "SetLocalNMK", 14, "Network name should have a minimum length of 4 and a maximum length of 24.", "Set All Devices", E, false},
        {setAll, "SetLocalNMK", 12, "Invalid network name.", "Set All Devices", E, false},
        {setAll, "SetLocalNMK", 1, "Failed to set local device network name.", "Set All Devices", E, false},
        {upgrade, "UpgradeLocalDevice", 0, "Upgrade success. Please wait for the device to reboot.", "Success", I, false},
        {upgrade, "UpgradeLocalDevice", 19, "User operation cancelled.", "Cancelled.", I, false},
        {upgrade, "UpgradeLocalDevice", 49, "Invalid PIB checksum.", "Process Failed.", E, false},
        {upgrade, "UpgradeLocalDevice", 50, "Invalid Firmware NVM checksum.", "Process Failed.", E, false},
        {upgrade, "UpgradeLocalDevice", 52, "Uploaded Firmware/PIB does not match with selected Device.", "Process Failed.", E, false},
        {upgrade, "UpgradeLocalDevice", -1, "Could not upgrade firmware.", "Process Failed.", E, false},
        {password, "SetDevicePasword", 0, "Password verified.", "Enter Password", I, true},
        {password, "SetDevicePasword", 11, "Invalid password.", "Enter Password", E, false},
        {password, "SetDevicePasword", 10, "Could not verify or invalid password.", "Enter Password", E, false},
        {password, "SetDevicePasword", 25, "Could not verify or invalid password.", "Enter Password", E, false},
        {password, "SetDevicePasword", 1, "Error occurred while verifying password.", "Enter Password", E, false},
        {add, "AddDeviceUsingDAK", 0, "Device added.", "Add Device To Network", I, true},
        {add, "AddDeviceUsingDAK", 11, "No device with the given password found outside the network.", "Add Device To Network", E, false},
        {add, "AddDeviceUsingDAK", 10, "Could not add the device to the network.", "Add Device To Network", E, false},
        {add, "AddDeviceUsingDAK", 25, "Could not add the device to the network.", "Add Device To Network", E, false},
        {add, "AddDeviceUsingDAK", -1, "Error occurred while adding device to network.", "Add Device To Network", E, false},
        {ui::SetMulticast{}, "SetMulticastAddress", 0, "Multicast addresses set successfully. Please wait for the device to restart.", "Set Multicast Address", I, false},
        {ui::SetMulticast{}, "SetMulticastAddress", 26, "This device does not support this update multicast settings option.", "Set Multicast Address", I, false},
        {ui::SetMulticast{}, "SetMulticastAddress", 29, "Multicast addresses are already set in the device.", "Set Multicast Address", I, false},
        {ui::SetMulticast{}, "SetMulticastAddress", -10, "Error occurred while setting the multicast address.", "Set Multicast Address", E, false},
        {ui::ResetDevice{}, "ResetDevice", 0, "Device reset successful.", "Reset Device", I, false},
        {ui::ResetDevice{}, "ResetDevice", 25, "Device reset failed.", "Reset Device", E, false},
        {ui::FactoryDefaults{}, "FactoryDefaults", 0, "Reset to factory defaults successful. Please wait for the device to reset...", "Factory Defaults", I, false},
        {ui::FactoryDefaults{}, "FactoryDefaults", 25, "Reset to factory defaults failed.", "Factory Defaults", E, false},
        {ui::SetVLANTags{}, "SetDeviceProperty", 0, "VLAN set successfully. Please wait for the device to reset.", "Set VLAN", I, false},
        {ui::SetVLANTags{}, "SetDeviceProperty", 25, "Set VLAN failed.", "Set VLAN", E, false},
        {ui::SetTOSBits{}, "SetDeviceProperty", 0, "TOS set successfully. Please wait for the device to reset.", "Set TOS", I, false},
        {ui::SetTOSBits{}, "SetDeviceProperty", 25, "Set TOS failed.", "Set TOS", E, false},
        {nni, "SetNNIConfig", 0, "NNI Configuration updated successfully. Please wait for the device to reset.", "Set SIR", I, true},
        {nni, "SetNNIConfig", -2, "The SIR Value should be between (1) to (63). Please select the proper value", "Set SIR", I, true},
        {nni, "SetNNIConfig", -3, "The Selected Device does not Support NNI feature.", "Set SIR", I, true},
        {nni, "SetNNIConfig", -10, "Setting NNI Configuration failed.", "Set SIR", E, true},
        {ui::ReadAPConfig{}, "GetTelnetSocketDataFrmDevice", 0, nullptr, nullptr, I, false},
        {ui::ReadAPConfig{}, "GetTelnetSocketDataFrmDevice", 38, "Failed to get AP Config data.", "Access Point", E, false},
        {save, "SetAPConfigData", 0, "AP Config data set successfully.", "Access Point", I, false},
        {save, "SetAPConfigData", -1, "Failed to set AP Config data.", "Access Point", E, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.call) + " " + std::to_string(row.code));
        logic.results.clear();
        logic.results[row.call] = row.code;
        bridge.Clear();
        const int scansBefore = logic.Count("SinglePoll");
        Run(row.request);
        const auto boxes = bridge.Boxes();
        if (row.text == nullptr) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], (sMessageBox{row.text, row.caption, row.icon, false}));
        }
        EXPECT_EQ(logic.Count("SinglePoll") - scansBefore, row.rescan ? 1 : 0);
    }

    // No selection gives -1, the "other" row.
    doc->SetSelectedLocalMac("");
    bridge.Clear();
    Run(ui::ResetDevice{});
    ASSERT_EQ(bridge.Boxes().size(), 1u);
    EXPECT_EQ(bridge.Boxes()[0].text, "Device reset failed.");
}

TEST_F(CUIThreadTest, RefreshNetworkEmptiesTheRemoteListFirst)
{
    StartWorker();
    logic.network.stations = {Station(1)};
    doc->GetRemoteDeviceList();
    // A 3-character name: the length box, the remote list kept, no scan.
    logic.results["SetLocalNMK"] = 14;
    Run(ui::SetLocalNetworkName{"abc"});
    EXPECT_EQ(doc->CopyRemoteDeviceList().stations.size(), 1u);
    logic.results.clear();
    logic.network.stations.clear();
    logic.results["GetRemoteDeviceList"] = 25;
    Run(ui::SetLocalNetworkName{"abcd"});
    EXPECT_TRUE(doc->CopyRemoteDeviceList().stations.empty());
}

TEST_F(CUIThreadTest, PollOrder)
{
    StartWorker();
    logic.network.stations = {Station(1)};
    const struct {
        const char* name;
        const char* failing;
        int code;
        std::vector<std::string> events;
    } kCases[] = {
        {"all steps", "", 0,
         {"call:GetNICList", "call:SinglePoll", "call:GetLocalDeviceList", "call:GetNetworkName", "refresh",
          "call:GetRemoteDeviceList", "call:GetNNIConfig", "refresh"}},
        {"no NNI settings: no second refresh", "GetNNIConfig", -3,
         {"call:GetNICList", "call:SinglePoll", "call:GetLocalDeviceList", "call:GetNetworkName", "refresh",
          "call:GetRemoteDeviceList", "call:GetNNIConfig"}},
        {"remote list fails", "GetRemoteDeviceList", 25,
         {"call:GetNICList", "call:SinglePoll", "call:GetLocalDeviceList", "call:GetNetworkName", "refresh",
          "call:GetRemoteDeviceList"}},
        {"local list fails", "GetLocalDeviceList", 1,
         {"call:GetNICList", "call:SinglePoll", "call:GetLocalDeviceList"}},
        {"refused poll still reads", "SinglePoll", -1,
         {"call:GetNICList", "call:SinglePoll", "call:GetLocalDeviceList", "call:GetNetworkName", "refresh",
          "call:GetRemoteDeviceList", "call:GetNNIConfig", "refresh"}},
    };
    WatchCalls();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        logic.results.clear();
        if (*c.failing != '\0') {
            logic.results[c.failing] = c.code;
        }
        bridge.Clear();
        Run(ui::Scan{});
        std::vector<std::string> events = bridge.Events();
        std::erase_if(events, [](const std::string& e) { return e.starts_with("status:"); });
        EXPECT_EQ(events, c.events);
    }
}

// The first scan after start selects the first device it found and reads
// its network at once; the scan that follows the device server's own
// start-up poll reads the lists without polling again.
TEST_F(CUIThreadTest, FirstScanSelectsAndReadsTheNetwork)
{
    MakeDoc();
    logic.localReads = {{LocalDevice(2, 3), LocalDevice(1, 3)}};
    logic.network.stations = {Station(1)};
    worker = std::make_unique<CUIThread>(*doc, app, bridge, prompter, log);
    worker->Start();
    WatchCalls();
    Run(ui::Scan{.poll = false});
    EXPECT_EQ(doc->GetSelectedLocalMac(), "00:B0:52:00:01:02");
    std::vector<std::string> events = bridge.Events();
    std::erase_if(events, [](const std::string& e) { return e.starts_with("status:"); });
    EXPECT_EQ(events, (std::vector<std::string>{"call:GetLocalDeviceList", "call:GetNetworkName", "refresh",
                                                "call:GetRemoteDeviceList", "call:GetNNIConfig", "refresh"}));
}

TEST_F(CUIThreadTest, DisablingNNI)
{
    StartWorker();
    // No: a scan, the page told to take its fields, no other box.
    bridge.answers = {false};
    Run(ui::SetNNIConfig{"0", ""});
    ASSERT_EQ(bridge.Boxes().size(), 1u);
    EXPECT_EQ(bridge.Boxes()[0], (sMessageBox{"Do you Want to disable Target Isolation Support ?", "NNI Settings",
                                              eBoxIcon::Question, true}));
    EXPECT_EQ(logic.Count("SetNNIConfig"), 0);
    EXPECT_EQ(logic.Count("SinglePoll"), 1);
    EXPECT_TRUE(doc->TakeNNIUpdated());
    EXPECT_FALSE(doc->TakeNNIUpdated());

    // Yes: written, its box, a scan, then the fields as asked (not as read).
    bridge.Clear();
    logic.nniEnable = 1;
    logic.nniSir = 40;
    Run(ui::SetNNIConfig{"0", "9"});
    EXPECT_EQ(bridge.Boxes().size(), 2u);
    EXPECT_EQ(logic.Calls().back().name, "GetNNIConfig");
    EXPECT_EQ(logic.Count("SetNNIConfig"), 1);
    EXPECT_EQ(doc->GetNNIEnabled(), 0);
    EXPECT_EQ(doc->GetSIRText(), "9");
    EXPECT_TRUE(doc->TakeNNIUpdated());
}

TEST_F(CUIThreadTest, RequestsDuringABoxRunAfterIt)
{
    StartWorker();
    bridge.SetHoldBoxes(true);
    worker->Post(ui::ResetDevice{});
    ASSERT_TRUE(bridge.WaitForOpenBox());
    const size_t before = logic.Calls().size();
    worker->Post(ui::FactoryDefaults{});
    for (int i = 0; i < 2; ++i) {
        worker->Post(ui::Scan{});
    }
    worker->Post(ui::SetVLANTags{});
    for (int i = 0; i < 3; ++i) {
        worker->Post(ui::Scan{});
    }
    worker->Post(ui::SetTOSBits{});
    EXPECT_EQ(logic.Calls().size(), before);  // nothing runs while the box is open
    bridge.SetHoldBoxes(false);
    bridge.AnswerOpenBox(true);
    worker->WaitUntilIdle();
    std::vector<std::string> order;
    const auto calls = logic.Calls();
    for (size_t i = before; i < calls.size(); ++i) {
        if (calls[i].name == "FactoryDefaults" || calls[i].name == "SinglePoll" || calls[i].name == "SetDeviceProperty") {
            order.push_back(calls[i].name);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"FactoryDefaults", "SinglePoll", "SetDeviceProperty", "SetDeviceProperty"}));
    EXPECT_EQ(bridge.Boxes().size(), 4u);
}

TEST_F(CUIThreadTest, NeverTwoDeviceCallsAtOnce)
{
    StartWorker();
    logic.callTime = std::chrono::milliseconds(1);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([this] {
            for (int i = 0; i < 10; ++i) {
                worker->Post(ui::Scan{});
                worker->Post(ui::ResetDevice{});
                worker->Post(ui::PollAPDevices{});
                worker->Post(ui::ReadAPConfig{});
            }
        });
    }
    for (auto& t : posters) {
        t.join();
    }
    worker->WaitUntilIdle();
    EXPECT_EQ(logic.Count("ResetDevice"), 40);
    EXPECT_GE(logic.Count("GetLocalAPDeviceList"), 2);
    EXPECT_EQ(logic.MostAtOnce(), 1);
}

TEST_F(CUIThreadTest, StopAnswersAnOpenBoxAndJoins)
{
    StartWorker();
    bridge.SetHoldBoxes(true);
    worker->Post(ui::SetLocalNetworkName{"abcd"});  // success: a refresh would follow
    ASSERT_TRUE(bridge.WaitForOpenBox());
    worker->Post(ui::ResetDevice{});
    const int scans = logic.Count("SinglePoll");
    worker->Stop();
    worker->Post(ui::FactoryDefaults{});
    EXPECT_EQ(logic.Count("ResetDevice"), 0);
    EXPECT_EQ(logic.Count("FactoryDefaults"), 0);
    EXPECT_EQ(logic.Count("SinglePoll"), scans);
}

TEST_F(CUIThreadTest, APSettingsReadAndSave)
{
    StartWorker();
    Run(ui::ReadAPConfig{});
    EXPECT_EQ(bridge.Events(),
              (std::vector<std::string>{"refresh", "status:Reading config data...", "status:", "refresh", "apConfigReady"}));
    EXPECT_FALSE(doc->IsAPConfigBusy());
    bridge.Clear();
    // While one runs, another read or write is dropped.
    ASSERT_TRUE(doc->TryBeginAPConfig());
    Run(ui::SaveAPConfig{"a", "b", "c"});
    Run(ui::ReadAPConfig{});
    EXPECT_TRUE(bridge.Events().empty());
    doc->EndAPConfig();
    Run(ui::SaveAPConfig{"Lounge", "pass phrase", "WPA2-PSK"});
    EXPECT_EQ(logic.lastSettings.ssid, "Lounge");
    EXPECT_EQ(logic.lastSettings.authType, "WPA2-PSK");
}

// Holds named mutexes in a child process until the returned pipe closes.
pid_t HoldInAnotherProcess(std::initializer_list<const char*> names, int& release)
{
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(hold[1]);  // so the parent's close is the end of the pipe
        CThread threads;
        char c = 1;
        for (const char* name : names) {
            c = threads.CreateNamedMutex(name) != nullptr ? c : 0;  // free: owned at once
        }
        (void)!write(ready[1], &c, 1);
        (void)!read(hold[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
    close(hold[0]);
    release = hold[1];
    return c == 1 ? pid : -1;
}

TEST_F(CUIThreadTest, PollsOfAnotherRunningCopyAreNotWaitedFor)
{
    // The other copy takes both poll locks before this one's threads run
    // (a fork with threads running could inherit a lock held by one of them).
    int release = -1;
    const pid_t other = HoldInAnotherProcess({"PLC_MUTEX", "AP_MUTEX"}, release);
    ASSERT_GT(other, 0);
    StartWorker();
    const int apReads = logic.Count("GetLocalAPDeviceList");
    Run(ui::Scan{});
    Run(ui::PollAPDevices{});
    EXPECT_EQ(logic.Count("SinglePoll"), 1);
    EXPECT_EQ(logic.Count("GetNetworkName"), 0);  // returned at once
    EXPECT_EQ(logic.Count("GetLocalAPDeviceList"), apReads);
    close(release);
    waitpid(other, nullptr, 0);
    Run(ui::Scan{});
    Run(ui::PollAPDevices{});
    EXPECT_EQ(logic.Count("GetNetworkName"), 1);
    EXPECT_EQ(logic.Count("GetLocalAPDeviceList"), apReads + 1);
}

} // namespace
