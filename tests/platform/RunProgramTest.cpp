#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include "fixtures/TempFolder.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

class RunProgramTest : public ::testing::Test
{
protected:
    // An executable shell script in the test's folder.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = m_dir.Path() + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(m_dir.Path() + "/" + name);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempFolder m_dir{"runprogram"};
};

TEST_F(RunProgramTest, ArgumentsStayWholeAndOutputAndStatusComeBack)
{
    const std::string rec = m_dir.Path() + "/args";
    const std::string program =
        Script("show", "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > '" + rec + "'\necho out; echo err >&2; exit 3");
    const sRunResult run = RunProgram({program, "-d", "a b;c", "$(touch x)", "*", ""}, 10s);
    EXPECT_EQ(run.status, eRunStatus::Exited);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.output, "out\nerr\n");
    EXPECT_EQ(Read("args"), "<-d>\n<a b;c>\n<$(touch x)>\n<*>\n<>\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "/x"));
}

TEST_F(RunProgramTest, EnvironmentIsOursWithTheOverrides)
{
    ::setenv("RUNPROGRAM_KEPT", "kept", 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::string program = Script("env", "echo \"$RUNPROGRAM_KEPT $LC_ALL $ADDED\"");
    const sRunResult run = RunProgram({program}, 10s, {"LC_ALL=C", "ADDED=yes"});
    ::unsetenv("RUNPROGRAM_KEPT");
    ::unsetenv("LC_ALL");
    EXPECT_TRUE(run.Succeeded());
    EXPECT_EQ(run.output, "kept C yes\n");
}

TEST_F(RunProgramTest, OutputIsBoundedAndTheWriterNeverBlocks)
{
    const std::string program = Script("much", "head -c 300000 /dev/zero | tr '\\0' x");
    const sRunResult run = RunProgram({program}, 20s);
    EXPECT_TRUE(run.Succeeded()) << static_cast<int>(run.status) << " " << run.exitCode;
    EXPECT_EQ(run.output, std::string(kRunOutputMax, 'x'));
}

TEST_F(RunProgramTest, AHangingProgramAndWhatItStartedAreKilledAtTheBound)
{
    const std::string pidFile = m_dir.Path() + "/child";
    const std::string program = Script("hang", "sleep 30 &\necho $! > '" + pidFile + "'\nwait");
    const sRunResult run = RunProgram({program}, 300ms);
    EXPECT_EQ(run.status, eRunStatus::TimedOut);
    const pid_t child = std::stoi(Read("child"));
    // Gone, or a zombie waiting for whoever adopted it.
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid;
        std::string name;
        std::string state;
        ended = !(stat >> pid >> name >> state) || state == "Z";
        if (!ended) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_TRUE(ended);
}

TEST_F(RunProgramTest, ASignalIsNotAnExit)
{
    const sRunResult run = RunProgram({Script("die", "kill -TERM $$")}, 10s);
    EXPECT_EQ(run.status, eRunStatus::Signalled);
    EXPECT_FALSE(run.Succeeded());
}

TEST_F(RunProgramTest, OnlyAnAbsolutePathToAnExecutableStarts)
{
    const std::string plain = m_dir.Path() + "/plain";
    std::ofstream(plain) << "#!/bin/sh\n";
    for (const std::string& path : {std::string("sh"), std::string("./show"), m_dir.Path() + "/missing", plain,
                                    std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RunProgram({path}, 1s).status, eRunStatus::NotStarted);
    }
    EXPECT_EQ(RunProgram({}, 1s).status, eRunStatus::NotStarted);
}

}  // namespace
