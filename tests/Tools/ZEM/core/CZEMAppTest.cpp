#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Tools/ZEM/core/CUtilities.h"
#include "Tools/ZEM/core/CoreFixture.h"

namespace {

using namespace zemtest;

class CZEMAppTest : public CoreFixture
{
};

TEST_F(CZEMAppTest, TheLogStartsAndEndsWithTheBanners)
{
    std::filesystem::remove_all(DataFolder());
    CWinLog startLog([] { return sLocalTime{}; });
    startLog.Log(0, "before the start: dropped");
    app.StartCore(startLog);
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
