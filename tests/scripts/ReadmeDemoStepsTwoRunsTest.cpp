// Two runs of the README steps' test at once on one machine, as two
// checkouts, or CI beside a developer, run them, each under an X server of
// its own, while a person following the steps makes his root folder with
// mktemp in /tmp: both runs pass, and his folder is left as it was.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/WaitUntil.h"
#include "fixtures/netns/CTestNetwork.h"
#include "scripts/CRunningProgram.h"
#include "scripts/FolderSnapshot.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bounds against a hang: one run takes some minutes, two at once longer.
// All of it ends within kWhole, before ctest's bound (900 s), so a run
// that hangs is reported with its output.
constexpr auto kStarts = 120s;
constexpr auto kInSteps = 300s;
constexpr auto kWhole = 780s;

// The processes below the process `top` (those called `name`, when it is
// given) that still run.
std::vector<pid_t> Below(pid_t top, const std::string& name = {})
{
    std::map<pid_t, pid_t> parents;
    std::vector<pid_t> running;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream stat(it->path() / "stat");
        pid_t pid = 0;
        pid_t parent = 0;
        std::string comm;
        std::string state;
        if (stat >> pid >> comm >> state >> parent) {
            parents[pid] = parent;
            if ((name.empty() || comm == "(" + name + ")") && state != "Z") {
                running.push_back(pid);
            }
        }
    }
    std::vector<pid_t> below;
    for (const pid_t pid : running) {
        pid_t up = pid;
        for (int depth = 0; depth < 64 && up > 1 && up != top; ++depth) {
            up = parents.contains(up) ? parents[up] : 0;
        }
        if (up == top && pid != top) {
            below.push_back(pid);
        }
    }
    return below;
}

// Kills what still runs below a run when the test ends early: the steps'
// terminals and programs, which run in process groups of their own.
class CEndsBelow
{
public:
    explicit CEndsBelow(std::optional<CRunningProgram> (&runs)[2]) : m_runs(runs) {}
    ~CEndsBelow()
    {
        for (const auto& run : m_runs) {
            for (const pid_t pid : run ? Below(run->Pid()) : std::vector<pid_t>{}) {
                ::kill(pid, SIGKILL);
            }
        }
    }
    CEndsBelow(const CEndsBelow&) = delete;
    CEndsBelow& operator=(const CEndsBelow&) = delete;

private:
    std::optional<CRunningProgram> (&m_runs)[2];
};

// What `mktemp -d /tmp/zem-demo.XXXXXX` makes for a person following the
// steps, with the data folder they make in it; removed with this object.
class CReadersFolder
{
public:
    CReadersFolder()
    {
        std::string name = "/tmp/zem-demo.XXXXXX";
        if (::mkdtemp(name.data()) != nullptr) {
            m_path = name;
            m_ok = ::mkdir((m_path + "/data").c_str(), 0700) == 0;
        }
    }
    ~CReadersFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    CReadersFolder(const CReadersFolder&) = delete;
    CReadersFolder& operator=(const CReadersFolder&) = delete;

    [[nodiscard]] bool Ok() const { return m_ok; }
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_ok = false;
};

TEST(ReadmeDemoStepsTwoRunsTest, BothPassAndAReadersFolderMadeMeanwhileIsLeftAlone)
{
    const char* xvfbRun = std::getenv("HALVEX_XVFB_RUN");
    const char* serverArgs = std::getenv("HALVEX_XVFB_SERVER_ARGS");
    if (::geteuid() != 0 || netns::FindIp().empty() || xvfbRun == nullptr || ::access(xvfbRun, X_OK) != 0 ||
        serverArgs == nullptr) {
        HALVEX_SKIP_OR_FAIL("two runs of the steps need root, the ip program and xvfb-run (an X server each)");
    }
    const auto deadline = std::chrono::steady_clock::now() + kWhole;
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec) << ec.message();
    TempFolder outputs("readme-two-runs");
    ASSERT_TRUE(outputs.Ok());

    std::optional<CRunningProgram> runs[2];
    const CEndsBelow ends(runs);
    for (int n = 0; n < 2; ++n) {
        runs[n].emplace(std::vector<std::string>{xvfbRun, "-a", "-s", serverArgs, self,
                                                 "--gtest_filter=ReadmeDemoStepsTest.*"},
                        Environment({}), outputs.Path() + "/run-" + std::to_string(n));
        ASSERT_GT(runs[n]->Pid(), 0);
        // xvfb-run -a takes the first display no lock file claims, so the
        // second starts once the first one's X server is up.
        ASSERT_TRUE(runs[n]->WaitFor("[ RUN      ]", kStarts)) << runs[n]->Output();
    }
    // The person makes his folder while both runs are in their steps: their
    // adapters run, so each has looked at what was there before.
    const auto inSteps = [](const std::optional<CRunningProgram>& run) {
        return !Below(run->Pid(), "plcsim").empty();
    };
    ASSERT_TRUE(WaitUntil([&] { return inSteps(runs[0]) && inSteps(runs[1]); }, kInSteps))
        << runs[0]->Output() << runs[1]->Output();
    CReadersFolder readers;
    ASSERT_TRUE(readers.Ok()) << "cannot make " << readers.Path();
    const std::map<std::string, std::string> before = FolderSnapshot(readers.Path());

    for (auto& run : runs) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        EXPECT_EQ(run->Exit(std::max(left, 0ms)), 0) << run->Output();
        EXPECT_NE(run->Output().find("[  PASSED  ] 1 test."), std::string::npos) << run->Output();
        EXPECT_EQ(run->Output().find("[  SKIPPED ]"), std::string::npos) << run->Output();
    }
    EXPECT_EQ(FolderSnapshot(readers.Path()), before) << readers.Path() << " was changed or removed";
}

} // namespace
