// Quillon end to end with the suite's sleeps logged and shortened: every
// chip family through the whole suite, a lost key read, an adapter that
// refuses, no device, and a Halvex without its rights.
#include "QuillonEndToEnd.h"

TEST_F(QuillonEndToEndTest, EveryFamilyThroughTheWholeSuite)
{
    for (const Family& f : kFamilies) {
        AddDevice(f.n, f.chip, std::string("QFW-") + f.key, true);
        AddImages(f);
    }
    AddDevice(kJostra, CHIP_JOSTRA, kHostileVersion, false);
    WriteIni();
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    StartSimulator();
    std::map<uint8_t, plcsim::Key> keys;
    for (uint8_t n = 1; n <= kJostra; ++n) keys[n] = Sim(n, [](plcsim::SimDevice& d) { return d.Nmk(); });

    ASSERT_EQ(RunShortened(), 0);
    const std::vector<std::string> lines = ConsoleLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Initializing Test Cases...");
    EXPECT_EQ(lines.back(), "Report ready.");

    const std::string page = Text("ZEMAutomationResult.html");
    EXPECT_EQ(fx::CheckHtmlTags(page), std::nullopt);
    EXPECT_NE(page.find("Success = <font color=\"green\"><b>114</b></font><br/>Failure = <font color=\"red\"><b>3"
                        "</b></font><br/>Not Tested = <font color=\"blue\"><b>0</b>"),
              std::string::npos);
    const auto entries = Entries(page);
    EXPECT_EQ(entries.size(), 6u + 7 * 14 + 13);
    for (uint8_t n = 1; n <= kJostra; ++n) {
        SCOPED_TRACE(MacText(DeviceMac(n)));
        std::vector<Entry> mine;
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(mine),
                     [&](const Entry& e) { return e.localMac == MacText(DeviceMac(n)); });
        if (n != kJostra) {
            EXPECT_EQ(mine.size(), 14u);
            for (const Entry& e : mine) EXPECT_TRUE(e.green) << e.title << ": " << e.status;
            continue;
        }
        // No upgrade files for its chip: no "Upgrade Firmware", three red negative upgrades.
        ASSERT_EQ(mine.size(), 13u);
        for (const Entry& e : mine) {
            EXPECT_EQ(e.firmware, "&lt;i&gt;&amp;&quot;&#39;");
            const bool negativeUpgrade = e.title.starts_with("[Negative Test]Upgrade");
            EXPECT_EQ(e.green, !negativeUpgrade) << e.title;
            if (negativeUpgrade) {
                EXPECT_EQ(e.status, "Failed with Error code: -1");
            }
        }
    }
    EXPECT_EQ(page.find(kHostileVersion), std::string::npos);

    // The pacing the suite asked for, device by device in the order of the list.
    std::vector<uint32_t> pace{1000, 2000, 2000, 500};
    std::vector<uint8_t> order;
    for (const Entry& e : entries) {
        if (e.title != "Remote Device List") continue;
        for (uint8_t n = 1; n <= kJostra; ++n) {
            if (e.localMac == MacText(DeviceMac(n))) order.push_back(n);
        }
    }
    ASSERT_EQ(order.size(), 8u);
    for (uint8_t n : order) {
        AddRestartWait(pace); // Set Local NMK
        AddRestartWait(pace); // factory defaults
        pace.push_back(2000);
        if (n != kJostra) AddRestartWait(pace); // upgrade
        const size_t upgrades = n == kJostra ? 0 : 1;
        if (Sim(n, [](plcsim::SimDevice& d) { return d.Commits().size(); }) > upgrades) {
            AddRestartWait(pace); // multicast addresses written
        }
        AddRestartWait(pace); // reset
        pace.insert(pace.end(), {2000, 2000}); // TOS, VLAN
    }
    EXPECT_EQ(Sleeps(), pace);

    // What the adapters got.
    EXPECT_TRUE(Requests(0xA074, 0).empty());
    for (uint8_t n = 1; n <= kJostra; ++n) {
        SCOPED_TRACE(MacText(DeviceMac(n)));
        EXPECT_EQ(Requests(0xA038, n).size(), 1u);
        // Its own key back, once: the one network-name write of the run.
        const auto setKey = Requests(0xA050, n);
        ASSERT_EQ(setKey.size(), 1u);
        ASSERT_GE(setKey[0].size(), 37u);
        EXPECT_TRUE(std::equal(keys[n].begin(), keys[n].end(), setKey[0].begin() + 21));
        Sim(n, [&](plcsim::SimDevice& d) {
            EXPECT_EQ(d.Resets(), 1);
            EXPECT_EQ(d.FactoryResets(), 1);
            ASSERT_EQ(d.Properties().size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                const plcsim::SimProperty& p = d.Properties()[i];
                EXPECT_EQ(p.option, 3);
                EXPECT_EQ(p.kind, 103u);
                ASSERT_GE(p.payload.size(), 10u);
                const plcsim::Bytes head(p.payload.begin(), p.payload.begin() + 10);
                EXPECT_EQ(head, (plcsim::Bytes{static_cast<uint8_t>(i == 0 ? 2 : 1), 0, 1, 0, 0, 1, 2, 2, 3, 3}));
            }
            // The upgrade's images byte for byte (none for the chip without files), then the multicast write.
            const size_t upgrades = n == kJostra ? 0 : 1;
            ASSERT_EQ(d.Commits().size(), upgrades + 1);
            if (upgrades == 1) {
                const auto& [firmware, pib] = m_images.at(kFamilies[n - 1].key);
                EXPECT_TRUE(d.Commits()[0].firmwareImage == firmware);
                EXPECT_TRUE(d.Commits()[0].pibImage == pib);
            }
            const plcsim::Bytes& written = d.Commits().back().pibImage;
            for (const plcsim::Bytes& group : {plcsim::Bytes{239, 255, 255, 250}, plcsim::Bytes{224, 0, 0, 251},
                                              plcsim::Bytes{224, 0, 0, 252}}) {
                EXPECT_NE(std::search(written.begin(), written.end(), group.begin(), group.end()), written.end());
            }
        });
    }
}

TEST_F(QuillonEndToEndTest, LostKeyReadWritesNoKey)
{
    AddDevice(1, CHIP_OSKEL, "QFW-Oskel", true);
    AddImages(kFamilies[0]);
    WriteIni();
    // The first PIB read of the device is the key read of "Get Local NMK".
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = 0xA024, .device = DeviceMac(1), .count = 1});
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    StartSimulator();

    ASSERT_EQ(RunShortened(), 0);
    const auto entries = Entries(Text("ZEMAutomationResult.html"));
    // A report without the entry fails the test, never reads past the list.
    auto find = [&](const std::string& title) -> Entry {
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.title == title; });
        if (it == entries.end()) {
            ADD_FAILURE() << "the report has no entry \"" << title << "\"";
            return {};
        }
        return *it;
    };
    EXPECT_FALSE(find("Get Local NMK").green);
    const Entry set = find("Set Local NMK");
    EXPECT_FALSE(set.green);
    EXPECT_EQ(set.status, "Failed with Error code: -1");
    EXPECT_TRUE(Requests(0xA050, 1).empty());
    // The run went on through the device's other cases.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.green; }), 6 + 12);
}

TEST_F(QuillonEndToEndTest, RefusedResetDefaultsAndPropertiesFailInRed)
{
    AddDevice(1, CHIP_OSKEL, "QFW-Oskel", true);
    AddImages(kFamilies[0]);
    WriteIni();
    for (const uint16_t type : {0xA01C, 0xA07C, 0xA100}) {
        m_runner.AddFault({.kind = plcsim::FaultKind::Status, .mmType = type, .device = DeviceMac(1)});
    }
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    StartSimulator();

    ASSERT_EQ(RunShortened(), 0);
    const std::string page = Text("ZEMAutomationResult.html");
    const auto entries = Entries(page);
    for (const char* title : {"Reset Device to factory defaults.", "Reset Device", "Set TOS", "Set VLAN"}) {
        SCOPED_TRACE(title);
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.title == title; });
        ASSERT_NE(it, entries.end());
        EXPECT_FALSE(it->green);
        EXPECT_EQ(it->status, "Failed with Error code: 1");
    }
    // Only those four failed, and no restart was waited for after them.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.green; }), 4);
    EXPECT_NE(page.find("Failure = <font color=\"red\"><b>4</b>"), std::string::npos);
    Sim(1, [](plcsim::SimDevice& d) {
        EXPECT_EQ(d.Resets(), 0);
        EXPECT_EQ(d.FactoryResets(), 0);
        EXPECT_TRUE(d.Properties().empty());
    });
}

TEST_F(QuillonEndToEndTest, NoDeviceStillWritesTheReport)
{
    AddDevice(1, CHIP_ETTRIN, "elsewhere", false);
    // An adapter on the peer that never answers: no local device.
    m_runner.AddFault({.kind = plcsim::FaultKind::Drop, .mmType = 0});
    WriteIni();
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    StartSimulator();

    ASSERT_EQ(RunShortened(), 0);
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{1000, 2000, 2000, 500, 2000, 2000, 2000, 2000, 2000}));
    const std::string page = Text("ZEMAutomationResult.html");
    EXPECT_EQ(fx::CheckHtmlTags(page), std::nullopt);
    const auto entries = Entries(page);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries.back().title, "Local Device List");
    EXPECT_EQ(entries.back().status, "Failed with Error code: 0");
    EXPECT_EQ(ConsoleLines().back(), "Report ready.");
}

// Quillon run by an ordinary user, beside a Halvex with raw-frame rights
// that is root's (and that every user may run): the server refuses to
// serve him, and the console says so after the last failed start, with the
// commands that give the file to him.
TEST_F(QuillonEndToEndTest, AHalvexNotTheUsersRefusesAndTheConsoleSaysWhy)
{
    WriteIni();
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    std::string whyNot;
    if (!netns::SetRawFrameRights(In("Halvex"), true, whyNot)) {
        HALVEX_SKIP_OR_FAIL(whyNot);
    }
    // The folder and the runtime folder are the user's; Halvex stays root's, 0755.
    for (const std::string& path : {m_folder.Path(), m_runtime.Path()}) {
        ASSERT_EQ(::chown(path.c_str(), netns::kOrdinaryUser, netns::kOrdinaryGroup), 0) << path;
    }
    m_launchPrefix = netns::AsOrdinaryUser();

    ASSERT_EQ(RunShortened(), 0);
    const std::string halvex = In("Halvex");
    const std::string user = netns::UserName(netns::kOrdinaryUser);
    const std::string line = "Device Server could not be started: Halvex refuses to serve: " + halvex +
                             " holds the raw-frame rights, which serve only its owner (root) and the members of its "
                             "group (root), and " + user + " is neither; " + netns::GiveRightsTo(user, halvex) +
                             ". Its log: " + m_runtime.Path() + "/halvex/Halvex.log";
    const std::vector<std::string> lines = ConsoleLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << Text("console.txt");
}

TEST_F(QuillonEndToEndTest, HalvexWithoutItsRightsIsNamedOnTheConsole)
{
    AddDevice(1, CHIP_ETTRIN, "unreached", false);
    WriteIni();
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    StartSimulator();
    // Quillon, and the Halvex it starts from its folder, without the
    // raw-frame rights, as a Halvex whose file capabilities a chown cleared.
    const std::string setpriv = "/usr/bin/setpriv";
    ASSERT_TRUE(std::filesystem::exists(setpriv));
    m_launchPrefix = {setpriv, "--bounding-set", "-net_raw,-net_admin", "--"};

    ASSERT_EQ(RunShortened(), 0);
    const std::string serverLog = m_runtime.Path() + "/halvex/Halvex.log";
    const std::string line = "Device Server could open no network interface: Halvex lacks the raw-frame rights; " +
                             netns::GiveRightsTo("root", In("Halvex")) + ". Its log: " + serverLog;
    const std::vector<std::string> lines = ConsoleLines();
    const auto said = std::find(lines.begin(), lines.end(), line);
    ASSERT_NE(said, lines.end()) << Text("console.txt");
    // Right after the engines came up, before the searches for devices.
    ASSERT_NE(said, lines.begin());
    EXPECT_EQ(*(said - 1), "****************");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
    const auto logBytes = ReadBytes(serverLog);
    const std::string log(logBytes.begin(), logBytes.end());
    EXPECT_NE(log.find("Halvex: no network interface could be opened: Halvex lacks the raw-frame rights"),
              std::string::npos)
        << log;
}
