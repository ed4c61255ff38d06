// The scripts that may run as root (run, demo, give-rights, test, fuzz) take the judge,
// scripts/path-judge, only where its text has the SHA-256 they were written
// with: each names the sum of the judge beside it in this tree.

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

const std::string kScripts = std::string(HALVEX_SOURCE_DIR) + "/scripts/";

TEST(JudgePinTest, EveryScriptThatRunsAsRootNamesTheJudgesSum)
{
    const sRunResult sum = RunProgram({"/usr/bin/sha256sum", kScripts + "path-judge"}, 60s);
    ASSERT_TRUE(sum.Succeeded()) << sum.output;
    const std::string expected = sum.output.substr(0, sum.output.find(' '));
    for (const char* script : {"run", "demo", "give-rights", "test", "fuzz"}) {
        std::ifstream in(kScripts + script);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch pinned;
        const std::string body = text.str();
        ASSERT_TRUE(std::regex_search(body, pinned, std::regex("\njudge_sum=([0-9a-f]*)\n"))) << script;
        EXPECT_EQ(pinned[1], expected) << "scripts/" << script
                                       << " takes another path-judge: run scripts/pin-judge after changing it";
    }
}

} // namespace
