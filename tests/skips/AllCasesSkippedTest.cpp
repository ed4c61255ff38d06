// The skip pattern of whole-program entries over real GoogleTest output:
// ctest runs entries of a program whose cases skip, fail or pass, in a
// project written here that includes the pattern's own file, and only an
// entry whose every case skipped, with nothing after their list, shows as
// skipped.

#include <chrono>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

// Bounds against a hang: a configure of a project with no language, and
// five short entries.
constexpr auto kStep = 120s;

TEST(AllCasesSkippedTest, OnlyAnEntryWhoseEveryCaseSkippedShowsAsSkipped)
{
    const struct {
        const char* entry;
        const char* filter;
        bool thenReport;  // a sanitizer's report after GoogleTest's summary
        const char* shows;
    } kCases[] = {
        {"one_skipped", "Cases.Skips", false, "Skipped"},
        {"all_skipped", "Cases.Skips:Cases.SkipsToo", false, "Skipped"},
        {"skip_then_failure", "Cases.Skips:Cases.Fails", false, "Failed"},
        {"skip_beside_pass", "Cases.Skips:Cases.Passes", false, "Passed"},
        {"skip_then_report", "Cases.Skips", true, "Failed"},
    };
    TempFolder folder("all-cases-skipped");
    ASSERT_TRUE(folder.Ok());
    {
        std::ofstream project(folder.Path() + "/CMakeLists.txt");
        project << "cmake_minimum_required(VERSION 3.25)\nproject(skips NONE)\nenable_testing()\n"
                << "include(\"" << HALVEX_ALL_CASES_SKIPPED_FILE << "\")\n";
        for (const auto& c : kCases) {
            project << "add_test(NAME " << c.entry << " COMMAND \"" << HALVEX_SKIP_FAIL_PASS_CASES << "\""
                    << (c.thenReport ? " --then-report" : "") << " --gtest_filter=" << c.filter << ")\n"
                    << "set_tests_properties(" << c.entry
                    << " PROPERTIES SKIP_REGULAR_EXPRESSION \"${HALVEX_ALL_CASES_SKIPPED}\")\n";
        }
        ASSERT_TRUE(project.good());
    }
    const std::string build = folder.Path() + "/build";
    const sRunResult configured = RunProgram({HALVEX_CMAKE, "-S", folder.Path(), "-B", build}, kStep);
    ASSERT_TRUE(configured.Succeeded()) << configured.output;
    // Its entries' lines alone: an entry of this test whose output held a
    // skipped case's line would itself show as skipped.
    const sRunResult run = RunProgram({HALVEX_CTEST, "--test-dir", build}, kStep);
    ASSERT_EQ(run.status, eRunStatus::Exited) << run.output;

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        std::smatch shown;
        ASSERT_TRUE(std::regex_search(run.output, shown,
                                      std::regex(std::string("Test +#[0-9]+: ") + c.entry +
                                                 " [ .]*(\\*\\*\\*)?([A-Za-z]+)")))
            << run.output;
        EXPECT_EQ(shown[2].str(), c.shows) << run.output;
    }
}

} // namespace
