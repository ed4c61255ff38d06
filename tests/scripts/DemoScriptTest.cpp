// scripts/demo on the test build's programs (--bin), without a display: it
// runs Quillon against the simulated adapters in namespaces of its own, with
// upgrade files they take, so that every case passes, and keeps the report
// as a file of its own; stopped part way (twice, by SIGTERM, during its
// build), failing, or refused as a second demo, it leaves no namespace,
// process, folder or lock file behind, and what one killed outright left,
// the next one removes. Its lock is root's alone, taken before it builds, and
// held by none of the programs it runs, which run from copies in its folder.
// A case that fails ends it with 1. Run by a user, it builds as him with his
// PATH, whatever PATH sudo gives root. Each test gives the demo a suffix of
// its own, so parallel runs never meet.
// The OEM preference helper the demo uses for ZEM's WIFI page is checked
// here too.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "COEMPrefsFile.h"
#include "fixtures/OverlaidEtc.h"
#include "fixtures/StandInGetent.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/TextSearch.h"
#include "fixtures/EntryRights.h"
#include "fixtures/TestUsers.h"
#include "fixtures/netns/CTestNetwork.h"
#include "platform/RunProgram.h"
#include "scripts/CRunningProgram.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Copies the files of the checkout that the demo reads (its script, the
// judge, the set-up and the sanitizer's suppressions) into `top`, as `owner`
// and `group` with their own modes; false where a step fails.
bool CopyDemoCheckout(const std::string& top, uid_t owner, gid_t group)
{
    std::error_code error;
    for (const char* folder : {"", "/scripts", "/tests"}) {
        fs::create_directories(top + folder, error);
        if (error || ::chown((top + folder).c_str(), owner, group) != 0 || ::chmod((top + folder).c_str(), 0755) != 0) {
            return false;
        }
    }
    for (const char* file : {"/scripts/demo", "/scripts/path-judge", "/scripts/setup", "/tests/lsan.supp"}) {
        fs::copy_file(std::string(HALVEX_SOURCE_DIR) + file, top + file, fs::copy_options::overwrite_existing, error);
        if (error || ::chown((top + file).c_str(), owner, group) != 0) {
            return false;
        }
    }
    return true;
}

// The demo runs from a copy of those files, its runner's, made once for the test
// program: it judges the whole checkout it lies in before it runs anything
// of it, and the build folder of the real one holds what other tests make
// meanwhile.
const std::string& DemoTop()
{
    static const TempFolder folder("demo-checkout");
    static const bool copied = folder.Ok() && ::chmod(folder.Path().c_str(), 0755) == 0 &&
                               CopyDemoCheckout(folder.Path() + "/checkout", ::geteuid(), ::getegid());
    static const std::string top = copied ? folder.Path() + "/checkout" : std::string();
    return top;
}

const std::string kScript = "/scripts/demo";   // under DemoTop()
// Generous bounds, guards against a hang: Quillon takes about two minutes
// for the two adapters at production pacing.
constexpr auto kWholeRun = 280s;
constexpr auto kStep = 60s;

// The demo (of the checkout at `top`) without a display, whatever the
// test's session has.
std::vector<std::string> Command(const std::vector<std::string>& arguments, const std::string& top = DemoTop())
{
    std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                  top + kScript};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

void WriteScript(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0) << path;
}

// What a demo of `suffix` left behind: its namespaces (as `ip netns list`
// shows them), its folders in /tmp, its lock file, and processes that run
// from its folder, name it, or are in process group `group`.
std::vector<std::string> Leftovers(const std::string& suffix, pid_t group = 0)
{
    const std::string base = "halvex-demo-" + suffix;
    std::vector<std::string> left;
    const sRunResult list = RunProgram({netns::FindIp(), "netns", "list"}, kStep);
    std::istringstream names(list.output);
    for (std::string line; std::getline(names, line);) {
        if (line.starts_with(base + "-")) {
            left.push_back("namespace " + line);
        }
    }
    std::error_code ec;
    for (fs::directory_iterator it("/tmp", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(base + ".")) {
            left.push_back("folder " + it->path().string());
        }
    }
    if (fs::exists("/run/" + base + ".lock", ec)) {
        left.push_back("lock file /run/" + base + ".lock");
    }
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename();
        if (id.find_first_not_of("0123456789") != std::string::npos ||
            netns::ProcessGone(static_cast<pid_t>(std::stol(id)))) {
            continue;
        }
        std::string cmdline = ReadText(it->path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        std::error_code noLink;
        const std::string exe = fs::read_symlink(it->path() / "exe", noLink).string();
        const bool inGroup = group > 0 && ::getpgid(static_cast<pid_t>(std::stol(id))) == group;
        if (inGroup || cmdline.find(base) != std::string::npos || exe.find(base) != std::string::npos) {
            left.push_back("process " + id + ": " + cmdline);
        }
    }
    return left;
}

std::string Lines(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items) {
        text += item + "\n";
    }
    return text;
}

// The program file of each process in the namespaces of a demo of `suffix`.
std::vector<std::string> ProgramFiles(const std::string& suffix)
{
    std::vector<std::string> files;
    for (const char* side : {"-zem", "-plc"}) {
        const sRunResult pids = RunProgram({netns::FindIp(), "netns", "pids", "halvex-demo-" + suffix + side}, kStep);
        std::istringstream list(pids.output);
        for (pid_t pid = 0; list >> pid;) {
            std::error_code gone;
            files.push_back(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone).string());
        }
    }
    return files;
}

// The demo started in a process group of its own, its output into a file,
// for a test that acts while it runs.
class CRunningDemo : public CRunningProgram
{
public:
    CRunningDemo(const std::vector<std::string>& arguments, const std::string& output,
                 const std::vector<std::string>& environment = {})
        : CRunningProgram(Command(arguments), Environment(environment), output)
    {
    }
};

class DemoScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || netns::FindIp().empty()) {
            HALVEX_SKIP_OR_FAIL("the demo needs root and the ip program for its network namespaces");
        }
        ASSERT_TRUE(m_folder.Ok());
    }

    // After a failure, what a demo left is removed, so that no test leaves
    // namespaces or programs behind.
    void TearDown() override
    {
        const std::string ip = netns::FindIp();
        for (const std::string& suffix : m_suffixes) {
            const std::string base = "halvex-demo-" + suffix;
            for (const char* side : {"-zem", "-plc"}) {
                const sRunResult pids = RunProgram({ip, "netns", "pids", base + side}, kStep);
                std::istringstream list(pids.output);
                for (pid_t pid = 0; list >> pid;) {
                    ::kill(pid, SIGKILL);
                }
                netns::RunCommand({ip, "netns", "del", base + side});
            }
            std::error_code ec;
            for (fs::directory_iterator it("/tmp", ec), end; !ec && it != end; it.increment(ec)) {
                if (it->path().filename().string().starts_with(base + ".")) {
                    std::error_code ignored;
                    fs::remove_all(it->path(), ignored);
                }
            }
            fs::remove("/run/" + base + ".lock", ec);
        }
    }

    // A demo's suffix of this test's own.
    std::string Suffix(const char* tag)
    {
        m_suffixes.push_back("t" + std::to_string(::getpid()) + "-" + tag);
        return m_suffixes.back();
    }

    // A bin folder whose plcsim fails at once, beside the build's Halvex
    // and Quillon: a demo with it ends at its first program.
    std::string FailingBin()
    {
        const std::string bin = m_folder.Path() + "/bin";
        fs::create_directory(bin);
        for (const char* program : {"Halvex", "Quillon", "upgrade-images"}) {
            fs::create_symlink(halvex::test::BinDir() + "/" + program, bin + "/" + program);
        }
        const std::string plcsim = bin + "/plcsim";
        std::ofstream(plcsim) << "#!/bin/sh\necho 'plcsim: cannot open plc0' >&2\nexit 1\n";
        EXPECT_EQ(::chmod(plcsim.c_str(), 0755), 0);
        return bin;
    }

    // A bin folder with the build's Halvex and upgrade-images and stand-ins
    // that start at once: a plcsim that says it is ready and waits (deaf to
    // SIGTERM when asked), answering nothing, and a Quillon that waits, or
    // writes a report of two cases passed and ends, or the build's own.
    enum class eQuillon { Waits, Reports, Built };
    std::string StandInBin(bool plcsimIgnoresTerm, eQuillon quillon)
    {
        const std::string bin = m_folder.Path() + "/standin";
        fs::create_directory(bin);
        for (const char* program : {"Halvex", "upgrade-images"}) {
            fs::create_symlink(halvex::test::BinDir() + "/" + program, bin + "/" + program);
        }
        WriteScript(bin + "/plcsim", std::string("#!/bin/sh\n[ \"$1\" = --ready-file ] || exit 2\n") +
                                         (plcsimIgnoresTerm ? "trap '' TERM\n" : "") + ": > \"$2\"\nexec sleep 600\n");
        if (quillon == eQuillon::Built) {
            fs::create_symlink(halvex::test::BinDir() + "/Quillon", bin + "/Quillon");
            return bin;
        }
        WriteScript(bin + "/Quillon",
                    quillon == eQuillon::Waits
                        ? "#!/bin/sh\nexec sleep 600\n"
                        : "#!/bin/sh\nprintf '%s' 'Success = <font color=\"green\"><b>2</b></font><br/>Failure = "
                          "<font color=\"red\"><b>0</b></font><br/>Not Tested = <font color=\"blue\"><b>0</b></font>' "
                          "> \"$(dirname \"$0\")/ZEMAutomationResult.html\"\n");
        return bin;
    }

    TempFolder m_folder{"demo-test"};
    std::vector<std::string> m_suffixes;
};

// True when a program running as uid and gid 65534 can open `path` to read.
bool OtherUserOpens(const std::string& path)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "cannot become uid 65534";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DemoScriptTest, WithoutADisplayQuillonFindsBothAdaptersAndItsReportIsKept)
{
    const std::string suffix = Suffix("run");
    const std::string report = m_folder.Path() + "/report.html";
    const sRunResult run = RunProgram(
        Command({"--bin", halvex::test::BinDir(), "--report", report, "--suffix", suffix}), kWholeRun);
    EXPECT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(Occurrences(run.output, "Status: Success - Found 2 local device(s)"), 1u) << run.output;
    EXPECT_EQ(Occurrences(run.output, "Status: Failed"), 0u) << run.output;
    EXPECT_NE(run.output.find("Report ready."), std::string::npos) << run.output;
    // Each adapter upgraded, with the files named, and the negative upgrades
    // refused for their spoiled names.
    EXPECT_EQ(Occurrences(run.output, "Tests Case: Upgrade Firmware\r\n"), 2u) << run.output;
    const size_t cases = Occurrences(run.output, "Tests Case: ");
    EXPECT_TRUE(run.output.ends_with("\ndemo: Quillon ran " + std::to_string(cases) + " cases: " +
                                     std::to_string(cases) + " passed, 0 failed; the report is " + report + "\n"))
        << run.output;
    const std::string page = ReadText(report);
    for (const char* adapter : {"00:B0:52:00:10:01", "00:B0:52:00:10:02"}) {
        EXPECT_NE(page.find(adapter), std::string::npos) << adapter << " is not in the report";
    }
    EXPECT_EQ(Lines(Leftovers(suffix)), "");
}

// Ctrl+C once the adapters run and Quillon starts: the demo ends with 130
// and takes everything with it. Meanwhile a second demo of the same name is
// refused and touches nothing of the first, and the programs in the first's
// namespaces run from its folder, not from --bin.
TEST_F(DemoScriptTest, StoppedPartWayItLeavesNothingAndASecondOneIsRefused)
{
    const std::string suffix = Suffix("stop");
    const std::vector<std::string> arguments{"--bin", halvex::test::BinDir(), "--report",
                                             m_folder.Path() + "/report.html", "--suffix", suffix};
    CRunningDemo demo(arguments, m_folder.Path() + "/output");
    ASSERT_GT(demo.Pid(), 0);
    ASSERT_TRUE(demo.WaitFor("demo: starting Quillon", kStep)) << demo.Output();

    const sRunResult second = RunProgram(Command(arguments), kStep);
    EXPECT_EQ(second.status, eRunStatus::Exited);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.output, "demo: another demo is running (it holds /run/halvex-demo-" + suffix +
                                 ".lock): end it first (Ctrl+C in its terminal), or give this one another --suffix\n");
    const std::string namespaces = Lines(Leftovers(suffix));
    EXPECT_NE(namespaces.find("namespace halvex-demo-" + suffix + "-zem"), std::string::npos) << namespaces;
    EXPECT_NE(namespaces.find("namespace halvex-demo-" + suffix + "-plc"), std::string::npos) << namespaces;
    const std::vector<std::string> files = ProgramFiles(suffix);
    EXPECT_FALSE(files.empty());
    for (const std::string& file : files) {
        EXPECT_TRUE(file.starts_with("/tmp/halvex-demo-" + suffix + ".")) << file;
    }

    ASSERT_EQ(::kill(-demo.Pid(), SIGINT), 0);
    EXPECT_EQ(demo.Exit(kStep), 130) << demo.Output();
    EXPECT_NE(demo.Output().find("demo: stopped by Ctrl+C"), std::string::npos) << demo.Output();
    EXPECT_FALSE(fs::exists(m_folder.Path() + "/report.html"));
    EXPECT_EQ(Lines(Leftovers(suffix, demo.Pid())), "");
}

// Ctrl+C, and a second one while it cleans up, or SIGTERM, with a plcsim
// deaf to SIGTERM: the clean-up runs to its end, SIGKILL ends the plcsim,
// and nothing is left. The exit code tells which signal stopped it.
TEST_F(DemoScriptTest, StoppedBySignalsItEndsEveryProgramAndLeavesNothing)
{
    const struct {
        const char* tag;
        int signal;
        bool toGroup;  // as the terminal sends Ctrl+C
        bool again;    // the same once more, during the clean-up
        int exitCode;
        const char* said;
    } kCases[] = {
        {"int2", SIGINT, true, true, 130, "demo: stopped by Ctrl+C\n"},
        {"term", SIGTERM, false, false, 143, "demo: stopped by SIGTERM\n"},
    };
    const std::string bin = StandInBin(true, eQuillon::Waits);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        const std::string suffix = Suffix(c.tag);
        CRunningDemo demo({"--bin", bin, "--report", m_folder.Path() + "/report.html", "--suffix", suffix},
                          m_folder.Path() + "/output-" + c.tag);
        ASSERT_GT(demo.Pid(), 0);
        ASSERT_TRUE(demo.WaitFor("demo: starting Quillon", kStep)) << demo.Output();
        ASSERT_EQ(::kill(c.toGroup ? -demo.Pid() : demo.Pid(), c.signal), 0);
        if (c.again) {
            // The plcsim deaf to SIGTERM holds the clean-up for its 5 s.
            ASSERT_TRUE(demo.WaitFor("demo: removing its network namespaces", kStep)) << demo.Output();
            ASSERT_EQ(::kill(c.toGroup ? -demo.Pid() : demo.Pid(), c.signal), 0);
        }
        EXPECT_EQ(demo.Exit(kStep), c.exitCode) << demo.Output();
        EXPECT_NE(demo.Output().find(c.said), std::string::npos) << demo.Output();
        EXPECT_EQ(demo.Output().find("could not remove"), std::string::npos) << demo.Output();
        EXPECT_EQ(Lines(Leftovers(suffix, demo.Pid())), "");
    }
}

// A second demo of the name is refused before it sets up or builds: the
// first, building (a stand-in cmake that records its calls and the files
// it holds open, and waits), holds the lock, which the build does not hold,
// and the record shows its call alone. Ctrl+C during the build stops the
// first with 130 and leaves nothing.
TEST_F(DemoScriptTest, ASecondDemoIsRefusedBeforeItBuildsAndCtrlCStopsTheBuild)
{
    const std::string suffix = Suffix("build");
    const std::string tools = m_folder.Path() + "/tools";
    fs::create_directory(tools);
    const std::string record = m_folder.Path() + "/cmake-calls";
    const std::string held = m_folder.Path() + "/cmake-descriptors";
    WriteScript(tools + "/cmake", "#!/bin/sh\nfor fd in /proc/$$/fd/*; do readlink \"$fd\"; done >> '" + held +
                                      "'\necho \"$*\" >> '" + record + "'\nexec sleep 600\n");
    const std::vector<std::string> path{"PATH=" + tools + ":" + std::string(std::getenv("PATH"))};
    const std::vector<std::string> arguments{"--report", m_folder.Path() + "/report.html", "--suffix", suffix};

    CRunningDemo first(arguments, m_folder.Path() + "/output", path);
    ASSERT_GT(first.Pid(), 0);
    // What it builds, where, and what that costs, said before the wait.
    ASSERT_TRUE(first.WaitFor("demo: building Halvex, Quillon, plcsim and upgrade-images optimised into " +
                                  DemoTop() + "/build/demo (about ",
                              kStep))
        << first.Output();
    for (int i = 0; i < 600 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(Occurrences(ReadText(record), "\n"), 1u);
    const std::string lock = "/run/halvex-demo-" + suffix + ".lock";
    EXPECT_NE(ReadText(held).find("/dev/null\n"), std::string::npos) << ReadText(held);
    EXPECT_EQ(ReadText(held).find(lock), std::string::npos) << ReadText(held);

    const sRunResult second = RunProgram(Command(arguments), kStep, path);
    EXPECT_EQ(second.status, eRunStatus::Exited);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.output, "demo: another demo is running (it holds /run/halvex-demo-" + suffix +
                                 ".lock): end it first (Ctrl+C in its terminal), or give this one another --suffix\n");
    EXPECT_EQ(Occurrences(ReadText(record), "\n"), 1u) << ReadText(record);

    ASSERT_EQ(::kill(-first.Pid(), SIGINT), 0);
    EXPECT_EQ(first.Exit(kStep), 130) << first.Output();
    EXPECT_NE(first.Output().find("demo: stopped by Ctrl+C\n"), std::string::npos) << first.Output();
    EXPECT_EQ(Lines(Leftovers(suffix, first.Pid())), "");
}

// The lock is root's alone, a regular file made anew, whatever was at its
// name: a symbolic link put there is not followed (its target stays as it
// was), and an older demo's lock open to all (0644) is removed, not taken
// over. Another user can open neither the lock nor hold it to refuse every
// demo.
TEST_F(DemoScriptTest, ItsLockIsRootsAloneAndNoLinkIsFollowed)
{
    const std::string target = m_folder.Path() + "/target";
    // Root's, 0600, as the lock is: only the name tells it apart.
    std::ofstream(target) << "root's secret\n";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const struct {
        const char* tag;
        bool link;  // else the older lock, 0644
    } kCases[] = {
        {"link", true},
        {"old644", false},
    };
    const std::string bin = StandInBin(false, eQuillon::Waits);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        const std::string suffix = Suffix(c.tag);
        const std::string lock = "/run/halvex-demo-" + suffix + ".lock";
        // Open while the demo runs, so that the new lock cannot get its inode.
        std::ifstream older;
        struct stat before{};
        if (c.link) {
            ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
        } else {
            std::ofstream(lock) << "an older demo's lock\n";
            ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
            older.open(lock);
            ASSERT_EQ(::stat(lock.c_str(), &before), 0);
        }

        CRunningDemo demo({"--bin", bin, "--report", m_folder.Path() + "/report.html", "--suffix", suffix},
                          m_folder.Path() + "/output-" + c.tag);
        ASSERT_GT(demo.Pid(), 0);
        ASSERT_TRUE(demo.WaitFor("demo: starting Quillon", kStep)) << demo.Output();
        struct stat held{};
        ASSERT_EQ(::lstat(lock.c_str(), &held), 0);
        EXPECT_TRUE(S_ISREG(held.st_mode));
        EXPECT_EQ(held.st_mode & 07777, 0600u);
        EXPECT_EQ(held.st_uid, 0u);
        if (!c.link) {
            EXPECT_NE(held.st_ino, before.st_ino);
        }
        EXPECT_EQ(ReadText(lock), "");
        EXPECT_FALSE(OtherUserOpens(lock));
        EXPECT_EQ(ReadText(target), "root's secret\n");

        ASSERT_EQ(::kill(-demo.Pid(), SIGINT), 0);
        EXPECT_EQ(demo.Exit(kStep), 130) << demo.Output();
        EXPECT_EQ(Lines(Leftovers(suffix, demo.Pid())), "");
    }
}

// --report naming another user's symbolic link in a folder all may write
// (sticky, root's): the report takes the link's place as a file of its
// own, and the file the link led to is left whole.
TEST_F(DemoScriptTest, AReportNamingAnotherUsersLinkReplacesTheLinkNotItsTarget)
{
    const std::string suffix = Suffix("link");
    const std::string shared = m_folder.Path() + "/pub";
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string target = m_folder.Path() + "/roots-file";
    std::ofstream(target) << "root's own\n";
    const std::string report = shared + "/report.html";
    ASSERT_EQ(::symlink(target.c_str(), report.c_str()), 0);
    ASSERT_EQ(::lchown(report.c_str(), 65534, 65534), 0);

    const sRunResult run = RunProgram(
        Command({"--bin", StandInBin(false, eQuillon::Reports), "--report", report, "--suffix", suffix}), kStep);
    EXPECT_TRUE(run.Succeeded()) << run.output;
    EXPECT_NE(run.output.find("demo: " + report +
                              " was a symbolic link: the report took its place, and what it led to is untouched\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(run.output.ends_with("\ndemo: Quillon ran 2 cases: 2 passed, 0 failed; the report is " + report +
                                     "\n"))
        << run.output;
    EXPECT_EQ(ReadText(target), "root's own\n");
    struct stat kept{};
    ASSERT_EQ(::lstat(report.c_str(), &kept), 0);
    EXPECT_TRUE(S_ISREG(kept.st_mode));
    EXPECT_NE(ReadText(report).find("Failure = <font color=\"red\"><b>0</b>"), std::string::npos);
    EXPECT_EQ(fs::directory_iterator(shared)->path(), fs::path(report)) << "a temporary file was left";
    EXPECT_EQ(Lines(Leftovers(suffix)), "");
}

// Adapters that fail to start: the demo says why and removes what it made.
TEST_F(DemoScriptTest, AStepThatFailsIsNamedAndLeavesNothing)
{
    const std::string suffix = Suffix("fail");
    const sRunResult run = RunProgram(
        Command({"--bin", FailingBin(), "--report", m_folder.Path() + "/report.html", "--suffix", suffix}), kStep);
    EXPECT_EQ(run.status, eRunStatus::Exited);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("demo: plcsim ended before it was ready: plcsim: cannot open plc0"), std::string::npos)
        << run.output;
    EXPECT_EQ(Lines(Leftovers(suffix)), "");
}

// The programs of a --bin folder run as root only where no user but root
// and the one who ran the demo can change them, his private group counting
// as him: another user's folder, or one a group with others may write, is
// refused before anything runs, a group that holds him and another user
// too (in an /etc overlay of the demo's own) among them; the caller's own
// folder as a umask of 002 leaves it goes on (to the failing plcsim),
// unless the group database cannot be read whole (a stand-in getent whose
// listing fails), when his group cannot be shown to be his alone.
TEST_F(DemoScriptTest, ProgramsAnotherUserCanChangeAreNotRunAsRoot)
{
    if (const std::string mismatch = UsersMismatch(); !mismatch.empty()) {
        HALVEX_SKIP_OR_FAIL(mismatch);
    }
    const std::string bin = FailingBin();
    const std::string plcsimSaid = "demo: plcsim ended before it was ready: plcsim: cannot open plc0";
    // A gid no group has here, for a group the overlay alone holds.
    gid_t shared = 4242;
    while (::getgrgid(shared) != nullptr) {
        ++shared;
    }
    const std::string sharedName = "demo-shared";
    const struct {
        const char* what;
        sEntryRights folder;
        std::string caller;   // SUDO_USER
        std::string said;
        eListing groups = eListing::Whole;
        bool sharedGroup = false;  // he and nobody are members of `shared`
    } kCases[] = {
        {"another user's folder", {netns::kOrdinaryUser, netns::kOrdinaryGroup, 0755}, "",
         "demo: " + bin + "/Halvex is not run as root: " + bin + " can be changed by " +
             netns::UserName(netns::kOrdinaryUser) + " (its owner)"},
        {"the caller's folder a group with others may write", {kRightsUser, netns::kOrdinaryGroup, 0775},
         netns::UserName(kRightsUser),
         "demo: " + bin + "/Halvex is not run as root: " + bin + " can be changed by the members of group " +
             netns::GroupName(netns::kOrdinaryGroup) + " (group-writable"},
        {"the caller's folder a group of his with others may write", {kRightsUser, shared, 0775},
         netns::UserName(kRightsUser),
         "demo: " + bin + "/Halvex is not run as root: " + bin + " can be changed by the members of group " +
             sharedName + " (group-writable",
         eListing::Whole, true},
        {"the caller's folder under umask 002", {kRightsUser, kRightsGroup, 0775}, netns::UserName(kRightsUser),
         plcsimSaid},
        {"the caller's folder under umask 002, the group database not listed", {kRightsUser, kRightsGroup, 0775},
         netns::UserName(kRightsUser),
         "demo: " + bin + "/Halvex is not run as root: " + bin + " can be changed by the members of group " +
             netns::GroupName(kRightsGroup) + " (group-writable",
         eListing::Fails},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(GiveEntry(bin, c.folder));
        const std::string suffix = Suffix("judged");
        std::vector<std::string> environment{"SUDO_USER=" + c.caller};
        TempFolder fake("demo-getent");
        ASSERT_TRUE(fake.Ok());
        if (c.groups != eListing::Whole) {
            const std::string user = netns::UserName(kRightsUser);
            const std::string group = netns::GroupName(kRightsGroup);
            const StandInGetent getent(fake.Path(), {"root:x:0:0::/root:/bin/sh\n" + user + ":x:1:1::/:/bin/sh\n",
                                                     "root:x:0:\n" + group + ":x:1:\n", "", "", eListing::Whole,
                                                     c.groups});
            ASSERT_TRUE(getent.Ok());
            const char* path = std::getenv("PATH");
            environment.push_back("PATH=" + fake.Path() + ":" +
                                  (path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin"));
        }
        std::vector<std::string> argv =
            Command({"--bin", bin, "--report", m_folder.Path() + "/report.html", "--suffix", suffix});
        OverlaidEtc etc(fake.Path());
        if (c.sharedGroup) {
            ASSERT_TRUE(etc.Ok());
            ASSERT_TRUE(etc.Append("group", sharedName + ":x:" + std::to_string(shared) + ":" +
                                                netns::UserName(kRightsUser) + "," +
                                                netns::UserName(netns::kOrdinaryUser) + "\n"));
            argv = etc.Wrap(argv);
        }
        const sRunResult run = RunProgram(argv, kStep, environment);
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("plcsim:") != std::string::npos, c.said == plcsimSaid) << run.output;
        EXPECT_EQ(Lines(Leftovers(suffix)), "");
    }
}

// Before root runs anything of the checkout (its set-up) or builds what
// it will run, the whole checkout is judged: one a group with other users
// may write (nogroup), or that holds another user's file beside a --bin
// folder no one else can change, is refused with exit code 2 before the
// set-up leaves its mark, before its lock is taken and before anything is
// made, naming what can be changed and by whom; one his private group may
// write (a umask of 002) is his, and the set-up runs (the stand-in build
// then fails).
TEST_F(DemoScriptTest, AnOpenCheckoutIsRefusedBeforeItsSetUpRuns)
{
    if (const std::string mismatch = UsersMismatch(); !mismatch.empty()) {
        HALVEX_SKIP_OR_FAIL(mismatch);
    }
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0755), 0);
    const std::string top = m_folder.Path() + "/checkout";
    const std::string mark = m_folder.Path() + "/setup-ran";
    const std::string tools = m_folder.Path() + "/tools";
    fs::create_directory(tools);
    WriteScript(tools + "/cmake", "#!/bin/sh\nexit 1\n");
    const std::string user = netns::UserName(kRightsUser);
    const std::string shared = netns::GroupName(netns::kOrdinaryGroup);
    const struct {
        const char* what;
        gid_t group;
        std::string theirs;   // a file of nobody's put in it, where given
        bool bin;             // with --bin (the build's programs)
        int exitCode;
        std::string said;
    } kCases[] = {
        {"writable by a shared group", netns::kOrdinaryGroup, "", false, 2,
         "  " + top + " can be changed by the members of group " + shared + " (group-writable)\n"},
        {"another user's file in it, its --bin closed", kRightsGroup, "/tests/theirs", true, 2,
         "  " + top + "/tests/theirs can be changed by " + netns::UserName(netns::kOrdinaryUser) + " (its owner)\n"},
        {"writable by his private group (a umask of 002)", kRightsGroup, "", false, 1,
         "demo: the build could not be configured"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(top, ignored);
        fs::remove(mark, ignored);
        ASSERT_TRUE(CopyDemoCheckout(top, kRightsUser, c.group));
        WriteScript(top + "/scripts/setup", "#!/bin/sh\necho ran >> '" + mark + "'\n");
        for (const std::string& folder : {top, top + "/scripts", top + "/tests"}) {
            ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
        }
        if (!c.theirs.empty()) {
            std::ofstream(top + c.theirs) << "theirs\n";
            ASSERT_EQ(::chown((top + c.theirs).c_str(), netns::kOrdinaryUser, netns::kOrdinaryGroup), 0);
        }
        const std::string suffix = Suffix("tree");
        std::vector<std::string> arguments{"--report", m_folder.Path() + "/report.html", "--suffix", suffix};
        if (c.bin) {
            arguments.insert(arguments.end(), {"--bin", halvex::test::BinDir()});
        }
        const sRunResult run = RunProgram(Command(arguments, top), kStep,
                                          {"SUDO_USER=" + user, "PATH=" + tools + ":/usr/bin:/bin:/usr/sbin:/sbin"});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(fs::exists(mark), c.exitCode != 2) << run.output;
        if (c.exitCode == 2) {
            EXPECT_NE(run.output.find("demo: nothing was run or built: " + top +
                                      " can be changed by users other than you and root"),
                      std::string::npos)
                << run.output;
            EXPECT_FALSE(fs::exists(top + "/build"));
        }
        EXPECT_EQ(Lines(Leftovers(suffix)), "");
    }
}

// Run by a user (daemon, on his own checkout), it asks sudo, here a
// stand-in that gives root /usr/bin:/bin as PATH, as a sudo that keeps a
// user's PATH gives his, without the system's sbin folders: root still
// finds runuser, and the build runs as him with his own PATH, the only one
// that holds the stand-in cmake. Its configure passes; its build fails, and
// the demo ends there with 1, leaving nothing.
TEST_F(DemoScriptTest, RunByAUserThroughASudoKeepingHisPathItBuildsAsHimWithHisPath)
{
    if (const std::string mismatch = UsersMismatch(); !mismatch.empty()) {
        HALVEX_SKIP_OR_FAIL(mismatch);
    }
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0755), 0);
    const std::string top = m_folder.Path() + "/checkout";
    const std::string tools = m_folder.Path() + "/tools";
    ASSERT_TRUE(fs::create_directory(tools));
    ASSERT_EQ(::chmod(tools.c_str(), 0755), 0);
    ASSERT_TRUE(CopyDemoCheckout(top, kRightsUser, kRightsGroup));
    WriteScript(top + "/scripts/setup", "#!/bin/sh\nexit 0\n");
    // The user holds the rights to become root, as the real sudo's setuid
    // bit gives them.
    WriteScript(tools + "/sudo", "#!/bin/bash\nexport SUDO_USER=$(id -un)\n"
                                 "exec /usr/bin/setpriv --reuid=0 --regid=0 --init-groups -- "
                                 "/usr/bin/env PATH=/usr/bin:/bin \"$@\"\n");
    WriteScript(tools + "/cmake", "#!/bin/sh\necho \"cmake $1 as $(id -un)\" >&2\n[ \"$1\" = -S ]\n");
    const std::string suffix = Suffix("sudo");
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + std::to_string(kRightsUser),
                                  "--regid=" + std::to_string(kRightsGroup), "--init-groups",
                                  "--inh-caps=+setuid,+setgid", "--ambient-caps=+setuid,+setgid", "--"};
    const std::vector<std::string> demo =
        Command({"--report", m_folder.Path() + "/report.html", "--suffix", suffix}, top);
    argv.insert(argv.end(), demo.begin(), demo.end());

    const sRunResult run = RunProgram(argv, kStep, {"PATH=" + tools + ":/usr/bin:/bin", "SUDO_USER=", "HOME=/"});
    EXPECT_EQ(run.status, eRunStatus::Exited);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string user = netns::UserName(kRightsUser);
    EXPECT_NE(run.output.find("demo: it needs root (its lock and network namespaces): asking sudo\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\ncmake -S as " + user + "\ncmake --build as " + user +
                              "\ndemo: the build failed (see above)\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("command not found"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("the build could not be configured"), std::string::npos) << run.output;
    EXPECT_EQ(Lines(Leftovers(suffix)), "");
}

// Adapters that answer nothing (a plcsim that only says it is ready): the
// build's Quillon finds no local device, so that case fails, and the demo
// ends with 1 and the count on standard error alone, the report kept.
TEST_F(DemoScriptTest, ACaseThatFailsEndsItWithOneAndTheCountOnStandardError)
{
    const std::string suffix = Suffix("failed");
    const std::string report = m_folder.Path() + "/report.html";
    const std::string errors = m_folder.Path() + "/errors";
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors};
    const std::vector<std::string> demo =
        Command({"--bin", StandInBin(false, eQuillon::Built), "--report", report, "--suffix", suffix});
    argv.insert(argv.end(), demo.begin(), demo.end());
    const sRunResult run = RunProgram(argv, kWholeRun);
    EXPECT_EQ(run.status, eRunStatus::Exited);
    EXPECT_EQ(run.exitCode, 1) << run.output << ReadText(errors);
    const std::string tally = "demo: Quillon ran 6 cases: 5 passed, 1 failed; the report is " + report + "\n";
    EXPECT_NE(ReadText(errors).find(tally), std::string::npos) << ReadText(errors);
    EXPECT_EQ(run.output.find(tally), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Tests Case: Local Device List"), std::string::npos) << run.output;
    EXPECT_NE(ReadText(report).find("Failure = <font color=\"red\"><b>1</b>"), std::string::npos);
    EXPECT_EQ(Lines(Leftovers(suffix)), "");
}

// A demo killed outright (SIGKILL to the script alone) cannot clean up: its
// programs run on, but hold no lock, so the next demo of that name starts,
// removes them, its namespaces and folder first, and here ends at its own
// failing plcsim with nothing left of either.
TEST_F(DemoScriptTest, WhatADemoKilledOutrightLeftTheNextOneRemoves)
{
    const std::string suffix = Suffix("kill");
    CRunningDemo demo({"--bin", halvex::test::BinDir(), "--report", m_folder.Path() + "/report.html", "--suffix",
                       suffix},
                      m_folder.Path() + "/output");
    ASSERT_GT(demo.Pid(), 0);
    ASSERT_TRUE(demo.WaitFor("demo: starting Quillon", kStep)) << demo.Output();
    ASSERT_EQ(::kill(demo.Pid(), SIGKILL), 0);
    ASSERT_EQ(demo.Exit(kStep), 128 + SIGKILL);
    ASSERT_NE(Lines(Leftovers(suffix)), "");

    const sRunResult next = RunProgram(
        Command({"--bin", FailingBin(), "--report", m_folder.Path() + "/report.html", "--suffix", suffix}), kStep);
    EXPECT_EQ(next.status, eRunStatus::Exited);
    EXPECT_EQ(next.exitCode, 1) << next.output;
    EXPECT_NE(next.output.find("demo: plcsim ended before it was ready"), std::string::npos) << next.output;
    EXPECT_EQ(Lines(Leftovers(suffix, demo.Pid())), "");
}

// Refused at once, before any set-up, build or sudo: exit code 2 with the
// usage for a bad argument, 1 for what cannot work.
TEST(DemoScriptArgumentsTest, BadArgumentsAreRefusedBeforeAnythingIsMade)
{
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exitCode;
        std::string firstLine;
    } kCases[] = {
        {{"--bin"}, {}, 2, "demo: --bin needs a value"},
        {{"--frob"}, {}, 2, "demo: unknown argument: --frob"},
        {{"--suffix", "../etc"}, {}, 2, "demo: --suffix takes up to 16 letters, digits, '-' or '_'"},
        {{"--suffix", "a-suffix-of-17-ch"}, {}, 2, "demo: --suffix takes up to 16 letters, digits, '-' or '_'"},
        {{"--bin", "/nonexistent-demo-bin"}, {}, 1, "demo: no folder /nonexistent-demo-bin"},
        // A display forwarded over ssh lies on a loopback ZEM's namespace cannot reach.
        {{"--bin", "/nonexistent-demo-bin"},
         {"DISPLAY=localhost:10.0"},
         1,
         "demo: DISPLAY (localhost:10.0) is not a local display: ZEM runs in a network namespace of its own, which "
         "reaches an X server only through its socket in /tmp/.X11-unix. Run it in a desktop session, or with "
         "DISPLAY unset to run the console test runner instead."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.firstLine);
        std::vector<std::string> argv{DemoTop() + kScript};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const sRunResult run = RunProgram(argv, kStep, c.environment);
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.firstLine) << run.output;
        EXPECT_EQ(run.output.find("usage: scripts/demo") != std::string::npos, c.exitCode == 2) << run.output;
    }
}

// The helper writes the file as the editor saves it with "AP Management"
// ticked: the settings there were (the defaults without a file), apManagement 1.
TEST(DemoOemPrefsTest, TheHelperTurnsOnApManagementAndKeepsTheRest)
{
    TempFolder folder("demo-oemprefs");
    ASSERT_TRUE(folder.Ok());
    const std::string helper = halvex::test::BinDir() + "/oemprefs-apmanagement";
    sOEMPrefs earlier = OEMDefaults();
    earlier.scanInterval = 30;
    earlier.timeFormatAMPM = 0;
    const struct {
        const char* name;
        std::optional<sOEMPrefs> before;
    } kCases[] = {
        {"no file yet", std::nullopt},
        {"a file saved earlier", earlier},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = fs::path(folder.Path()) / c.name / "OEMPrefs.dat";
        fs::create_directory(file.parent_path());
        if (c.before) {
            ASSERT_TRUE(COEMPrefsFile::Write(file, *c.before));
        }
        const sRunResult run = RunProgram({helper, file.string()}, kStep);
        EXPECT_TRUE(run.Succeeded()) << run.output;
        sOEMPrefs expected = c.before.value_or(OEMDefaults());
        expected.apManagement = 1;
        sOEMPrefs written;
        EXPECT_EQ(COEMPrefsFile::Read(file, written), COEMPrefsFile::Source::File);
        EXPECT_TRUE(written == expected);
        EXPECT_EQ(fs::file_size(file), kOEMPrefsFileSize);
    }
}

// The upgrade helper refuses what it cannot write rightly, before it writes
// anything: no files and no Quillon.ini in the folder.
TEST(DemoUpgradeImagesTest, ArgumentsItCannotServeAreRefusedAndNothingIsWritten)
{
    TempFolder folder("demo-upgrade-images");
    ASSERT_TRUE(folder.Ok());
    const std::string helper = halvex::test::BinDir() + "/upgrade-images";
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } kCases[] = {
        {{folder.Path()}, "usage: upgrade-images FOLDER CHIP=MAC...\n"},
        {{"relative", "Ettrin=00:B0:52:00:10:01"}, "usage: upgrade-images FOLDER CHIP=MAC...\n"},
        {{folder.Path() + "/\n[PIB]", "Ettrin=00:B0:52:00:10:01"}, "usage: upgrade-images FOLDER CHIP=MAC...\n"},
        {{folder.Path(), "Ettrin"}, "upgrade-images: not CHIP=MAC: Ettrin\nusage: upgrade-images FOLDER CHIP=MAC...\n"},
        {{folder.Path(), "Nochip=00:B0:52:00:10:01"},
         "upgrade-images: not CHIP=MAC: Nochip=00:B0:52:00:10:01\nusage: upgrade-images FOLDER CHIP=MAC...\n"},
        {{folder.Path(), "Jostra=00:B0:52:00:10:01"},
         "upgrade-images: Jostra=00:B0:52:00:10:01 has no device type, so Quillon upgrades it with nothing\n"},
        {{folder.Path(), "Ettrin=00:B0:52:00:10:01", "Ettrin=00:B0:52:00:10:02"},
         "upgrade-images: a second adapter of the device type Ettrin\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> argv{helper};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const sRunResult run = RunProgram(argv, kStep);
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, c.said);
        EXPECT_TRUE(fs::is_empty(folder.Path()));
    }
}

} // namespace
