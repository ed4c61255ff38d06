// The main program's core over the real device logic, the real Halvex in a
// test namespace and simulated adapters on the veth peer: requests posted to
// the worker as the pages post them, the boxes the user would see, what the
// adapters recorded, the history file's bytes and a level-3 log without
// secrets.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "SimKeys.h"
#include "SimRunner.h"
#include "Tools/ZEM/core/CDeviceLogicForwarder.h"
#include "Tools/ZEM/core/CUIThread.h"
#include "Tools/ZEM/core/CoreFixture.h"
#include "Tools/ZEM/core/HistoryFile.h"
#include "devicelogic/logic/LogicTestStack.h"
#include "fixtures/TestEnv.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/netns/CTestHalvex.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;

namespace {

using namespace zemtest;

constexpr int32_t kEttrin = 0x2E350F;
constexpr auto kReboot = 150ms;
const std::string kMemberPassword = "AAAA-BBBB-CCCC-DDDD";
const std::string kJoinerPassword = "JOIN-JOIN-JOIN-JOIN";
const std::string kNewNetwork = "Office network";

plcsim::Mac DeviceMac() { return {0x00, 0xB0, 0x52, 0x00, 0x04, 0x01}; }
plcsim::Mac StationMac(uint8_t n) { return {0x02, 0x54, 0x00, 0x00, 0x04, n}; }
_MacAddress M(const plcsim::Mac& mac) { return _MacAddress(std::span<const uint8_t, 6>(mac)); }

// The bridge as the windows use it: each refresh copies the lists (which
// selects the first local device) and names the stations in the history.
class ViewsBridge : public ScriptedBridge
{
public:
    CZEMDoc* doc = nullptr;
    void RefreshViews() override
    {
        ScriptedBridge::RefreshViews();
        if (doc != nullptr) {
            doc->CopyLocalDeviceList();
            doc->SyncDeviceHistory(doc->CopyRemoteDeviceList());
        }
    }
};

// One archive string as the history file's layout gives it.
std::vector<uint8_t> ArchiveString(const std::u16string& text)
{
    std::vector<uint8_t> out = {0xFF, 0xFE, 0xFF};
    if (text.size() < 255) {
        out.push_back(static_cast<uint8_t>(text.size()));
    } else {
        out.insert(out.end(), {0xFF, static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8)});
    }
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

class ZemCoreEndToEndTest : public CoreFixture
{
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        m_halvex.emplace(*m_network, fx::BinDir() + "/Halvex");
        ASSERT_TRUE(m_halvex->Started());

        plcsim::SimStation member, quiet, joiner;
        member.mac = StationMac(1);
        member.dak = plcsim::DakFromPassword(kMemberPassword);
        member.txRate = 150;
        member.rxRate = 98;
        member.version = "MEMBER-FW-3";
        quiet.mac = StationMac(2);  // nobody entered its password
        joiner.mac = StationMac(3);
        joiner.dak = plcsim::DakFromPassword(kJoinerPassword);
        joiner.nmk = plcsim::NmkFromName("Some other network");
        plcsim::SimDeviceConfig c;
        c.port = m_network->Pairs()[0].peerInterface;
        c.mac = DeviceMac();
        c.chipId = kEttrin;
        c.version = "CORE-E2E-1";
        c.stations = {member, quiet, joiner};
        c.pib = fx::MakeNvmImageHoldingKey(fx::kEttrinPibLength, plcsim::kDefaultNmk);
        c.rebootTime = kReboot;
        c.joinTime = 300ms;
        m_runner.AddDevice(c);
        std::string error;
        bool started = false;
        ASSERT_TRUE(m_network->RunInNamespace(m_network->PeerNamespace(), [&] { started = m_runner.Start(error); }));
        ASSERT_TRUE(started) << error;

        m_stack.Build();
        m_forwarder.emplace(m_stack.facade.get());
        // The launcher's sequence, inside the device namespace.
        ASSERT_TRUE(m_network->RunInNamespace(m_network->DutNamespace(), [&] {
            ASSERT_EQ(m_forwarder->InitializeAllEngines(), 0);
            std::vector<_MacAddress> macs;
            for (const sNICInfo& nic : m_forwarder->GetNICList()) macs.push_back(nic.nicMac);
            EXPECT_EQ(m_forwarder->ListenOnNICs(macs), 0);
            EXPECT_EQ(m_forwarder->SinglePoll(macs), 0);
            EXPECT_EQ(m_forwarder->InitializeInterfaceInfo(), 0);
        }));
        app.SetDeviceServerReady(true);

        m_doc.emplace(OEMDefaults(), *m_forwarder, m_views, m_prompter, app, *history, log, sDocTimings{20ms});
        m_views.doc = &*m_doc;
        m_worker.emplace(*m_doc, app, m_views, m_prompter, log);
        m_worker->Start();
    }

    void TearDown() override
    {
        if (m_worker) m_worker->Stop();
        m_views.doc = nullptr;
        m_worker.reset();
        m_doc.reset();
        if (m_stack.facade) m_stack.facade->Shutdown();
        m_runner.Stop();
        m_stack.Shutdown();
        m_halvex.reset();
    }

    // Posts and waits; the boxes it showed.
    std::vector<sMessageBox> Run(UIRequest request)
    {
        m_views.Clear();
        m_worker->Post(std::move(request));
        m_worker->WaitUntilIdle();
        return m_views.Boxes();
    }
    // The two scans of a start: the first selects the device, the second reads its network.
    void FirstScans()
    {
        Run(ui::Scan{});
        m_doc->CopyLocalDeviceList();  // the access-point poll's refresh does this in the program
        Run(ui::Scan{});
    }
    template <class F>
    auto Sim(F&& f)
    {
        return m_runner.With([&](plcsim::SimNetwork& net) { return f(*net.Device(DeviceMac())); });
    }
    size_t Requests(uint16_t type)
    {
        return m_runner.With([type](plcsim::SimNetwork& n) {
            const auto& entries = n.RequestLog();
            return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                                     [&](const plcsim::SimLogEntry& e) { return e.header.mmType == type; }));
        });
    }
    static void AwaitReboot() { std::this_thread::sleep_for(kReboot + 100ms); }
    void ExpectLogHoldsNo(std::initializer_list<std::string> secrets)
    {
        const std::string text = LogText();
        for (const auto& secret : secrets) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        }
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_halvex->RuntimeDir() + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    std::optional<netns::CTestHalvex> m_halvex;
    plcsim::SimRunner m_runner;
    logictest::LogicTestStack m_stack;
    std::optional<CDeviceLogicForwarder> m_forwarder;
    ViewsBridge m_views;
    CUIPrompter m_prompter{m_views};
    std::optional<CZEMDoc> m_doc;
    std::optional<CUIThread> m_worker;
};

// Started over a damaged history whose every copy name is taken, so that no
// scan can save it.
class ZemCoreUnsavedHistoryTest : public ZemCoreEndToEndTest
{
protected:
    void SetUp() override
    {
        const std::string path = history->FilePath();
        history.reset();  // it saves as it goes
        CDevHistory attic, cut;
        attic.macAddress = u"02:54:00:00:04:0F";
        attic.deviceName = u"Attic";
        cut.macAddress = u"02:54:00:00:04:0E";
        m_damaged = WriteHistoryFile(std::vector{attic, cut});
        m_damaged.resize(m_damaged.size() - 5);
        WriteBytes(path, m_damaged);
        WriteBytes(path + ".damaged", {1});
        for (int n = 1; n < 10; ++n) {
            WriteBytes(path + ".damaged." + std::to_string(n), {1});
        }
        history = std::make_unique<CDeviceHistory>(path, log);  // the start's read
        ZemCoreEndToEndTest::SetUp();
    }

    std::vector<uint8_t> m_damaged;
};

} // namespace

// Every scan saves and every refresh reloads, but the user sees one box that
// says what to move aside, and the log says it once.
TEST_F(ZemCoreUnsavedHistoryTest, ToldOnceWhatToMoveAside)
{
    std::vector<sMessageBox> shown;
    const auto scan = [&] {
        for (const sMessageBox& box : Run(ui::Scan{})) {
            shown.push_back(box);
        }
    };
    scan();
    m_doc->CopyLocalDeviceList();
    for (int n = 0; n < 5; ++n) {
        scan();
    }
    ASSERT_EQ(m_doc->CopyRemoteDeviceList().stations.size(), 2u) << "the scans saw no station to save";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, kHistoryNotSavedCaption);
    EXPECT_EQ(shown[0].icon, eBoxIcon::Warning);
    const std::string path = history->FilePath();
    EXPECT_NE(shown[0].text.find(path + ".damaged and its numbered copies are all taken; not saved.\n\n"),
              std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("move the earlier copies ZEMHstDB.dat.damaged and ZEMHstDB.dat.damaged.1 to "
                                 "ZEMHstDB.dat.damaged.9 out of the folder " + m_dir.Path() +
                                 ", or move the damaged ZEMHstDB.dat out of it"),
              std::string::npos) << shown[0].text;
    const std::string text = LogText();
    EXPECT_EQ(Occurrences(text, "are all taken; not saved"), 1u);
    EXPECT_EQ(Occurrences(text, "Device history " + path + " is damaged ("), 1u);
    EXPECT_EQ(ReadBytes(path), m_damaged) << "saved over without its copy";

    // A copy name moved aside: the next scan saves what the scans named.
    std::filesystem::remove(history->DamagedCopyPath(9));
    scan();
    EXPECT_EQ(ReadBytes(history->DamagedCopyPath(9)), m_damaged);
    const sHistoryFileRead read = ReadHistoryFile(ReadBytes(path));
    ASSERT_EQ(read.status, eHistoryFileStatus::Ok);
    EXPECT_EQ(read.records.size(), 3u);  // the record before the fault and the two stations
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ZemCoreEndToEndTest, ScanNamesPasswordsAndTheHistoryFile)
{
    FirstScans();
    const std::vector<sDeviceInfo> local = m_doc->CopyLocalDeviceList();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].deviceMac, M(DeviceMac()));
    EXPECT_EQ(local[0].VersionText(), "CORE-E2E-1");
    EXPECT_EQ(m_doc->GetNetworkName(), "HomePlugAV");
    const sNetworkInfo network = m_doc->CopyRemoteDeviceList();
    ASSERT_EQ(network.stations.size(), 2u);  // the joiner is on another network

    // The history file: the two members as the next scan saves them, with
    // the names, placeholders, vendor, firmware and rates the views gave them.
    Run(ui::Scan{});
    {
        const auto file = ReadBytes(history->FilePath());
        const sHistoryFileRead read = ReadHistoryFile(file);
        ASSERT_EQ(read.status, eHistoryFileStatus::Ok);
        ASSERT_EQ(read.records.size(), 2u);
        const CDevHistory& first = read.records[0];
        std::vector<uint8_t> expected = {2, 0, 0, 0};
        for (const std::u16string& text :
             {std::u16string(u"02:54:00:00:04:01"), std::u16string(u"Device 1"),
              std::u16string(u"--No Password Entered--"), std::u16string(u"HomePlugAV"), first.lastSeen,
              std::u16string(u"Brasvold Selmaro"), std::u16string(u"MEMBER-FW-3"), std::u16string(u"150"),
              std::u16string(u"98")}) {
            const auto part = ArchiveString(text);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        expected.insert(expected.end(), plcsim::kDefaultNmk.begin(), plcsim::kDefaultNmk.end());
        ASSERT_GE(file.size(), expected.size());
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(expected.size())), expected);
        EXPECT_EQ(first.lastSeen.size(), 8u);
    }

    // Three characters: the length box, nothing sent, the list kept.
    auto boxes = Run(ui::SetLocalNetworkName{"abc"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Network name should have a minimum length of 4 and a maximum length of 24.");
    EXPECT_EQ(Requests(0xA050), 0u);
    EXPECT_EQ(m_doc->CopyRemoteDeviceList().stations.size(), 2u);

    // The joiner added by its password: named in the history, then a rescan lists it.
    boxes = Run(ui::AddDevice{"Garage", kJoinerPassword});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Device added.");
    std::string text;
    ASSERT_TRUE(history->GetDeviceName(M(StationMac(3)).ToString(), text));
    EXPECT_EQ(text, "Garage");

    // The member's password entered and verified.
    boxes = Run(ui::EnterPassword{M(StationMac(1)).ToString(), kMemberPassword});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Password verified.");
    ASSERT_TRUE(history->GetPassword(M(StationMac(1)).ToString(), text));
    EXPECT_EQ(text, kMemberPassword);
    std::this_thread::sleep_for(400ms);  // the joiner's key takes effect
    Run(ui::Scan{});
    ASSERT_EQ(m_doc->CopyRemoteDeviceList().stations.size(), 3u);

    // Set All: the member and the joiner get the new key before the local
    // device; the quiet station has no password, so the warning shows.
    boxes = Run(ui::SetAllNetworkName{kNewNetwork});
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "One or more devices could not be added to your network.");
    EXPECT_EQ(boxes[1].text,
              "Successfully set local and remote device network name. Please wait for the device(s) to reboot.");
    const plcsim::Key newKey = plcsim::NmkFromName(kNewNetwork);
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.Nmk(); }), newKey);
    Sim([&](plcsim::SimDevice& d) {
        for (const plcsim::SimStation& s : d.Stations()) {
            const plcsim::Key key = s.pendingNmk ? *s.pendingNmk : s.nmk;
            EXPECT_EQ(key == newKey, s.mac != StationMac(2)) << M(s.mac).ToString();
        }
    });

    ExpectLogHoldsNo({kMemberPassword, kJoinerPassword, kNewNetwork});
    EXPECT_TRUE(LogHas("\tDebug:- User NW Key= ****\r\n"));
    EXPECT_TRUE(LogHas("\tDebug:- DAK = **** DevName = Garage AddDeviceUsingDAK returned= 0\r\n"));
}

TEST_F(ZemCoreEndToEndTest, DeviceOperationsAsTheAdapterRecordsThem)
{
    FirstScans();
    ASSERT_FALSE(m_doc->GetSelectedLocalMac().empty());
    const auto pibBytes = Sim([](plcsim::SimDevice& d) { return d.Pib(); });
    const auto firmwareBytes = fx::MakeFirmwareNamingChip("fw-Ettrin-7", 64 * 1024);
    auto brokenFirmware = firmwareBytes;
    brokenFirmware.back() ^= 0x40;
    const std::string firmware = WriteFile("good.nvm", firmwareBytes);
    const std::string broken = WriteFile("broken.nvm", brokenFirmware);
    const std::string pib = WriteFile("good.pib", pibBytes);

    auto boxes = Run(ui::UpgradeFirmware{broken, pib});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Invalid Firmware NVM checksum.");
    EXPECT_TRUE(Sim([](plcsim::SimDevice& d) { return d.Commits().empty(); }));
    boxes = Run(ui::UpgradeFirmware{firmware, pib});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Upgrade success. Please wait for the device to reboot.");
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.Firmware(); }), firmwareBytes);
    AwaitReboot();

    boxes = Run(ui::ResetDevice{});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Device reset successful.");
    AwaitReboot();
    boxes = Run(ui::FactoryDefaults{});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Reset to factory defaults successful. Please wait for the device to reset...");
    AwaitReboot();
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.Resets(); }), 1);
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.FactoryResets(); }), 1);

    boxes = Run(ui::SetVLANTags{});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "VLAN set successfully. Please wait for the device to reset.");
    AwaitReboot();
    boxes = Run(ui::SetTOSBits{});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "TOS set successfully. Please wait for the device to reset.");
    AwaitReboot();
    const auto properties = Sim([](plcsim::SimDevice& d) { return d.Properties(); });
    ASSERT_EQ(properties.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(properties[i].option, 7);
        EXPECT_EQ(properties[i].kind, 103u);
        EXPECT_EQ(properties[i].payload,
                  (plcsim::Bytes{static_cast<uint8_t>(i + 1), 0, 1, 0, 0, 1, 2, 2, 3, 3}));
    }

    // An adapter that refuses: each answers in its failure box, and nothing was done.
    for (const uint16_t type : {0xA01C, 0xA07C, 0xA100}) {
        m_runner.AddFault({.kind = plcsim::FaultKind::Status, .mmType = type});
    }
    const std::pair<UIRequest, std::string> kRefused[] = {
        {ui::ResetDevice{}, "Device reset failed."},
        {ui::FactoryDefaults{}, "Reset to factory defaults failed."},
        {ui::SetVLANTags{}, "Set VLAN failed."},
        {ui::SetTOSBits{}, "Set TOS failed."},
    };
    for (const auto& [request, text] : kRefused) {
        SCOPED_TRACE(text);
        boxes = Run(request);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].icon, eBoxIcon::Error);
    }
    m_runner.ClearFaults();
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.Resets(); }), 1);
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.FactoryResets(); }), 1);
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.Properties().size(); }), 2u);

    // The three groups in the PIB; asked again, they are already there.
    boxes = Run(ui::SetMulticast{});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Multicast addresses set successfully. Please wait for the device to restart.");
    const auto pibAfter = Sim([](plcsim::SimDevice& d) { return d.Pib(); });
    for (const std::array<uint8_t, 4> group :
         {std::array<uint8_t, 4>{239, 255, 255, 250}, {224, 0, 0, 251}, {224, 0, 0, 252}}) {
        EXPECT_NE(std::search(pibAfter.begin(), pibAfter.end(), group.begin(), group.end()), pibAfter.end());
    }
    AwaitReboot();
    boxes = Run(ui::SetMulticast{});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Multicast addresses are already set in the device.");

    // NNI on the Ettrin: written, the box, a scan, then the asked values.
    const size_t commits = Sim([](plcsim::SimDevice& d) { return d.Commits().size(); });
    boxes = Run(ui::SetNNIConfig{"1", "20"});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "NNI Configuration updated successfully. Please wait for the device to reset.");
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.Commits().size(); }), commits + 1);
    EXPECT_EQ(m_doc->GetNNIEnabled(), 1);
    EXPECT_EQ(m_doc->GetSIRText(), "20");
    EXPECT_TRUE(m_doc->TakeNNIUpdated());
    AwaitReboot();
    // Unticked and No: nothing written, one question.
    m_views.answers = {false};
    boxes = Run(ui::SetNNIConfig{"0", ""});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].yesNo);
    EXPECT_EQ(Sim([](plcsim::SimDevice& d) { return d.Commits().size(); }), commits + 1);
}
