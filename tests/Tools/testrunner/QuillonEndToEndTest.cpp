// Quillon end to end with the suite's sleeps logged and shortened: every
// chip family through the whole suite, a lost key read, an adapter that
// refuses, no device, and a Halvex without its rights.
#include "QuillonEndToEnd.h"

#include <fcntl.h>
#include <spawn.h>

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

// Quillon run by an ordinary user, whose start of Halvex gives no server:
// the console names that start's own reason after the last failed attempt
// (no Halvex beside it, one in a folder every user may change, which is not
// started, a setuid Halvex's refusal or a runtime folder of another user,
// both said only on Halvex's standard error), never the older refusal of
// another build that the log holds.
TEST_F(QuillonEndToEndTest, AStartThatGivesNoServerIsNamedByItsOwnReason)
{
    namespace fs = std::filesystem;
    const std::string older = "Halvex refuses to serve: /elsewhere/Halvex holds the raw-frame rights; as root, run: "
                              "chown OLDER-RUN";
    const std::string halvex = In("Halvex");
    const std::string folder = m_runtime.Path() + "/halvex";
    const struct {
        const char* what;
        bool installed;         // Halvex beside the program
        fs::perms halvexMode;   // its mode, root's file
        fs::perms programFolderMode;   // of the folder of Quillon and Halvex, the user's
        uid_t folderOwner;      // of the runtime folder
        std::string lead;       // what the line says first
        std::string end;
    } kCases[] = {
        {"no Halvex", false, fs::perms::none, fs::perms(0700), netns::kOrdinaryUser,
         "Device Server could not be started: there is no Halvex at " + halvex + ".", ""},
        {"a Halvex in a folder every user may change", true, fs::perms(0755), fs::perms(0757), netns::kOrdinaryUser,
         "Device Server could not be started: " + halvex + " was not started: " + m_folder.Path() +
             " can be changed by every user; a Halvex is started only where no user but root and you can change it.",
         ""},
        {"a setuid Halvex", true, fs::perms(04755), fs::perms(0700), netns::kOrdinaryUser,
         "Device Server could not be started: Halvex must not run setuid or setgid (" + halvex + " is setuid " +
             netns::UserName(0) + ")",
         ". From Halvex's standard error."},
        {"a runtime folder of another user", true, fs::perms(0755), fs::perms(0700), 0,
         "Device Server could not be started: Halvex: the runtime folder " + folder +
             " cannot hold the instance lock: it belongs to another user (uid 0)",
         ". From Halvex's standard error."},
    };
    WriteIni();
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    for (const std::string& path : {m_folder.Path(), m_runtime.Path()}) {
        ASSERT_EQ(::chown(path.c_str(), netns::kOrdinaryUser, netns::kOrdinaryGroup), 0) << path;
    }
    m_launchPrefix = netns::AsOrdinaryUser();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::permissions(m_folder.Path(), c.programFolderMode);
        fs::remove(halvex);
        fs::remove_all(folder);
        if (c.installed) {
            fs::copy_file(fx::BinDir() + "/Halvex", halvex);
            fs::permissions(halvex, c.halvexMode);
        }
        // The runtime folder, with the log of an older run of another build.
        ASSERT_TRUE(fs::create_directory(folder));
        fs::permissions(folder, fs::perms::owner_all);
        std::ofstream(folder + "/Halvex.log") << "09:00:00.000 " << older << "\n";
        fs::permissions(folder + "/Halvex.log", fs::perms::owner_read | fs::perms::owner_write);
        for (const std::string& path : {folder + "/Halvex.log", folder}) {
            ASSERT_EQ(::chown(path.c_str(), c.folderOwner, c.folderOwner), 0) << path;
        }

        ASSERT_TRUE(RunShortened().has_value());
        const std::vector<std::string> lines = ConsoleLines();
        const auto said = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with(c.lead) && l.ends_with(c.end);
        });
        EXPECT_NE(said, lines.end()) << Text("console.txt");
        EXPECT_EQ(Text("console.txt").find("OLDER-RUN"), std::string::npos) << Text("console.txt");
    }
}

// A start that refuses beside a Halvex already serving the user: the
// engines come up with the server in charge, which opened its interface,
// and the console says nothing of the refusal nor of a missing interface,
// though the refusal is the log's latest line.
TEST_F(QuillonEndToEndTest, ARefusedStartBesideAServingHalvexSaysNothingMore)
{
    namespace fs = std::filesystem;
    WriteIni();
    Install(fx::BinDir() + "/../tests/quillon-short-sleeps");
    // The serving one: the user's own copy with the raw-frame rights.
    TempFolder served{"quillon-e2e-served", netns::FolderKeepingFileCapabilities()};
    ASSERT_TRUE(served.Ok());
    const std::string server = served.Path() + "/Halvex";
    fs::copy_file(fx::BinDir() + "/Halvex", server);
    ASSERT_EQ(::chown(server.c_str(), netns::kOrdinaryUser, 0), 0);
    fs::permissions(server, fs::perms::owner_all);
    fs::permissions(served.Path(), fs::perms(0755));
    std::string whyNot;
    // The refusing one beside Quillon: root's, with the rights, run by the user.
    if (!netns::SetRawFrameRights(server, true, whyNot) || !netns::SetRawFrameRights(In("Halvex"), true, whyNot)) {
        HALVEX_SKIP_OR_FAIL(whyNot);
    }
    for (const std::string& path : {m_folder.Path(), m_runtime.Path()}) {
        ASSERT_EQ(::chown(path.c_str(), netns::kOrdinaryUser, netns::kOrdinaryGroup), 0) << path;
    }
    netns::CChildProcess serving = m_network->SpawnHalvex(server, m_runtime.Path(), netns::AsOrdinaryUser());
    ASSERT_TRUE(serving.Running());
    m_launchPrefix = netns::AsOrdinaryUser();

    ASSERT_EQ(RunShortened(), 0);
    const std::string console = Text("console.txt");
    const std::vector<std::string> lines = ConsoleLines();
    const auto header = std::find(lines.begin(), lines.end(), "Tests Case: Initialize All Engines");
    ASSERT_NE(header, lines.end()) << console;
    EXPECT_NE(std::find(header, lines.end(), "Status: Success "), lines.end()) << console;
    EXPECT_EQ(console.find("could open no network interface"), std::string::npos) << console;
    EXPECT_EQ(console.find("refuses"), std::string::npos) << console;
    EXPECT_EQ(console.find("could not be started"), std::string::npos) << console;
    // What the clients read before: the refusal, the latest run in the log.
    const auto logBytes = ReadBytes(m_runtime.Path() + "/halvex/Halvex.log");
    const std::string log(logBytes.begin(), logBytes.end());
    EXPECT_NE(log.find("Halvex refuses to serve: " + In("Halvex")), std::string::npos) << log;
    serving.Signal(SIGTERM);
    EXPECT_EQ(serving.WaitExit(10s), 0);
}

// Halvex writes its first lines to the standard error its starter reads;
// a starter gone by then must not end it: a setuid start, refused before
// anything else, still ends with its own code, not by SIGPIPE.
TEST_F(QuillonEndToEndTest, HalvexOutlivesAStarterThatStoppedReading)
{
    namespace fs = std::filesystem;
    const std::string halvex = In("Halvex");
    fs::copy_file(fx::BinDir() + "/Halvex", halvex);
    fs::permissions(halvex, fs::perms(04755));
    fs::permissions(m_folder.Path(), fs::perms(0755));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);   // nobody reads
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    std::vector<std::string> argv = netns::AsOrdinaryUser();
    argv.push_back(halvex);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string runtime = "XDG_RUNTIME_DIR=" + m_runtime.Path();
    char* env[] = {const_cast<char*>(runtime.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    ASSERT_EQ(rc, 0);
    netns::CChildProcess refused(pid);
    EXPECT_EQ(refused.WaitExit(30s), 1);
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
                             ". From Halvex's standard error.";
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
