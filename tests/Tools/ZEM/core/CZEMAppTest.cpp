#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Tools/ZEM/core/CUtilities.h"
#include "Tools/ZEM/core/CoreFixture.h"
#include "Tools/ZEM/core/HistoryFile.h"
#include "platform/FileIO.h"

namespace {

using namespace zemtest;

class CZEMAppTest : public CoreFixture
{
protected:
    // The start-up over the data folder's history, made as the program makes it.
    CDeviceHistory& Start()
    {
        return app.StartCore(m_startLog, [this]() -> CDeviceHistory& {
            m_started = std::make_unique<CDeviceHistory>(CUtilities::GetHistoryFilePath(), m_startLog);
            return *m_started;
        });
    }

    CWinLog m_startLog{[] { return sLocalTime{}; }};
    std::unique_ptr<CDeviceHistory> m_started;
};

TEST_F(CZEMAppTest, TheLogStartsAndEndsWithTheBanners)
{
    std::filesystem::remove_all(DataFolder());
    CWinLog& startLog = m_startLog;
    startLog.Log(0, "before the start: dropped");
    const CDeviceHistory& started = Start();
    EXPECT_EQ(&started, m_started.get());
    startLog.Log(0, "running");
    app.StopCore(startLog);
    startLog.Log(0, "after the stop: dropped");
    EXPECT_EQ(ReadAll(CUtilities::GetLogFilePath()),
              "00:00:00.000\tLog:- ******* Morvaine Lumenar - Started ***********\r\n"
              "00:00:00.000\tLog:- running\r\n"
              "00:00:00.000\tLog:- ******* Morvaine Lumenar - Closed ***********\r\n");
    struct stat st {};
    ASSERT_EQ(stat(DataFolder().c_str(), &st), 0);  // made again, with its parents
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The history's first read comes after the log opened: its damaged line is
// the start's, right after the banner. The views' later reloads of the same
// damage log nothing more, so only the start can have written it.
TEST_F(CZEMAppTest, ADamagedHistoryIsLoggedByTheStart)
{
    CDevHistory whole, cut;
    whole.macAddress = u"00:B0:52:00:00:0A";
    cut.macAddress = u"00:B0:52:00:00:0B";
    std::vector<uint8_t> damaged = WriteHistoryFile(std::vector{whole, cut});
    damaged.resize(damaged.size() - 5);
    ASSERT_TRUE(ReplaceFile(CUtilities::GetHistoryFilePath(), damaged));

    CDeviceHistory& history = Start();
    const std::string damagedLine = "00:00:00.000\tLog:- Device history " + CUtilities::GetHistoryFilePath() +
                                    " is damaged (";
    const std::string started = "00:00:00.000\tLog:- ******* Morvaine Lumenar - Started ***********\r\n";
    std::string log = ReadAll(CUtilities::GetLogFilePath());
    EXPECT_EQ(log.rfind(started + damagedLine, 0), 0u) << log;
    EXPECT_EQ(history.GetHistoryMap().size(), 1u);

    history.Load();
    history.Load();
    log = ReadAll(CUtilities::GetLogFilePath());
    EXPECT_EQ(log.find(damagedLine, started.size() + 1), std::string::npos) << log;
}

TEST_F(CZEMAppTest, APollLockIsOneTryNeverAWait)
{
    ASSERT_TRUE(app.TryLockPLC());
    EXPECT_TRUE(app.IsPLCLocked());
    EXPECT_FALSE(app.TryLockPLC());  // the same poll again
    bool other = true;
    std::thread([&] { other = app.TryLockPLC(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(app.TryLockAP());  // the two locks are apart
    app.UnlockAP();
    app.UnlockPLC();
    EXPECT_FALSE(app.IsPLCLocked());
    std::thread([&] {
        other = app.TryLockPLC();
        app.UnlockPLC();
    }).join();
    EXPECT_TRUE(other);
}

} // namespace
