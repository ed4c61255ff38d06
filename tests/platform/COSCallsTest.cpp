#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/TempRuntimeDir.h"
#include "platform/COSCalls.h"
#include "platform/PcapVersion.h"
#include "platform/StdDescriptors.h"

namespace {

TEST(COSCallsTest, TimeTexts)
{
    const struct {
        sLocalTime time;
        const char* timeText;
        const char* dateTimeText;
    } kCases[] = {
        {{2014, 2, 3, 17, 0, 0, 0}, "17:00:00.000", "02-03-2014 (mm-dd-yyyy)  17:00:00.000"},
        {{2026, 12, 14, 9, 5, 7, 4}, "09:05:07.004", "12-14-2026 (mm-dd-yyyy)  09:05:07.004"},
        {{2026, 12, 14, 21, 20, 46, 92}, "21:20:46.092", "12-14-2026 (mm-dd-yyyy)  21:20:46.092"},
        {{1999, 1, 31, 23, 59, 59, 123}, "23:59:59.123", "01-31-1999 (mm-dd-yyyy)  23:59:59.123"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.timeText);
        EXPECT_EQ(FormatTimeText(c.time), c.timeText);
        EXPECT_EQ(FormatDateTimeText(c.time), c.dateTimeText);
    }
    // 92 ms and 104 ms of one second read in their order.
    EXPECT_LT(FormatTimeText({2026, 1, 1, 21, 20, 48, 92}),
              FormatTimeText({2026, 1, 1, 21, 20, 48, 104}));
}

TEST(COSCallsTest, DirectoryOfCutsAtTheLastSlash)
{
    EXPECT_EQ(COSCalls::DirectoryOf("/opt/halvex/bin/ZEM"), "/opt/halvex/bin");
    EXPECT_EQ(COSCalls::DirectoryOf("ZEM"), "ZEM");
    const std::string own = COSCalls::GetInstance().GetModuleDirectory("ZEM");
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own.back(), '/');
    struct stat st {};
    EXPECT_EQ(stat((own + "/platform_oscalls_test").c_str(), &st), 0);
}

TEST(COSCallsTest, StartProgramRunsDetachedWithStdioOnDevNull)
{
    TempRuntimeDir dir;  // just a private scratch folder here
    const std::string script = dir.Path() + "/prog";
    const std::string marker = dir.Path() + "/started";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nout=$(readlink /proc/$$/fd/1)\necho \"$out\" > " << marker << ".tmp\nmv " << marker << ".tmp "
            << marker << "\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);

    EXPECT_EQ(COSCalls::StartProgram(dir.Path() + "/missing"), 2);
    EXPECT_EQ(COSCalls::StartProgram("prog"), 2);  // relative paths are refused
    EXPECT_GT(COSCalls::StartProgram(script), 32);

    std::string stdoutTarget;
    for (int i = 0; i < 1000 && stdoutTarget.empty(); ++i) {
        std::ifstream in(marker);
        std::getline(in, stdoutTarget);
        if (stdoutTarget.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(stdoutTarget, "/dev/null");
}

TEST(StdDescriptorsTest, ClosedStandardDescriptorsAreFilled)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(0);
        close(2);
        const bool ok = KeepStandardDescriptorsOpen() && fcntl(0, F_GETFD) != -1 && fcntl(2, F_GETFD) != -1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

// The main program checks libpcap without linking it: the loader finds the
// installed library and its version passes the device server's rule.
TEST(PcapVersionTest, ReadThroughTheLoader)
{
    const auto version = ReadPcapLibVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(IsPcapVersionSupported(*version)) << *version;
}
