#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestUsers.h"
#include "platform/COSCalls.h"
#include "platform/PathChanger.h"
#include "platform/PcapVersion.h"
#include "platform/StdDescriptors.h"

namespace {

TEST(COSCallsTest, TimeTexts)
{
    const struct {
        sLocalTime time;
        const char* timeText;
        const char* dateTimeText;
    } kCases[] = {
        {{2014, 2, 3, 17, 0, 0, 0}, "17:00:00.000", "02-03-2014 (mm-dd-yyyy)  17:00:00.000"},
        {{2026, 12, 14, 9, 5, 7, 4}, "09:05:07.004", "12-14-2026 (mm-dd-yyyy)  09:05:07.004"},
        {{2026, 12, 14, 21, 20, 46, 92}, "21:20:46.092", "12-14-2026 (mm-dd-yyyy)  21:20:46.092"},
        {{1999, 1, 31, 23, 59, 59, 123}, "23:59:59.123", "01-31-1999 (mm-dd-yyyy)  23:59:59.123"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.timeText);
        EXPECT_EQ(FormatTimeText(c.time), c.timeText);
        EXPECT_EQ(FormatDateTimeText(c.time), c.dateTimeText);
    }
    // 92 ms and 104 ms of one second read in their order.
    EXPECT_LT(FormatTimeText({2026, 1, 1, 21, 20, 48, 92}),
              FormatTimeText({2026, 1, 1, 21, 20, 48, 104}));
}

TEST(COSCallsTest, DirectoryOfCutsAtTheLastSlash)
{
    EXPECT_EQ(COSCalls::DirectoryOf("/opt/halvex/bin/ZEM"), "/opt/halvex/bin");
    EXPECT_EQ(COSCalls::DirectoryOf("ZEM"), "ZEM");
    const std::string own = COSCalls::GetInstance().GetModuleDirectory("ZEM");
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own.back(), '/');
    struct stat st {};
    EXPECT_EQ(stat((own + "/platform_oscalls_test").c_str(), &st), 0);
}

// A start of the device server tells only its own reason: no program, a
// program that cannot run, or the line it wrote on its standard error (read
// on a pipe, the only descriptor it gets besides /dev/null), or how it ended;
// nothing when it gave way with 0, never an older run's words in the log.
TEST(COSCallsTest, AStartTellsOnlyItsOwnReason)
{
    TempRuntimeDir dir;
    std::ofstream(dir.Path() + "/Halvex.log") << "09:00:00.000 Halvex refuses to serve: an older run's words\n";
    const std::string program = dir.Path() + "/Halvex";
    const std::string refusal = "Halvex refuses to serve: " + program + " is not yours; as root, run: chown";
    const std::string note = "Halvex: XDG_RUNTIME_DIR (/run/x) is not used: it is not yours; the runtime folder is /tmp/y";
    const std::string warning = "Halvex: warning: " + program + " carries the raw-frame rights and belongs to a user, who "
                                "can change what it holds and keep them";
    using eFrom = sServerReason::eFrom;
    const struct {
        const char* what;
        const char* path;     // nullptr: the program; else a path of its own
        std::string script;   // empty: no file; "-": a file that cannot run
        int result;
        eFrom from;
        std::string text;     // "~..." : the text ends with the rest
    } kCases[] = {
        {"no program", nullptr, "", 2, eFrom::Client, "there is no Halvex at " + program},
        {"a relative path", "Halvex", "", 2, eFrom::Client, "there is no Halvex at Halvex"},
        {"a file that cannot run", nullptr, "-", 2, eFrom::Client, program + " could not be started: Permission denied"},
        {"setuid, before its log", nullptr,
         "echo '" + note + "' >&2\necho 'Halvex: Halvex must not run setuid or setgid (x is setuid root); as root, run: "
                           "chmod 0700 x' >&2\nexit 1",
         33, eFrom::StandardError, "Halvex must not run setuid or setgid (x is setuid root); as root, run: chmod 0700 x"},
        {"a runtime folder of another user", nullptr,
         "echo '" + note + "' >&2\necho 'Halvex: the runtime folder /tmp/y cannot hold the instance lock: it belongs to "
                           "another user (uid 0)' >&2\nexit 1",
         33, eFrom::StandardError,
         "Halvex: the runtime folder /tmp/y cannot hold the instance lock: it belongs to another user (uid 0)"},
        {"a refusal, then other lines", nullptr, "echo '" + refusal + "' >&2\necho 'Halvex: later' >&2\nexit 1", 33,
         eFrom::StandardError, refusal},
        {"any line of a failed start", nullptr,
         "echo 'Halvex: started (pid 1) now' >&2\necho 'Halvex: cannot drop rights' >&2\necho 'Halvex: started (pid 2)' "
         ">&2\nexit 1",
         33, eFrom::StandardError, "Halvex: cannot drop rights"},
        {"a failed start that said nothing", nullptr, "echo '" + note + "' >&2\nexit 3", 33, eFrom::Client,
         "~) ended with exit code 3 and gave no reason"},
        {"a start ended by a signal", nullptr, "kill -TERM $$", 33, eFrom::Client,
         "~) was ended by signal 15 (SIGTERM)"},
        {"a start that gave way", nullptr, "echo 'Halvex: a line' >&2\nexit 0", 33, eFrom::None, ""},
        // A warning is said by a start that serves: never a reason.
        {"a warning, then a failed start that said nothing more", nullptr, "echo '" + warning + "' >&2\nexit 1", 33,
         eFrom::Client, "~) ended with exit code 1 and gave no reason"},
        {"a warning, then a line of a failed start", nullptr,
         "echo '" + warning + "' >&2\necho 'Halvex: cannot drop rights' >&2\necho '" + warning + "' >&2\nexit 1", 33,
         eFrom::StandardError, "Halvex: cannot drop rights"},
        // Read to its end though only the start is kept: it never waits for us.
        {"more than is kept", nullptr,
         "i=0\nwhile [ $i -lt 3000 ]; do echo 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"
         " >&2; i=$((i+1)); done\necho '" + refusal + "' >&2\nexit 1",
         33, eFrom::Client, "~) ended with exit code 1 and gave no reason"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(program);
        if (!c.script.empty()) {
            std::ofstream(program) << "#!/bin/sh\n" << (c.script == "-" ? "" : c.script) << "\n";
            ASSERT_EQ(chmod(program.c_str(), c.script == "-" ? 0600 : 0700), 0);
        }
        EXPECT_EQ(COSCalls::StartProgram(c.path ? c.path : program), c.result);
        const auto start = COSCalls::LatestStart();
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(start->WaitEnded(std::chrono::seconds(30)));
        const sServerReason reason = COSCalls::GetInstance().GetStartReason();
        EXPECT_EQ(reason.from, c.from);
        if (c.text.starts_with("~")) {
            EXPECT_TRUE(reason.text.starts_with("Halvex (pid " + std::to_string(start->Pid()) + ")")) << reason.text;
            EXPECT_TRUE(reason.text.ends_with(c.text.substr(1))) << reason.text;
        } else {
            EXPECT_EQ(reason.text, c.text);
        }
        EXPECT_LE(start->Said().size(), CDeviceServerStart::kKeptBytes);
    }
    EXPECT_EQ(COSCalls::LatestStart()->Said().size(), CDeviceServerStart::kKeptBytes);
}

// A client starts only a Halvex that no user but root and itself can
// change: one in a folder others may write is not started, and the start
// says which file, and who can change it; one in the user's own folders is.
TEST(COSCallsTest, AProgramAnotherUserCanChangeIsNotStarted)
{
    TempFolder top("halvex-judged-start");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(chmod(top.Path().c_str(), 0755), 0);
    const auto make = [&](const std::string& folder, mode_t mode) {
        const std::string program = top.Path() + "/" + folder + "/Halvex";
        std::filesystem::create_directory(top.Path() + "/" + folder);
        std::ofstream(program) << "#!/bin/sh\nexit 0\n";
        chmod(program.c_str(), 0700);
        chmod((top.Path() + "/" + folder).c_str(), mode);
        return program;
    };
    const std::string own = make("own", 0755);
    ASSERT_EQ(WhoElseCanChange(own, geteuid()).who, sPathChanger::eWho::Nobody)
        << "the temporary folder lies where users other than root and this one can change it: set TMPDIR to such a "
           "folder";
    EXPECT_EQ(CDeviceServerStart::StartJudged(own, geteuid())->Result(), 33);

    const struct {
        const char* what;
        std::string program;
        std::string text;
    } kCases[] = {
        // Others may write these, whatever group the folders take from the
        // user who runs the test.
        {"a folder all may write", make("open", 0757),
         top.Path() + "/open/Halvex was not started: " + top.Path() +
             "/open can be changed by every user; a Halvex is started only where no user but root and you can change "
             "it"},
        {"a sticky folder all may write", make("sticky", 01757),
         top.Path() + "/sticky/Halvex was not started: " + top.Path() +
             "/sticky can be changed by every user; a Halvex is started only where no user but root and you can "
             "change it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string marker = c.program + ".ran";
        std::ofstream(c.program) << "#!/bin/sh\ntouch '" << marker << "'\n";
        const auto start = CDeviceServerStart::StartJudged(c.program, geteuid());
        EXPECT_EQ(start->Result(), 0);
        EXPECT_EQ(start->State(), CDeviceServerStart::eState::Refused);
        // Had it run, it would have left its mark by its end.
        EXPECT_TRUE(start->WaitEnded(std::chrono::seconds(30)));
        const sServerReason reason = start->Reason();
        EXPECT_EQ(reason.from, sServerReason::eFrom::Client);
        EXPECT_EQ(reason.text, c.text);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

// Run by an ordinary user, a client's start allows him: his own folders
// pass, under a umask of 002 too (his own group may write them), another
// user's do not, nor one a group with other members may write.
TEST(COSCallsTest, AnOrdinaryUsersStartAllowsHimAndHisOwnGroupAlone)
{
    NEED_ROOT_AND_USERS();
    TempFolder top("halvex-user-start");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(chmod(top.Path().c_str(), 0755), 0);
    const std::vector<sUserFolder> folders = MakeUserFolders(top.Path(), "#!/bin/sh\nexit 0\n");
    ASSERT_FALSE(folders.empty());
    for (const sUserFolder& folder : folders) {
        SCOPED_TRACE(folder.what);
        const int started = InChildAs(kRightsUser, 002, [&] {
            const auto start = CDeviceServerStart::StartJudged(folder.program, geteuid());
            start->WaitEnded(std::chrono::seconds(30));
            return start->State() == CDeviceServerStart::eState::Refused ? 1 : start->Result() == 33 ? 0 : 2;
        });
        EXPECT_EQ(started, folder.his ? 0 : 1);
    }
}

// Asked at once, as a client asks after its last attempt, a start that has
// not yet said why is given time to end: its line, not nothing. (The script
// pauses so that the question comes first.)
TEST(COSCallsTest, AReasonAskedBeforeTheStartEndedIsItsLine)
{
    TempRuntimeDir dir;
    const std::string program = dir.Path() + "/Halvex";
    const std::string line = "Halvex: the runtime folder /tmp/y cannot hold the instance lock: it belongs to another "
                             "user (uid 0)";
    std::ofstream(program) << "#!/bin/sh\nsleep 0.5\necho '" << line << "' >&2\nexit 1\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    ASSERT_GT(COSCalls::StartProgram(program), 32);
    const sServerReason reason = COSCalls::GetInstance().GetStartReason();
    EXPECT_EQ(reason.from, sServerReason::eFrom::StandardError);
    EXPECT_EQ(reason.text, line);
    EXPECT_TRUE(COSCalls::LatestStart()->WaitEnded(std::chrono::seconds(30)));
}

// Started apart, with stdin and stdout on /dev/null and our pipe as its only
// other descriptor; a start still running tells its reason line once read.
// Started by a client whose standard input is closed, so that the pipe's
// first end comes as descriptor 0 and must be moved above the standard
// ones, still closed on exec.
TEST(COSCallsTest, AStartGetsDevNullAndOnePipe)
{
    TempRuntimeDir dir;
    const std::string program = dir.Path() + "/Halvex";
    std::ofstream(program) << "#!/bin/sh\necho 'Halvex refuses to serve: still here' >&2\nexec sleep 60\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    const int input = fcntl(0, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(input, 0);
    ASSERT_EQ(close(0), 0);
    const int started = COSCalls::StartProgram(program);
    const int restored = dup2(input, 0);
    close(input);
    ASSERT_EQ(restored, 0);
    ASSERT_GT(started, 32);
    const auto start = COSCalls::LatestStart();
    // Once it said its line: asked before, the reason would wait for its end.
    for (int i = 0; i < 3000 && start->Said().find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(start->State(), CDeviceServerStart::eState::Running);
    const sServerReason reason = COSCalls::GetInstance().GetStartReason();
    EXPECT_EQ(reason.from, sServerReason::eFrom::StandardError);
    EXPECT_EQ(reason.text, "Halvex refuses to serve: still here");
    // Its descriptors, as the program it became holds them.
    std::map<std::string, std::string> held;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(start->Pid()) + "/fd")) {
        std::error_code ec;
        held[fd.path().filename()] = std::filesystem::read_symlink(fd.path(), ec).string();
    }
    EXPECT_EQ(held["0"], "/dev/null");
    EXPECT_EQ(held["1"], "/dev/null");
    EXPECT_TRUE(held["2"].starts_with("pipe:")) << held["2"];
    // Neither end of that pipe under another number (what this test program
    // inherited and passes on is no concern here).
    const std::string ours = held["2"];
    EXPECT_EQ(std::count_if(held.begin(), held.end(), [&](const auto& fd) { return fd.second == ours; }), 1)
        << ::testing::PrintToString(held);
    EXPECT_NE(getsid(start->Pid()), getsid(0));
    ASSERT_EQ(kill(start->Pid(), SIGKILL), 0);
    EXPECT_TRUE(start->WaitEnded(std::chrono::seconds(30)));
}

TEST(StdDescriptorsTest, ClosedStandardDescriptorsAreFilled)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(0);
        close(2);
        const bool ok = KeepStandardDescriptorsOpen() && fcntl(0, F_GETFD) != -1 && fcntl(2, F_GETFD) != -1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

// The main program checks libpcap without linking it: the loader finds the
// installed library and its version passes the device server's rule.
TEST(PcapVersionTest, ReadThroughTheLoader)
{
    const auto version = ReadPcapLibVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(IsPcapVersionSupported(*version)) << *version;
}
