#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Tools/ZEM/core/CWinLog.h"
#include "Tools/ZEM/core/CoreTestSupport.h"
#include "fixtures/TempRuntimeDir.h"

namespace {

using zemtest::ReadAll;

sLocalTime At(int h, int m, int s, int ms)
{
    sLocalTime t;
    t.hour = h, t.minute = m, t.second = s, t.millisecond = ms;
    return t;
}

class CWinLogTest : public ::testing::Test
{
protected:
    std::string LogPath() const { return m_dir.Path() + "/ZEMLog.log"; }
    std::string WriteOptions(const std::string& content) const
    {
        const std::string path = m_dir.Path() + "/ZEMOptions.ini";
        std::ofstream(path) << content;
        return path;
    }
    // One line per level 0..3, written through a log of the given options.
    std::string LinesAtEveryLevel(const std::string& optionsPath)
    {
        CWinLog log([] { return At(1, 2, 3, 4); });
        EXPECT_TRUE(log.Open(LogPath(), optionsPath));
        for (int level = 0; level <= 3; ++level) {
            log.Log(level, "L" + std::to_string(level));
        }
        log.Close();
        return ReadAll(LogPath());
    }

    TempRuntimeDir m_dir;
};

TEST_F(CWinLogTest, LineFormat)
{
    const struct {
        sLocalTime time;
        int level;
        std::string text;
        std::string line;
    } kCases[] = {
        {At(9, 5, 7, 5), 0, "start", "09:05:07.005\tLog:- start\r\n"},
        {At(23, 59, 59, 123), 1, "w", "23:59:59.123\tWarning:- w\r\n"},
        {At(0, 0, 0, 0), 2, "t", "00:00:00.000\tTrace:- t\r\n"},
        {At(12, 0, 0, 99), 3, "d", "12:00:00.099\tDebug:- d\r\n"},
        {At(12, 0, 0, 100), 7, "other", "12:00:00.100\tLog:- other\r\n"},
        {At(12, 0, 0, 1), -1, "neg", "12:00:00.001\tLog:- neg\r\n"},
        {At(1, 1, 1, 1), 0, "Gr\xC3\xBC\xC3\x9F" "e", "01:01:01.001\tLog:- Gr\xC3\xBC\xC3\x9F" "e\r\n"},
        // A line break inside the text cannot forge a line of its own.
        {At(1, 1, 1, 1), 0, "a\r\n01:01:01.01\tLog:- b\n", "01:01:01.001\tLog:- a  01:01:01.01\tLog:- b \r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CWinLog::FormatLine(c.time, c.level, c.text), c.line);
    }
}

TEST_F(CWinLogTest, LevelFromOptionsFile)
{
    const std::string all = "01:02:03.004\tLog:- L0\r\n01:02:03.004\tWarning:- L1\r\n"
                            "01:02:03.004\tTrace:- L2\r\n01:02:03.004\tDebug:- L3\r\n";
    const struct {
        const char* name;
        std::string options;  // empty: no options file
        std::string expected;
    } kCases[] = {
        {"no file", "", all.substr(0, 23)},
        {"level 3", "[LOG]\nLEVEL=3\n", all},
        {"level 2, case", "[log]\nlevel = 2\n", all.substr(0, 23 + 27 + 25)},
        {"level -1", "[LOG]\nLEVEL=-1\n", ""},
        {"no key", "[LOG]\nOTHER=3\n", all.substr(0, 23)},
        {"other section", "[X]\nLEVEL=3\n", all.substr(0, 23)},
        {"not a number", "[LOG]\nLEVEL=high\n", all.substr(0, 23)},
        {"number first", "[LOG]\nLEVEL=1abc\n", all.substr(0, 23 + 27)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string options = c.options.empty() ? m_dir.Path() + "/missing.ini" : WriteOptions(c.options);
        EXPECT_EQ(LinesAtEveryLevel(options), c.expected);
    }
}

TEST_F(CWinLogTest, TruncatedAtOpenPrivateAndSilentWhenClosed)
{
    std::ofstream(LogPath()) << "last run\r\n";
    chmod(LogPath().c_str(), 0644);
    CWinLog log([] { return At(1, 0, 0, 0); });
    log.Log(0, "before open");
    ASSERT_TRUE(log.Open(LogPath(), m_dir.Path() + "/none.ini"));
    struct stat st {};
    ASSERT_EQ(stat(LogPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    log.Log(0, "one");
    log.Log(0, 42);
    log.Close();
    log.Log(0, "after close");
    EXPECT_EQ(ReadAll(LogPath()), "01:00:00.000\tLog:- one\r\n01:00:00.000\tLog:- 42\r\n");
}

TEST_F(CWinLogTest, RefusesSymlinkAndNonRegularFiles)
{
    const std::string target = m_dir.Path() + "/target";
    std::ofstream(target) << "keep";
    const std::string link = m_dir.Path() + "/link.log";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = m_dir.Path() + "/fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {link, fifo, m_dir.Path()}) {
        SCOPED_TRACE(path);
        CWinLog log;
        EXPECT_FALSE(log.Open(path, ""));
        log.Log(0, "nothing");
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_EQ(ReadAll(target), "keep");
}

TEST_F(CWinLogTest, LinesOfManyThreadsStayWhole)
{
    CWinLog log([] { return At(1, 0, 0, 0); });
    ASSERT_TRUE(log.Open(LogPath(), ""));
    const std::string text(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                log.Log(0, text);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    log.Close();
    std::istringstream in(ReadAll(LogPath()));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ASSERT_EQ(line, "01:00:00.000\tLog:- " + text + "\r");
        ++lines;
    }
    EXPECT_EQ(lines, 8 * 200);
}

} // namespace
