// scripts/test lists the cases of every test program before it runs them:
// the widget test programs, listed without XDG_RUNTIME_DIR as a console
// session often has none, print their cases and nothing else (no Qt
// warning on the test command's console).

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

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
