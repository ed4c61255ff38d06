#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/TempRuntimeDir.h"
#include "platform/CEvent.h"
#include "platform/CThread.h"

namespace {

class CThreadTest : public ::testing::Test
{
protected:
    TempRuntimeDir m_runtime;
    CThread& m_threads = CThread::GetInstance();
    std::string m_name = "TestMutex" + std::to_string(getpid());
};

// Reads one byte from a pipe, giving up after `ms` (a child that never writes).
bool ReadByte(int fd, char expected, int ms = 10000)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, ms) == 1 && read(fd, &c, 1) == 1 && c == expected;
}

TEST_F(CThreadTest, BeginThreadRunsTheProcedureAndRefusesNull)
{
    EXPECT_EQ(m_threads.BeginThread(nullptr, nullptr), 0);
    CEvent ran;
    const intptr_t token = m_threads.BeginThread([](void* arg) { static_cast<CEvent*>(arg)->Set(); }, &ran);
    EXPECT_GT(token, 0);
    EXPECT_EQ(ran.Wait(10000), 0);
}

TEST_F(CThreadTest, RecursiveLockFreedAfterAsManyUnlocks)
{
    HLOCK lock = m_threads.CreateLock();
    ASSERT_NE(lock, nullptr);
    m_threads.Lock(lock);
    m_threads.Lock(lock);
    m_threads.Unlock(lock);

    std::atomic<bool> entered{false};
    std::thread other([&] {
        m_threads.Lock(lock);
        entered = true;
        m_threads.Unlock(lock);
    });
    EXPECT_FALSE(entered);  // still held once
    m_threads.Unlock(lock);
    other.join();
    EXPECT_TRUE(entered);
    m_threads.DestroyLock(lock);
}

TEST_F(CThreadTest, NamedMutexOwnershipInOneProcess)
{
    HMUTEX first = m_threads.CreateNamedMutex(m_name.c_str());
    ASSERT_NE(first, nullptr);
    // New, so owned once; recursion in the owning thread.
    EXPECT_EQ(m_threads.LockMutex(first), 0);
    EXPECT_TRUE(m_threads.UnlockMutex(first));

    // A second handle in another thread owns nothing and waits for the owner.
    std::atomic<int> timedOut{-2};
    std::atomic<int> locked{-2};
    std::atomic<bool> unlockedWithoutOwning{true};
    CEvent tried;
    std::thread other([&] {
        HMUTEX second = m_threads.CreateNamedMutex(m_name.c_str());
        unlockedWithoutOwning = m_threads.UnlockMutex(second);
        timedOut = m_threads.LockMutexFor(second, 20);
        tried.Set();
        locked = m_threads.LockMutex(second);
        m_threads.UnlockMutex(second);
        m_threads.CloseMutex(second);
    });
    ASSERT_EQ(tried.Wait(10000), 0);
    EXPECT_FALSE(unlockedWithoutOwning);
    EXPECT_EQ(timedOut, 1);
    EXPECT_TRUE(m_threads.UnlockMutex(first));
    EXPECT_FALSE(m_threads.UnlockMutex(first));  // no longer owned
    other.join();
    EXPECT_EQ(locked, 0);
    m_threads.CloseMutex(first);
}

TEST_F(CThreadTest, NamedMutexExcludesAnotherProcess)
{
    HMUTEX mutex = m_threads.CreateNamedMutex(m_name.c_str());
    ASSERT_NE(mutex, nullptr);  // new: owned by this thread
    int sync[2];
    ASSERT_EQ(pipe(sync), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CThread& threads = CThread::GetInstance();
        HMUTEX theirs = threads.CreateNamedMutex(m_name.c_str());
        const bool excluded = theirs != nullptr && !threads.UnlockMutex(theirs) && threads.LockMutexFor(theirs, 50) == 1;
        (void)!write(sync[1], "w", 1);
        const bool gotIt = threads.LockMutex(theirs) == 0;
        (void)!write(sync[1], "g", 1);
        _exit(excluded && gotIt ? 0 : 1);
    }
    EXPECT_TRUE(ReadByte(sync[0], 'w'));
    EXPECT_TRUE(m_threads.UnlockMutex(mutex));
    EXPECT_TRUE(ReadByte(sync[0], 'g'));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(sync[0]);
    close(sync[1]);
    m_threads.CloseMutex(mutex);
}

TEST_F(CThreadTest, NamedMutexFreedWhenItsHolderDies)
{
    int sync[2];
    ASSERT_EQ(pipe(sync), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HMUTEX held = CThread::GetInstance().CreateNamedMutex(m_name.c_str());
        (void)!write(sync[1], held != nullptr ? "h" : "x", 1);
        pause();  // killed while holding it
        _exit(0);
    }
    ASSERT_TRUE(ReadByte(sync[0], 'h'));
    HMUTEX mutex = m_threads.CreateNamedMutex(m_name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(m_threads.LockMutexFor(mutex, 20), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(m_threads.LockMutexFor(mutex, 10000), 0);
    EXPECT_TRUE(m_threads.UnlockMutex(mutex));
    m_threads.CloseMutex(mutex);
    close(sync[0]);
    close(sync[1]);
}

TEST_F(CThreadTest, BadMutexNamesAndNullHandles)
{
    for (const char* name : {"", "../escape", "a/b", ".hidden", "sp ace"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_threads.CreateNamedMutex(name), nullptr);
    }
    EXPECT_EQ(m_threads.CreateNamedMutex(nullptr), nullptr);
    EXPECT_EQ(m_threads.LockMutex(nullptr), -1);
    EXPECT_FALSE(m_threads.UnlockMutex(nullptr));
}

} // namespace
