// The device server's log: timed lines, a new file beyond its bound, and the
// latest run's reason for serving no interface as a client reads it back.
#include "platform/CDeviceServerLog.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/TempRuntimeDir.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CDeviceServerLogTest : public ::testing::Test {
protected:
    std::string Path() const { return m_dir.Path() + "/" + CDeviceServerLog::kFileName; }

    TempRuntimeDir m_dir;
};

} // namespace

TEST_F(CDeviceServerLogTest, EachLineGetsItsTimeWithThreeDigitMilliseconds)
{
    EXPECT_EQ(CDeviceServerLog::Path(), Path());
    CDeviceServerLog log;
    ASSERT_TRUE(log.Open(Path()));
    bool atLineStart = true;
    log.Write("Halvex: cannot open eth0: ", atLineStart);
    EXPECT_FALSE(atLineStart);
    log.Write("no permission\nHalvex: second\n", atLineStart);
    EXPECT_TRUE(atLineStart);
    const std::string text = ReadAll(Path());
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} Halvex: cannot open eth0: "
                                                  "no permission\n"
                                                  "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} Halvex: second\n")))
        << text;
    EXPECT_EQ(std::filesystem::status(Path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(CDeviceServerLogTest, NeverThroughASymlinkAndOnlyARegularFile)
{
    std::filesystem::create_symlink(m_dir.Path() + "/elsewhere", Path());
    CDeviceServerLog log;
    EXPECT_FALSE(log.Open(Path()));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "/elsewhere"));
    std::ofstream(m_dir.Path() + "/elsewhere") << "00:00:00.000 Halvex: started\n"
                                                  "00:00:00.001 Halvex: no network interface could be opened: x\n";
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(Path()), std::nullopt);
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(m_dir.Path() + "/missing"), std::nullopt);
}

TEST_F(CDeviceServerLogTest, BeyondItsBoundTheServerInChargeStartsANewLog)
{
    std::ofstream(Path()) << std::string(CDeviceServerLog::kMaxBytes, 'x');
    CDeviceServerLog log;
    ASSERT_TRUE(log.Open(Path()));
    log.StartAnewWhenLarge();  // not beyond yet
    EXPECT_FALSE(std::filesystem::exists(Path() + ".old"));
    bool atLineStart = true;
    log.Write("one more\n", atLineStart);
    log.StartAnewWhenLarge();
    EXPECT_GT(std::filesystem::file_size(Path() + ".old"), CDeviceServerLog::kMaxBytes);
    log.Write("fresh\n", atLineStart);
    EXPECT_TRUE(ReadAll(Path()).ends_with(" fresh\n"));
    EXPECT_EQ(ReadAll(Path()).find("one more"), std::string::npos);
}

TEST_F(CDeviceServerLogTest, TheLatestRunsReason)
{
    const std::string started = "09:00:00.000 Halvex: started (pid 7) 02-03-2014 (mm-dd-yyyy)  09:00:00.000\n";
    const std::string none = "09:00:00.001 Halvex: no network interface could be opened: ";
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> reason;
    } kCases[] = {
        {"the latest run's", started + none + "no rights\n", "no rights"},
        {"with CR LF", started + none + "no rights\r\n", "no rights"},
        {"an earlier run's only", started + none + "old\n" + started + "09:00:01.000 Halvex: other\n", std::nullopt},
        {"the first of a run", started + none + "first\n" + none + "second\n", "first"},
        {"no start line", none + "orphan\n", std::nullopt},
        {"a line still being written", started + none + "half", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CDeviceServerLog::NoInterfaceReason(c.text), c.reason);
    }

    // From the file, whose older runs lie beyond the end that is read.
    std::ofstream(Path()) << started << none << "old\n"
                          << std::string(CDeviceServerLog::kTailBytes, 'y') << "\n"
                          << started << none << "recent\n";
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(Path()), "recent");
}
