// The ending signals taken on the GUI thread: the first one that comes runs
// the callback with its number, one the starter ignored stays ignored, and
// the former handlers come back when the watcher goes. The same signal again,
// while the program ends or once a watcher that keeps them has gone, ends
// nothing.

#include <csignal>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "Tools/ZEM/CEndSignalWatcher.h"

namespace {

struct sHandler
{
    int signal;
    void (*handler)(int);
};

void (*HandlerOf(int signal))(int)
{
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(CEndSignalWatcherTest, TheFirstSignalEndsOnceAndOneTheStarterIgnoredStaysIgnored)
{
    // As under nohup: SIGHUP ignored before the program starts.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_IGN);
    std::vector<int> ended;
    {
        CEndSignalWatcher watcher([&ended](int signal) { ended.push_back(signal); });
        EXPECT_FALSE(watcher.Ended());
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 10000));
        EXPECT_EQ(ended, std::vector<int>{SIGTERM});
        EXPECT_TRUE(watcher.Ended());
        // Later ones find the program ending already.
        std::raise(SIGINT);
        QCoreApplication::processEvents();
        EXPECT_EQ(ended, std::vector<int>{SIGTERM});
    }
    for (const sHandler& former : {sHandler{SIGTERM, SIG_DFL}, sHandler{SIGINT, SIG_DFL}, sHandler{SIGHUP, SIG_IGN}}) {
        EXPECT_EQ(HandlerOf(former.signal), former.handler) << former.signal;
    }
    std::signal(SIGHUP, SIG_DFL);
}

// Run in a child: a handler that went back to the default on its first
// signal would end the child by the second.
TEST(CEndSignalWatcherDeathTest, TheSameSignalAgainWhileEndingAndAfterwardsEndsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_DFL);
            std::vector<int> ended;
            bool came = false;
            {
                CEndSignalWatcher watcher(
                    [&ended](int signal) {
                        ended.push_back(signal);
                        // As a second kill lands while the stop steps run.
                        std::raise(SIGTERM);
                    },
                    CEndSignalWatcher::eAfter::Taken);
                std::raise(SIGTERM);
                came = QTest::qWaitFor([&] { return !ended.empty(); }, 10000);
                QCoreApplication::processEvents();
            }
            // The program's last steps, after the watcher went.
            std::raise(SIGTERM);
            std::_Exit(came && ended == std::vector<int>{SIGTERM} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
