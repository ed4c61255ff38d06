// The device-server launcher over a fake device logic, a fake program
// starter and waits shortened through its constructor.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Tools/ZEM/core/CDeviceServerLauncher.h"
#include "Tools/ZEM/core/CoreFixture.h"
#include "fixtures/EntryRights.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/TestUsers.h"
#include "platform/AccountNames.h"

namespace {

using namespace zemtest;
using namespace std::chrono_literals;

constexpr const char* kExeFolder = "/opt/zem/bin";

// Runs its step when it goes.
class CAtEnd
{
public:
    explicit CAtEnd(std::function<void()> step) : m_step(std::move(step)) {}
    ~CAtEnd() { m_step(); }
    CAtEnd(const CAtEnd&) = delete;
    CAtEnd& operator=(const CAtEnd&) = delete;

private:
    std::function<void()> m_step;
};

class LauncherTest : public CoreFixture
{
protected:
    LauncherTest()
    {
        app.SetDeviceServerReady(false);
        MakeDoc();
        logic.nics.resize(2);
        logic.nics[1].nicMac = MacOf(0x0A, 2);
    }
    ~LauncherTest() override { launcher.reset(); }

    void MakeLauncher(sLauncherTimings timings = {1ms, 1ms, 4})
    {
        sProgramStarter starter;
        starter.isFile = [this](const std::string& path) {
            std::lock_guard guard(m_lock);
            return std::find(files.begin(), files.end(), path) != files.end();
        };
        starter.judge = [this](const std::string& path) {
            std::lock_guard guard(m_lock);
            const auto found = changers.find(path);
            return found == changers.end() ? sPathChanger{} : found->second;
        };
        MakeLauncherWith(std::move(starter), kExeFolder, timings);
    }
    // With `starter`'s finding and judging (the real ones where unset) and a
    // start that records what was started.
    void MakeLauncherWith(sProgramStarter starter, const std::string& exeFolder,
                          sLauncherTimings timings = {1ms, 1ms, 4})
    {
        starter.start = [this](const std::string& path) {
            bridge.Note("start:" + path);
            return 33;
        };
        starter.startReason = [this] {
            std::lock_guard guard(m_lock);
            return startReason;
        };
        starter.noInterfaceReason = [this] {
            std::lock_guard guard(m_lock);
            return noInterfaceReason;
        };
        launcher = std::make_unique<CDeviceServerLauncher>(
            logic, app, *doc, bridge, log, exeFolder, [this] { bridge.Note("close"); },
            [this] { ++ready; }, timings, starter);
    }
    // Waits (at most 10 s) until the bridge recorded `event` `times` times.
    bool WaitFor(const std::string& event, int times = 1)
    {
        for (int i = 0; i < 1000 && bridge.Count(event) < times; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return bridge.Count(event) >= times;
    }

    std::mutex m_lock;
    std::vector<std::string> files;  // what exists; guarded by m_lock
    std::map<std::string, sPathChanger> changers;  // who else can change a file; guarded by m_lock
    sServerReason startReason;       // the latest start's; guarded by m_lock
    sServerReason noInterfaceReason; // the server talked to; guarded by m_lock
    std::atomic<int> ready{0};
    std::unique_ptr<CDeviceServerLauncher> launcher;
};

TEST(LauncherCandidatesTest, CommonFolderFirstThenTheProgramsOwn)
{
    EXPECT_EQ(CDeviceServerLauncher::Candidates("/opt/zem/bin"),
              (std::vector<std::string>{"/opt/zem/common/Halvex", "/opt/zem/bin/Halvex"}));
    EXPECT_TRUE(CDeviceServerLauncher::Candidates("").empty());
}

// The real judge, as the launcher takes it, run by an ordinary user: it
// allows him, so his own folders pass, under a umask of 002 too (his own
// group may write them), and another user's do not, nor one a group with
// other members may write.
TEST(LauncherJudgeTest, TheRealJudgeAllowsTheUserWhoRunsZemAndHisOwnGroupAlone)
{
    NEED_ROOT_AND_USERS();
    TempFolder top("zem-user-judge");
    ASSERT_TRUE(top.Ok());
    ASSERT_TRUE(GiveEntry(top.Path(), {0, 0, 0755}));
    const std::vector<sUserFolder> folders = MakeUserFolders(top.Path(), "#!/bin/sh\n");
    ASSERT_FALSE(folders.empty());
    const sProgramStarter real = WithRealSteps({});
    for (const sUserFolder& folder : folders) {
        SCOPED_TRACE(folder.what);
        const int judged = InChildAs(kRightsUser, 002, [&] {
            return real.judge(folder.program).who == sPathChanger::eWho::Nobody ? 0 : 1;
        });
        EXPECT_EQ(judged, folder.his ? 0 : 1);
    }
}

// No program found: the failure says so, never what an earlier start said.
TEST_F(LauncherTest, NoServerGivesFourMissingBoxesThenTheFailureAndClosesTheWindow)
{
    startReason = {sServerReason::eFrom::StandardError, "Halvex refuses to serve: an earlier start's words", {}};
    MakeLauncher();
    launcher->LaunchDeviceServer();
    const std::vector<sMessageBox> expected = {
        {kServerMissingText, "Module missing", eBoxIcon::Error, false},
        {kServerMissingText, "Module missing", eBoxIcon::Error, false},
        {kServerMissingText, "Module missing", eBoxIcon::Error, false},
        {kServerMissingText, "Module missing", eBoxIcon::Error, false},
        {"Failed to start Device Server.\n\nthere is no Halvex at /opt/zem/common/Halvex nor at /opt/zem/bin/Halvex.",
         "", eBoxIcon::None, false},
    };
    EXPECT_EQ(bridge.Boxes(), expected);
    EXPECT_EQ(bridge.Count("status:Launching Device Server..."), 4);
    EXPECT_EQ(bridge.Count("close"), 1);
    EXPECT_EQ(bridge.Events().back(), "close");
    EXPECT_EQ(logic.Count("InitializeAllEngines"), 0);
    EXPECT_FALSE(app.IsDeviceServerReady());
    EXPECT_EQ(ready, 0);
}

TEST_F(LauncherTest, TheProgramsOwnFolderIsTheSecondPlaceAndTheConnectionFollows)
{
    files = {"/opt/zem/bin/Halvex"};
    MakeLauncher();
    logic.onCall = [this](const std::string& name) { bridge.Note("call:" + name); };
    EXPECT_TRUE(launcher->LaunchDeviceServer());
    EXPECT_EQ(bridge.Events(),
              (std::vector<std::string>{"status:Launching Device Server...", "start:/opt/zem/bin/Halvex",
                                        "call:InitializeAllEngines", "call:GetNICList", "call:ListenOnNICs",
                                        "call:SinglePoll", "call:InitializeInterfaceInfo"}));
    for (const auto& call : logic.Calls()) {
        if (call.name == "SinglePoll") {
            EXPECT_EQ(call.detail, "00:00:00:00:00:00;00:B0:52:00:0A:02;");  // every NIC of the list
        }
    }
    EXPECT_TRUE(app.IsDeviceServerReady());
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(bridge.Boxes().empty());

    // Both present: the common folder wins.
    files = {"/opt/zem/common/Halvex", "/opt/zem/bin/Halvex"};
    bridge.Clear();
    EXPECT_TRUE(launcher->LaunchDeviceServerProgram());
    EXPECT_EQ(bridge.Events(), (std::vector<std::string>{"start:/opt/zem/common/Halvex"}));
}

// A Halvex that a user besides root and this one can change is not
// started: another user's program would run as this one, and what it said
// would be shown as the server's. The next place is tried; each file passed
// over is named in the log, with who can change it, and where none is
// started, in the boxes. What a start said earlier is never shown.
TEST_F(LauncherTest, AHalvexAnotherUserCanChangeIsPassedOverAndNamed)
{
    using eWho = sPathChanger::eWho;
    const std::string passedOver = "/opt/zem/common/Halvex was not started: /opt/zem/common can be changed by its "
                                   "owner, " + UserName(65534) +
                                   "; a Halvex is started only where no user but root and you can change it.";
    files = {"/opt/zem/common/Halvex", "/opt/zem/bin/Halvex"};
    changers["/opt/zem/common/Halvex"] = {eWho::Owner, "/opt/zem/common", 65534};
    startReason = {sServerReason::eFrom::StandardError, "another user's program's words", {}};
    MakeLauncher();
    EXPECT_TRUE(launcher->LaunchDeviceServer());
    EXPECT_EQ(bridge.Count("start:/opt/zem/common/Halvex"), 0);
    EXPECT_EQ(bridge.Count("start:/opt/zem/bin/Halvex"), 1);
    EXPECT_TRUE(bridge.Boxes().empty());
    EXPECT_TRUE(LogHas(passedOver));

    // The program's own folder's, a link: neither is started.
    files = {"/opt/zem/common/Halvex", "/opt/zem/bin/Halvex"};
    changers["/opt/zem/bin/Halvex"] = {eWho::Link, "/opt/zem/bin/Halvex", 0};
    bridge.Clear();
    EXPECT_FALSE(launcher->LaunchDeviceServer());
    const std::string link = "/opt/zem/bin/Halvex was not started: /opt/zem/bin/Halvex is not a plain file (a "
                             "symbolic link, say) and may lead anywhere; a Halvex is started only where no user but "
                             "root and you can change it.";
    const sMessageBox missing{std::string(kServerMissingText) + "\n\n" + passedOver + "\n\n" + link,
                              kServerMissingCaption, eBoxIcon::Error, false};
    EXPECT_EQ(bridge.Boxes(), (std::vector<sMessageBox>{missing, missing, missing, missing,
                                                        {std::string(kServerFailedText) + "\n\n" + passedOver +
                                                             "\n\n" + link,
                                                         "", eBoxIcon::None, false}}));
    EXPECT_EQ(bridge.Count("start:/opt/zem/common/Halvex") + bridge.Count("start:/opt/zem/bin/Halvex"), 0);
    EXPECT_FALSE(LogHas("another user's program's words"));

    // Passed over, with no Halvex in the program's own folder.
    files = {"/opt/zem/common/Halvex"};
    bridge.Clear();
    EXPECT_FALSE(launcher->LaunchDeviceServer());
    ASSERT_FALSE(bridge.Boxes().empty());
    EXPECT_EQ(bridge.Boxes().front().text, std::string(kServerMissingText) + "\n\n" + passedOver);
    EXPECT_EQ(bridge.Boxes().back().text, std::string(kServerFailedText) + "\n\n" + passedOver +
                                              "\n\nthere is no Halvex at /opt/zem/bin/Halvex.");
}

// The real judge on real folders: ZEM in a folder of the user's, in a
// folder every user may write (`<tmp>/X/ZEM`), where `<tmp>/common` may be
// another user's; with the user allowed as the launcher allows the one who
// runs it.
TEST_F(LauncherTest, OnlyAHalvexNoOtherUserCanChangeIsStartedFromRealFolders)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give folders to other users");
    }
    constexpr uid_t kUser = 65534;    // who runs ZEM
    constexpr uid_t kOther = 65533;
    TempFolder top("zem-launcher-judge");
    ASSERT_TRUE(top.Ok());
    const std::string shared = top.Path() + "/shared";
    const std::string exeFolder = shared + "/X";
    const std::string common = shared + "/common";
    const auto halvexIn = [&](const std::string& folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Halvex") << "#!/bin/sh\n";
        return ::chmod((folder + "/Halvex").c_str(), 0755) == 0;
    };
    ASSERT_TRUE(GiveEntry(top.Path(), {0, 0, 0755}));
    // Named as the words the judge's own test checks give them.
    const auto owner = [&](uid_t uid) { return WhoCanChangeInWords({sPathChanger::eWho::Owner, common, uid}, eNameless::InWords); };
    const struct {
        const char* what;
        sEntryRights shared;
        sEntryRights common;
        std::optional<uid_t> user;   // who runs ZEM; none: this process, as the real launcher judges
        std::string started;         // "": the one in ZEM's own folder
        std::string who;             // who can change `common`, in the log
    } kCases[] = {
        {"another user's folder in a sticky folder all may write", {0, 0, 01777}, {kOther, kOther, 0755}, kUser, "",
         owner(kOther)},
        {"another user's folder", {0, 0, 0755}, {kOther, 0, 0755}, kUser, "", owner(kOther)},
        {"a group may write it", {0, 0, 0755}, {0, kOther, 0775}, kUser, "",
         WhoCanChangeInWords({sPathChanger::eWho::Group, common, kOther}, eNameless::InWords)},
        {"all may write it", {0, 0, 0755}, {kUser, 0, 0757}, kUser, "", "every user"},
        {"his own folder in a sticky folder all may write", {0, 0, 01777}, {kUser, 0, 0755}, kUser,
         common + "/Halvex", ""},
        {"root's folders", {0, 0, 0755}, {0, 0, 0755}, kUser, common + "/Halvex", ""},
        {"a user's folder, run as root", {0, 0, 01777}, {kUser, kUser, 0755}, std::nullopt, "", owner(kUser)},
        {"root's folders, run as root", {0, 0, 01777}, {0, 0, 0755}, std::nullopt, common + "/Halvex", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(shared);
        ASSERT_TRUE(halvexIn(exeFolder));
        ASSERT_TRUE(halvexIn(common));
        ASSERT_TRUE(GiveEntry(exeFolder, {c.user.value_or(0), 0, 0755}));
        ASSERT_TRUE(GiveEntry(common, c.common));
        ASSERT_TRUE(GiveEntry(shared, c.shared));
        sProgramStarter starter;
        if (c.user) {
            starter.judge = [user = *c.user](const std::string& path) { return WhoElseCanChange(path, user); };
        }
        MakeLauncherWith(std::move(starter), exeFolder);
        bridge.Clear();
        const size_t logged = LogText().size();
        ASSERT_TRUE(launcher->LaunchDeviceServerProgram());
        const std::string started = c.started.empty() ? exeFolder + "/Halvex" : c.started;
        EXPECT_EQ(bridge.Events(), (std::vector<std::string>{"start:" + started}));
        const std::string named = common + "/Halvex was not started: " + common + " can be changed by " + c.who;
        const std::string log = LogText().substr(logged);
        EXPECT_EQ(log.find(named) != std::string::npos, !c.who.empty()) << log;
        EXPECT_EQ(log.find("was not started") != std::string::npos, !c.who.empty()) << log;
    }
}

// The server connected to could open no interface, as its own run in its
// log says: one box with the reason, once, and a log line each launch. What
// the start said (a refusal beside a server already serving) is not shown.
TEST_F(LauncherTest, AServerThatCouldOpenNoInterfaceIsNamedInOneBox)
{
    const std::string serverLog = "/run/user/1000/halvex/Halvex.log";
    const std::string reason =
        "Halvex lacks the raw-frame rights; as root, run: setcap cap_net_raw+ep /opt/zem/bin/Halvex";
    startReason = {sServerReason::eFrom::StandardError, "Halvex refuses to serve: not the server talked to", {}};
    noInterfaceReason = {sServerReason::eFrom::Log, reason + "\x1b[2J", serverLog};
    files = {"/opt/zem/bin/Halvex"};
    MakeLauncher();
    EXPECT_TRUE(launcher->LaunchDeviceServer());
    const std::string text =
        "The Device Server could open no network interface: " + reason + "\\x1b[2J.\n\nIts log: " + serverLog;
    EXPECT_EQ(bridge.Boxes(), (std::vector<sMessageBox>{{text, "Device Server", eBoxIcon::Warning, false}}));
    EXPECT_TRUE(LogHas("The Device Server could open no network interface: " + reason));
    EXPECT_FALSE(LogHas("not the server talked to"));
    // The launch after a loss: logged again, no second box.
    bridge.Clear();
    EXPECT_TRUE(launcher->LaunchDeviceServer());
    EXPECT_TRUE(bridge.Boxes().empty());

    // A server that opened an interface: nothing to say.
    noInterfaceReason = {};
    MakeLauncher();
    EXPECT_TRUE(launcher->LaunchDeviceServer());
    EXPECT_TRUE(bridge.Boxes().empty());
}

TEST_F(LauncherTest, ConnectionFailuresCountAsAttempts)
{
    files = {"/opt/zem/bin/Halvex"};
    MakeLauncher();
    int inits = 0;
    logic.results["InitializeAllEngines"] = 10;
    logic.onCall = [&](const std::string& name) {
        if (name == "InitializeAllEngines" && ++inits == 4) {
            logic.results["InitializeAllEngines"] = 0;  // the fourth attempt connects
        }
    };
    EXPECT_TRUE(launcher->LaunchDeviceServer());
    EXPECT_EQ(inits, 4);
    EXPECT_EQ(bridge.Count("start:/opt/zem/bin/Halvex"), 4);
    EXPECT_TRUE(bridge.Boxes().empty());
    EXPECT_TRUE(app.IsDeviceServerReady());

    logic.results["InitializeAllEngines"] = 10;
    logic.onCall = {};
    bridge.Clear();
    EXPECT_FALSE(launcher->LaunchDeviceServer());
    EXPECT_EQ(bridge.Boxes(), (std::vector<sMessageBox>{{"Failed to start Device Server.", "", eBoxIcon::None, false}}));
    EXPECT_FALSE(app.IsDeviceServerReady());

    // What the last start said, and where: the box passes it on.
    using eFrom = sServerReason::eFrom;
    const std::string refused = "Halvex refuses to serve: /opt/zem/bin/Halvex holds the raw-frame rights, which serve "
                                "only its owner (root) and the members of its group (root), and bob is neither; as "
                                "root, run: chown bob:root /opt/zem/bin/Halvex";
    const struct {
        const char* what;
        sServerReason start;
        std::string text;
    } kCases[] = {
        {"its standard error", {eFrom::StandardError, refused, {}},
         "Failed to start Device Server.\n\n" + refused + ".\n\nFrom Halvex's standard error."},
        {"a program that could not be started", {eFrom::Client, "/opt/zem/bin/Halvex could not be started: x", {}},
         "Failed to start Device Server.\n\n/opt/zem/bin/Halvex could not be started: x."},
        {"a start that gave way", {}, "Failed to start Device Server."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        startReason = c.start;
        bridge.Clear();
        EXPECT_FALSE(launcher->LaunchDeviceServer());
        EXPECT_EQ(bridge.Boxes(), (std::vector<sMessageBox>{{c.text, "", eBoxIcon::None, false}}));
        if (!c.start.Empty()) {
            EXPECT_TRUE(LogHas(c.start.text));
        }
    }
}

TEST_F(LauncherTest, RelaunchesRunOneAtATimeAndALossDuringOneGivesOneMore)
{
    files = {"/opt/zem/bin/Halvex"};
    MakeLauncher();
    // The relaunch's connection waits until the test has reported two more losses.
    std::mutex gate;
    std::condition_variable opened;
    bool hold = false;
    bool go = false;
    int inits = 0;
    logic.onCall = [&](const std::string& name) {
        if (name != "InitializeAllEngines") {
            return;
        }
        std::unique_lock lock(gate);
        ++inits;
        if (hold) {
            hold = false;
            opened.notify_all();
            opened.wait(lock, [&] { return go; });
        }
    };
    // However the test ends (an assertion returns early), the launcher's
    // thread is let through and stopped before what its calls use goes.
    const CAtEnd letThrough([&] {
        {
            std::lock_guard lock(gate);
            go = true;
        }
        opened.notify_all();
        launcher->Stop();
        logic.onCall = {};
    });
    launcher->Start();
    ASSERT_TRUE(WaitFor("start:/opt/zem/bin/Halvex"));
    for (int i = 0; i < 1000 && ready < 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ready, 1);
    {
        std::lock_guard lock(gate);
        hold = true;
    }
    launcher->RequestRelaunch();
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(opened.wait_for(lock, 10s, [&] { return !hold; }));
    }
    launcher->RequestRelaunch();
    launcher->RequestRelaunch();
    {
        std::lock_guard lock(gate);
        go = true;
    }
    opened.notify_all();
    for (int i = 0; i < 1000 && ready < 3; ++i) std::this_thread::sleep_for(10ms);
    launcher->Stop();
    EXPECT_EQ(ready, 3);
    EXPECT_EQ(inits, 3);
    EXPECT_EQ(bridge.Count("start:/opt/zem/bin/Halvex"), 3);
}

TEST_F(LauncherTest, ClosingMidAttemptReturnsAtOnce)
{
    // Waits of an hour: only the stop can end them.
    files = {"/opt/zem/bin/Halvex"};
    MakeLauncher({1h, 1h, 4});
    launcher->Start();
    ASSERT_TRUE(WaitFor("status:Launching Device Server..."));
    launcher->Stop();
    EXPECT_EQ(bridge.Count("start:/opt/zem/bin/Halvex"), 0);
    EXPECT_EQ(bridge.Count("close"), 0);

    // Stopped during the wait before the connection, and during a box.
    bridge.Clear();
    MakeLauncher({1ms, 1h, 4});
    launcher->Start();
    ASSERT_TRUE(WaitFor("start:/opt/zem/bin/Halvex"));
    launcher->Stop();
    EXPECT_EQ(logic.Count("InitializeAllEngines"), 0);

    files.clear();
    bridge.Clear();
    bridge.SetHoldBoxes(true);
    MakeLauncher();
    launcher->Start();
    ASSERT_TRUE(bridge.WaitForOpenBox());
    launcher->Stop();
    EXPECT_EQ(bridge.Boxes().size(), 1u);
    EXPECT_EQ(bridge.Count("close"), 0);
    launcher->RequestRelaunch();  // dropped after the stop
    EXPECT_EQ(bridge.Boxes().size(), 1u);
}

} // namespace
