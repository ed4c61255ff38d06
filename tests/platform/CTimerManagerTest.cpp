#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CEvent.h"
#include "platform/CTimerManager.h"

namespace {

class CTimerManagerTest : public ::testing::Test
{
protected:
    static void Count(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

    void Advance(uint64_t ms) { m_now += ms; }

    std::atomic<uint64_t> m_now{1000};
    CTimerManager m_timers{[this] { return m_now.load(); }};
};

TEST_F(CTimerManagerTest, OneShotFiresOnceAndPeriodicEveryTick)
{
    std::atomic<int> oneShot{0};
    std::atomic<int> periodic{0};
    uint64_t a = 10;
    uint64_t b = 20;
    ASSERT_EQ(m_timers.StartTimer(a, false, 1, &Count, &oneShot), 0);
    ASSERT_EQ(m_timers.StartTimer(b, true, 6, &Count, &periodic), 0);
    EXPECT_EQ(m_timers.GetTimerCount(), 2);

    EXPECT_EQ(m_timers.ProcessTimers(), 50u);  // nothing elapsed yet
    EXPECT_EQ(oneShot, 0);
    Advance(2);
    EXPECT_EQ(m_timers.ProcessTimers(), 2u);  // the smallest elapsed time
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(m_timers.GetTimerCount(), 1);
    for (int tick = 1; tick <= 3; ++tick) {
        Advance(750);
        m_timers.ProcessTimers();
        EXPECT_EQ(periodic, tick);
    }
    EXPECT_EQ(oneShot, 1);
}

TEST_F(CTimerManagerTest, StopTakenIdsAndNullCallbacks)
{
    std::atomic<int> fired{0};
    uint64_t first = 5;
    uint64_t second = 5;
    ASSERT_EQ(m_timers.StartTimer(first, false, 10, &Count, &fired), 0);
    ASSERT_EQ(m_timers.StartTimer(second, false, 10, &Count, &fired), 0);
    EXPECT_EQ(first, 5u);
    EXPECT_NE(second, 5u);  // taken: another id written back
    EXPECT_LE(second, 32767u);

    uint64_t expiring = 7;
    ASSERT_EQ(m_timers.StartTimer(expiring, false, 10, nullptr, nullptr), 0);
    uint64_t generated = 0;
    EXPECT_EQ(m_timers.GenerateTimerId(generated), 0);
    EXPECT_NE(generated, first);
    EXPECT_NE(generated, second);

    m_timers.StopTimer(first);
    m_timers.StopTimer(12345);  // no such timer
    EXPECT_EQ(m_timers.GetTimerCount(), 2);
    Advance(10);
    m_timers.ProcessTimers();
    EXPECT_EQ(fired, 1);  // only the second
    EXPECT_EQ(m_timers.GetTimerCount(), 0);
}

TEST_F(CTimerManagerTest, NothingFiresEarlyAcrossThe32BitWrap)
{
    m_now = 0xFFFFFFF0ull;
    std::atomic<int> fired{0};
    uint64_t id = 1;
    ASSERT_EQ(m_timers.StartTimer(id, false, 1000, &Count, &fired), 0);
    Advance(0x20);  // the low 32 bits wrap
    m_timers.ProcessTimers();
    EXPECT_EQ(fired, 0);
    Advance(1000);
    m_timers.ProcessTimers();
    EXPECT_EQ(fired, 1);
}

// Callbacks run with the lock released: they may use the manager, and a
// callback stopped by an earlier one in the same tick never starts.
struct Reentry
{
    CTimerManager* timers = nullptr;
    uint64_t victim = 0;
    uint64_t restarted = 100;
    std::atomic<int> victimRuns{0};
};

TEST_F(CTimerManagerTest, CallbacksMayUseTheManagerAndStopLaterOnes)
{
    Reentry state;
    state.timers = &m_timers;
    uint64_t first = 1;
    state.victim = 2;
    auto stopper = [](void* arg) {
        auto* s = static_cast<Reentry*>(arg);
        s->timers->StopTimer(s->victim);
        s->timers->StartTimer(s->restarted, false, 5, nullptr, nullptr);
    };
    auto victim = [](void* arg) { ++static_cast<Reentry*>(arg)->victimRuns; };
    ASSERT_EQ(m_timers.StartTimer(first, false, 1, stopper, &state), 0);
    ASSERT_EQ(m_timers.StartTimer(state.victim, true, 1, victim, &state), 0);
    Advance(1);
    m_timers.ProcessTimers();  // both collected, the first stops the second
    EXPECT_EQ(state.victimRuns, 0);
    EXPECT_EQ(m_timers.GetTimerCount(), 1);  // the restarted one
}

struct Gated
{
    CEvent started;
    CEvent gate;
    std::atomic<bool> finished{false};
};

TEST_F(CTimerManagerTest, StopTimerWaitsForARunningCallback)
{
    Gated gated;
    uint64_t id = 3;
    auto slow = [](void* arg) {
        auto* g = static_cast<Gated*>(arg);
        g->started.Set();
        g->gate.Wait(kWaitForever);
        g->finished = true;
    };
    ASSERT_EQ(m_timers.StartTimer(id, true, 1, slow, &gated), 0);
    Advance(1);
    std::thread ticker([&] { m_timers.ProcessTimers(); });
    ASSERT_EQ(gated.started.Wait(10000), 0);

    std::atomic<bool> finishedWhenStopped{false};
    std::thread stopper([&] {
        m_timers.StopTimer(id);
        finishedWhenStopped = gated.finished.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the stop begin waiting
    gated.gate.Set();
    stopper.join();
    ticker.join();
    EXPECT_TRUE(finishedWhenStopped);
    EXPECT_EQ(m_timers.GetTimerCount(), 0);
}

} // namespace
