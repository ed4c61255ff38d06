// The ending signals taken on the GUI thread: the first one that comes runs
// the callback with its number, one the starter ignored stays ignored, and
// the former handlers come back when the watcher goes. The same signal again,
// while the program ends or once a watcher that keeps them has gone, ends
// nothing and writes into no descriptor that took its pipe's number.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The pipes open in this process, found without opening anything.
std::vector<int> OpenPipes()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> pipes;
    for (int fd = 0; fd < static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 4096)); ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            pipes.push_back(fd);
        }
    }
    return pipes;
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

// Run in a child: once a watcher that keeps the signals has gone, a pipe of
// the program's that took its pipe's numbers (each made the writing end of
// the test's pipe) gets nothing from a signal, and the child lives on.
TEST(CEndSignalWatcherDeathTest, AfterAWatcherThatKeepsThemGoesASignalWritesIntoNoReusedNumber)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_DFL);
            const std::vector<int> before = OpenPipes();
            std::vector<int> its;
            {
                CEndSignalWatcher watcher([](int) {}, CEndSignalWatcher::eAfter::Taken);
                for (const int fd : OpenPipes()) {
                    if (std::find(before.begin(), before.end(), fd) == before.end()) {
                        its.push_back(fd);
                    }
                }
            }
            int mine[2];
            if (its.size() != 2 || ::pipe2(mine, O_CLOEXEC | O_NONBLOCK) != 0) {
                std::_Exit(2);
            }
            // Kept above the old numbers, then placed at each of them.
            const int readEnd = ::fcntl(mine[0], F_DUPFD_CLOEXEC, 100);
            const int writeEnd = ::fcntl(mine[1], F_DUPFD_CLOEXEC, 100);
            ::close(mine[0]);
            ::close(mine[1]);
            for (const int fd : its) {
                if (::dup2(writeEnd, fd) != fd) {
                    std::_Exit(3);
                }
            }
            std::raise(SIGTERM);
            QCoreApplication::processEvents();
            unsigned char got = 0;
            std::_Exit(::read(readEnd, &got, 1) < 0 && errno == EAGAIN ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
