#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/CEvent.h"

namespace {

TEST(CEventTest, SetLatchesForOneWaitOnly)
{
    CEvent event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_EQ(event.Wait(0), -1);  // starts non-signalled
    EXPECT_EQ(event.Wait(10), -1);  // time-out
    EXPECT_EQ(event.Set(), 1);
    EXPECT_EQ(event.Wait(20000), 0);  // latched: returns at once
    EXPECT_EQ(event.Wait(0), -1);     // auto-reset
    event.Set();
    EXPECT_EQ(event.Reset(), 1);
    EXPECT_EQ(event.Wait(0), -1);
}

TEST(CEventTest, OneSetReleasesOneWaiter)
{
    CEvent event;
    std::atomic<int> released{0};
    std::atomic<int> timedOut{0};
    auto waiter = [&] { (event.Wait(500) == 0 ? released : timedOut)++; };
    std::thread a(waiter);
    std::thread b(waiter);
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(timedOut, 1);
}

TEST(CEventTest, SetWakesABlockedWaiter)
{
    CEvent event;
    std::atomic<int> result{-2};
    std::thread waiter([&] { result = event.Wait(kWaitForever); });
    event.Set();
    waiter.join();
    EXPECT_EQ(result, 0);
}

// A waiter may free the event as soon as its Wait returns: the setting
// thread must not touch the event after the signal has been taken.
TEST(CEventTest, WaiterMayFreeTheEventOnceSignalled)
{
    for (int round = 0; round < 2000; ++round) {
        auto event = std::make_unique<CEvent>();
        std::thread setter([raw = event.get()] { raw->Set(); });
        while (event->Wait(0) != 0) {
        }
        event.reset();
        setter.join();
    }
}

} // namespace
