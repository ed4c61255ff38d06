// The display check as the two desktop programs make it: each built program
// started with no display named says what is missing and ends with 1, where
// Qt would abort.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

TEST(DisplayTest, DesktopProgramsWithoutADisplaySayWhatIsMissing)
{
    // Removed, or left set but empty (which names no display either).
    const std::vector<std::string> kRemoved = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                               "QT_QPA_PLATFORM"};
    const std::vector<std::string> kEmpty = {"/usr/bin/env", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
    const struct {
        const char* program;
        const std::vector<std::string>& environment;
        const char* line;
    } kCases[] = {
        {"Vestory", kRemoved, "Vestory needs a graphical display (X11 or Wayland).\n"},
        {"Vestory", kEmpty, "Vestory needs a graphical display (X11 or Wayland).\n"},
        {"ZEM", kRemoved,
         "ZEM needs a graphical display (X11 or Wayland). Without one, the console test runner Quillon reaches the "
         "same devices.\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.program) + (&c.environment == &kEmpty ? " (set empty)" : " (removed)"));
        const std::string program = halvex::test::BinDir() + "/" + c.program;
        ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
        std::vector<std::string> argv = c.environment;
        argv.push_back(program);
        // Generous: a sanitizer build on a loaded machine.
        const sRunResult run = RunProgram(argv, 60s);
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, c.line);
    }
}

} // namespace
