// Quillon takes no arguments: the answer to them as a table, and the built
// program given some, in a folder of its own beside a stand-in Halvex that
// leaves a mark when started, runs nothing.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuillonProgram.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kTakesNone = "Quillon takes no arguments; it did nothing.\n";

TEST(QuillonProgramTest, ArgumentsAreAnsweredAndNothingRuns)
{
    const struct {
        std::vector<const char*> arguments;
        const char* folder;
        int exitCode;
        const char* settings;
        const char* report;
    } kCases[] = {
        {{"--help"}, "/opt/q", 0, "Settings: /opt/q/Quillon.ini ", "Report:   /opt/q/ZEMAutomationResult.html\n"},
        {{"-h"}, "/opt/q", 0, "Settings: /opt/q/Quillon.ini ", "Report:   /opt/q/ZEMAutomationResult.html\n"},
        {{"-h"}, "", 0, "Settings: Quillon.ini beside the program ",
         "Report:   ZEMAutomationResult.html beside the program\n"},
        {{"/opt/q/Quillon.ini"}, "/opt/q", 2, "Settings: /opt/q/Quillon.ini ",
         "Report:   /opt/q/ZEMAutomationResult.html\n"},
        // Help only when asked for alone; anything else is refused the same way.
        {{"--help", "now"}, "/opt/q", 2, "Settings: /opt/q/Quillon.ini ",
         "Report:   /opt/q/ZEMAutomationResult.html\n"},
        {{"-help"}, "/opt/q", 2, "Settings: /opt/q/Quillon.ini ", "Report:   /opt/q/ZEMAutomationResult.html\n"},
        {{""}, "", 2, "Settings: Quillon.ini beside the program ",
         "Report:   ZEMAutomationResult.html beside the program\n"},
        {{nullptr}, "/opt/q", 2, "Settings: /opt/q/Quillon.ini ", "Report:   /opt/q/ZEMAutomationResult.html\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.arguments[0] != nullptr ? c.arguments[0] : "(null)") + " in '" + c.folder + "'");
        const auto answer = AnswerArguments(c.arguments, c.folder);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->exitCode, c.exitCode);
        EXPECT_EQ(answer->text.starts_with(kTakesNone), c.exitCode == 2) << answer->text;
        for (const char* line : {"Usage: Quillon\n", "It is destructive: ", "Use it on a test bench only.\n",
                                 "It takes no arguments and asks nothing; progress goes to the console.\n",
                                 c.settings, c.report}) {
            EXPECT_NE(answer->text.find(line), std::string::npos) << line << "\n" << answer->text;
        }
        EXPECT_TRUE(answer->text.ends_with(c.report));
    }
    EXPECT_FALSE(AnswerArguments({}, "/opt/q").has_value());
}

// The built Quillon copied into a folder with a Halvex that only leaves a
// mark, and a runtime folder of its own: given arguments, it prints its
// answer, starts no Halvex, writes no report and makes no runtime files.
TEST(QuillonProgramTest, BuiltProgramGivenArgumentsTouchesNothing)
{
    const std::string built = halvex::test::BinDir() + "/Quillon";
    ASSERT_TRUE(fs::exists(built)) << built;
    TempFolder folder("quillon-args");
    TempFolder runtime("quillon-args-run");
    ASSERT_TRUE(folder.Ok() && runtime.Ok());
    const std::string program = folder.Path() + "/Quillon";
    fs::copy_file(built, program);
    const std::string halvex = folder.Path() + "/Halvex";
    std::ofstream(halvex) << "#!/bin/sh\n: > \"$(dirname \"$0\")/halvex-started\"\n";
    fs::permissions(halvex, fs::perms::owner_all);
    const std::string mark = folder.Path() + "/halvex-started";

    const struct {
        const char* argument;
        int exitCode;
    } kCases[] = {{"--help", 0}, {"-h", 0}, {"/etc/Quillon.ini", 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argument);
        // Generous: a sanitizer build on a loaded machine. A run of the
        // suite would start the stand-in and wait for it far longer.
        const sRunResult run = RunProgram({program, c.argument}, 60s, {"XDG_RUNTIME_DIR=" + runtime.Path()});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.output.find("Settings: " + folder.Path() + "/Quillon.ini "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Report:   " + folder.Path() + "/ZEMAutomationResult.html\n"), std::string::npos);
        EXPECT_EQ(run.output.find("Initializing Test Cases"), std::string::npos);
        EXPECT_EQ(run.output.find("Tests Case"), std::string::npos);
        EXPECT_FALSE(fs::exists(mark));
        EXPECT_FALSE(fs::exists(folder.Path() + "/ZEMAutomationResult.html"));
        EXPECT_TRUE(fs::is_empty(runtime.Path()));
    }
}

// Help is what was asked for, so it goes to standard output (to be read
// through a pager or kept); a refusal goes to standard error. Each run
// keeps one stream and sends the other to /dev/null.
TEST(QuillonProgramTest, HelpGoesToStandardOutputARefusalToStandardError)
{
    const std::string built = halvex::test::BinDir() + "/Quillon";
    TempFolder runtime("quillon-streams-run");
    ASSERT_TRUE(runtime.Ok());
    const struct {
        const char* argument;
        const char* dropped;  // the stream sent to /dev/null
        int exitCode;
        const char* seen;     // the start of what is left
    } kCases[] = {
        {"--help", "2", 0, "Usage: Quillon\n"},
        {"--help", "1", 0, ""},
        {"-h", "2", 0, "Usage: Quillon\n"},
        {"now", "1", 2, kTakesNone},
        {"now", "2", 2, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.argument) + " with " + c.dropped + " to /dev/null");
        const sRunResult run = RunProgram({"/bin/sh", "-c", std::string("exec \"$0\" \"$1\" ") + c.dropped + ">/dev/null",
                                           built, c.argument},
                                          60s, {"XDG_RUNTIME_DIR=" + runtime.Path()});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.output.starts_with(c.seen)) << run.output;
        EXPECT_EQ(run.output.empty(), std::string(c.seen).empty()) << run.output;
    }
}

} // namespace
