// scripts/fuzz checks its arguments before anything is set up or built, and
// tells how long the fuzzing takes: a copy of it runs in a tree of its own
// whose set-up only leaves a mark, over a corpus of two targets. The CI
// script fuzzes for the seconds it announces.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: scripts/fuzz [seconds] [target...]\n"
    "       seconds: a positive whole number up to 999999999 (default 60); targets: every one when none is named\n";

class FuzzScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.Ok());
        const fs::path top = m_tree.Path();
        fs::create_directories(top / "scripts");
        fs::copy_file(fs::path(HALVEX_SOURCE_DIR) / "scripts/fuzz", top / "scripts/fuzz");
        // Run as root, it judges its tree with this before the set-up.
        fs::copy_file(fs::path(HALVEX_SOURCE_DIR) / "scripts/path-judge", top / "scripts/path-judge");
        // The set-up runs first once the arguments pass; here it stops the script there.
        std::ofstream(top / "scripts/setup") << "#!/bin/sh\ntouch \"$(dirname \"$0\")/../setup-ran\"\nexit 3\n";
        fs::permissions(top / "scripts/setup", fs::perms::owner_all);
        for (const char* target : {"alpha", "beta"}) {
            fs::create_directories(top / "fuzz/corpus" / target);
        }
    }

    TempFolder m_tree{"fuzz-script"};
};

TEST_F(FuzzScriptTest, BadArgumentsAreToldBeforeSetUpAndGoodOnesPass)
{
    const std::string notSeconds = "fuzz: the seconds come first, a positive whole number up to 999999999; ";
    const std::string noTarget = "fuzz: no target \"gamma\"; the targets are: alpha beta\n";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string output;
    } kCases[] = {
        // A target where the seconds belong, which libFuzzer would run without end.
        {{"beta"}, 2, notSeconds + "\"beta\" is not one\n      to fuzz beta for 60 s: scripts/fuzz 60 beta\n" + kUsage},
        {{"0", "alpha"}, 2, notSeconds + "\"0\" is not one\n" + kUsage},
        {{"1.5"}, 2, notSeconds + "\"1.5\" is not one\n" + kUsage},
        {{"-20"}, 2, notSeconds + "\"-20\" is not one\n" + kUsage},
        {{""}, 2, notSeconds + "\"\" is not one\n" + kUsage},
        {{"60", "gamma"}, 2, noTarget},
        {{"60", "alpha", "gamma"}, 2, noTarget},
        {{"--help"}, 0, kUsage},
        // Accepted: on to the set-up.
        {{}, 3, ""},
        {{"010", "beta", "alpha"}, 3, ""},
    };
    const fs::path mark = fs::path(m_tree.Path()) / "setup-ran";
    for (const auto& c : kCases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " [" + arg + "]";
        }
        SCOPED_TRACE("scripts/fuzz" + shown);
        fs::remove(mark);
        std::vector<std::string> argv{m_tree.Path() + "/scripts/fuzz"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const sRunResult run = RunProgram(argv, 60s);   // generous: a guard against a hang
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(fs::exists(mark), c.exitCode == 3);
        EXPECT_FALSE(fs::exists(fs::path(m_tree.Path()) / "build"));
    }
}

// Past the set-up and a build that a stand-in cmake does at once, it tells
// how long the fuzzing takes, exactly (the targets times the seconds), and
// the whole with each target's start and end (1.6 s each, rounded). Then
// it stops, as the build made no fuzz target.
TEST_F(FuzzScriptTest, TheFuzzingTimeToldIsTheTargetsTimesTheSeconds)
{
    const fs::path top = m_tree.Path();
    std::ofstream(top / "scripts/setup") << "#!/bin/sh\nexit 0\n";
    fs::create_directories(top / "stand-ins");
    std::ofstream(top / "stand-ins/cmake") << "#!/bin/sh\nexit 0\n";
    fs::permissions(top / "stand-ins/cmake", fs::perms::owner_all);
    const struct {
        std::vector<std::string> args;
        std::string told;
    } kCases[] = {
        {{"010", "beta", "alpha"}, "fuzz: fuzzing 2 targets for 10 s each, one after another (20 s of fuzzing, about 23 s in all with each "
         "one's start and end)"},
        {{}, "fuzz: fuzzing 2 targets for 60 s each, one after another (2 min of fuzzing, about 2 min 3 s in all with "
         "each one's start and end)"},
        {{"1831"}, "fuzz: fuzzing 2 targets for 1831 s each, one after another (1 h 1 min 2 s of fuzzing, about 1 h 1 min "
         "5 s in all with each one's start and end)"},
        {{"45", "alpha"}, "fuzz: fuzzing 1 target for 45 s (about 47 s with its start and end)"},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> argv{top.string() + "/scripts/fuzz"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.told);
        const sRunResult run = RunProgram(argv, 60s, {"PATH=" + (top / "stand-ins").string() + ":/usr/bin:/bin"});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("\n" + c.told + "\nfuzz: the build made no "), std::string::npos) << run.output;
    }
}

// The CI script announces the fuzzing it does, and then does that: the
// fuzz script it calls tells the same targets and seconds a target. Its
// test script is a stand-in that only notes its arguments; the fuzz script
// stops after telling, as the stand-in build made no fuzz target.
TEST_F(FuzzScriptTest, TheCiScriptFuzzesForTheSecondsItAnnounces)
{
    const fs::path top = m_tree.Path();
    fs::create_directories(top / ".ci");
    fs::copy_file(fs::path(HALVEX_SOURCE_DIR) / ".ci/run", top / ".ci/run");
    std::ofstream(top / "scripts/setup") << "#!/bin/sh\nexit 0\n";
    std::ofstream(top / "scripts/test") << "#!/bin/sh\necho \"test ran with [$*]\"\n";
    fs::permissions(top / "scripts/test", fs::perms::owner_all);
    fs::create_directories(top / "stand-ins");
    std::ofstream(top / "stand-ins/cmake") << "#!/bin/sh\nexit 0\n";
    fs::permissions(top / "stand-ins/cmake", fs::perms::owner_all);

    const sRunResult run =
        RunProgram({(top / ".ci/run").string()}, 60s, {"PATH=" + (top / "stand-ins").string() + ":/usr/bin:/bin"});
    EXPECT_EQ(run.status, eRunStatus::Exited);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("fuzzing each of the 2 fuzz targets for 20 s (scripts/fuzz 20: about 3 minutes to build, about 1 min "
                             "to fuzz)"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\ntest ran with []\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nfuzz: fuzzing 2 targets for 20 s each, one after another (40 s of fuzzing, about 43 s in all with "
                             "each one's start and end)\n"),
              std::string::npos)
        << run.output;
}

} // namespace
