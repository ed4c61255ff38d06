// scripts/test lists the cases of every test program before it runs them:
// the widget test programs, listed without XDG_RUNTIME_DIR as a console
// session often has none, print their cases and nothing else (no Qt
// warning on the test command's console). Its exit code is ctest's, and
// each test has 300 s; the CI script's is that of the step that failed:
// copies of them run in a tree of their own over stand-ins, so nothing is
// built.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A script written at `path` that only its owner may change or run, as the
// judge wants a checkout where root runs it.
void WriteScript(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << "#!/bin/sh\n" << text;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

// The lines a stand-in noted; none where it never ran.
std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A copy of the script `name` of this checkout (with the judge it takes as
// root) in a tree of its own, whose set-up does nothing, and stand-ins for
// the programs it calls in stand-ins/, first on its PATH.
class ScriptCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.Ok());
        for (const char* folder : {"scripts", ".ci", "stand-ins"}) {
            fs::create_directory(Top() / folder);
            fs::permissions(Top() / folder, fs::perms::owner_all, fs::perm_options::replace);
        }
        fs::copy_file(fs::path(HALVEX_SOURCE_DIR) / "scripts/path-judge", Top() / "scripts/path-judge");
        WriteScript(Top() / "scripts/setup", "exit 0\n");
    }

    fs::path Top() const { return m_tree.Path(); }

    void Copy(const char* name) const { fs::copy_file(fs::path(HALVEX_SOURCE_DIR) / name, Top() / name); }

    sRunResult Run(std::vector<std::string> argv) const
    {
        argv.front() = (Top() / argv.front()).string();
        return RunProgram(argv, 60s,   // generous: a guard against a hang
                          {"PATH=" + (Top() / "stand-ins").string() + ":/usr/bin:/bin"});
    }

private:
    TempFolder m_tree{"test-script"};
};

using TestScriptRunTest = ScriptCopyTest;

// The test command's exit code is ctest's, whatever it is, and each test
// is given exactly 300 s, with the user's arguments after: a stand-in ctest
// notes its arguments and ends with the code given; the build is a
// stand-in cmake's, done at once.
TEST_F(TestScriptRunTest, ItEndsAsCtestEndsAndGivesEachTest300Seconds)
{
    Copy("scripts/test");
    WriteScript(Top() / "stand-ins/cmake", "exit 0\n");
    const struct {
        int ctestExit;
        std::vector<std::string> args;
    } kCases[] = {
        {0, {}},
        {8, {}},   // ctest's own code for a failed test
        {1, {"-R", "Quillon"}},
    };
    const fs::path noted = Top() / "ctest-args";
    for (const auto& c : kCases) {
        SCOPED_TRACE("ctest ends with " + std::to_string(c.ctestExit) + ", " + std::to_string(c.args.size()) +
                     " arguments given");
        fs::remove(noted);
        WriteScript(Top() / "stand-ins/ctest",
                    "printf '%s\\n' \"$@\" >\"$(dirname \"$0\")/../ctest-args\"\nexit " +
                        std::to_string(c.ctestExit) + "\n");
        std::vector<std::string> argv{"scripts/test"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const sRunResult run = Run(argv);
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.ctestExit) << run.output;

        const std::vector<std::string> args = Lines(noted);
        ASSERT_FALSE(args.empty()) << "ctest was not run: " << run.output;
        std::vector<std::string> limits;
        for (auto it = args.begin(); it != args.end(); ++it) {
            if (it->starts_with("--timeout")) {
                limits.push_back(*it + (std::next(it) != args.end() ? " " + *std::next(it) : ""));
            }
        }
        EXPECT_EQ(limits, std::vector<std::string>{"--timeout 300"});
        ASSERT_GE(args.size(), c.args.size());
        EXPECT_EQ(std::vector<std::string>(args.end() - static_cast<std::ptrdiff_t>(c.args.size()), args.end()),
                  c.args);
    }
}

using CiScriptRunTest = ScriptCopyTest;

// The CI script fails as the step that failed: its exit code is the test
// command's, or else the fuzz command's. Both are stand-ins that note their
// run and end with the code given.
TEST_F(CiScriptRunTest, ItEndsWithTheCodeOfTheStepThatFailed)
{
    Copy(".ci/run");
    const struct {
        int testExit;
        int fuzzExit;
        int exitCode;
    } kCases[] = {
        {0, 0, 0},
        {8, 0, 8},
        {0, 3, 3},
    };
    const fs::path noted = Top() / "steps";
    for (const auto& c : kCases) {
        SCOPED_TRACE("scripts/test ends with " + std::to_string(c.testExit) + ", scripts/fuzz with " +
                     std::to_string(c.fuzzExit));
        fs::remove(noted);
        for (const auto& [step, exitCode] : {std::pair{"test", c.testExit}, std::pair{"fuzz", c.fuzzExit}}) {
            WriteScript(Top() / "scripts" / step, std::string("echo ") + step +
                                                      " >>\"$(dirname \"$0\")/../steps\"\nexit " +
                                                      std::to_string(exitCode) + "\n");
        }
        const sRunResult run = Run({".ci/run"});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        const std::vector<std::string> steps = Lines(noted);
        ASSERT_FALSE(steps.empty()) << run.output;
        EXPECT_EQ(steps.front(), "test");
        if (c.testExit == 0) {
            EXPECT_EQ(steps, (std::vector<std::string>{"test", "fuzz"}));
        }
    }
}

TEST(TestScriptTest, WidgetTestProgramsListTheirCasesAndNothingElse)
{
    for (const char* name : {"picturebox_test", "vestory_widgets_test", "zem_widgets_test", "zem_end_to_end_test"}) {
        SCOPED_TRACE(name);
        const std::string program = halvex::test::BinDir() + "/../tests/" + name;
        ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
        const sRunResult run =
            RunProgram({"/usr/bin/env", "-u", "XDG_RUNTIME_DIR", "-u", "QT_QPA_PLATFORM", program, "--gtest_list_tests"},
                       120s);   // generous: a sanitizer build on a loaded machine
        EXPECT_TRUE(run.Succeeded()) << run.output;
        // A suite's line ends with '.', a case's starts with two blanks.
        std::istringstream lines(run.output);
        size_t cases = 0;
        for (std::string line; std::getline(lines, line);) {
            const bool listed = (!line.empty() && line.back() == '.') || line.starts_with("  ");
            EXPECT_TRUE(listed) << "not a listed case: " << line;
            cases += line.starts_with("  ") ? 1 : 0;
        }
        EXPECT_GT(cases, 0u);
    }
}

} // namespace
