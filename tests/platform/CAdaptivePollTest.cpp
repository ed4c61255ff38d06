#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CAdaptivePoll.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(CAdaptivePollTest, WindowFollowsHowLongWaitsTook)
{
    const struct {
        const char* what;
        std::vector<nanoseconds> waits;
        nanoseconds window;
    } kCases[] = {
        {"starts without a window", {}, 0us},
        {"slow events never open one", {5ms, 300us, 1s}, 0us},
        {"a quick event opens the first window", {20us}, 50us},
        {"events just after the window double it", {20us, 80us, 150us}, 200us},
        {"never beyond the longest", {20us, 80us, 150us, 190us, 200us}, 200us},
        {"caught while looking keeps it", {20us, 80us, 30us, 90us}, 100us},
        {"slow events halve it", {20us, 80us, 150us, 1ms}, 100us},
        {"and close it below the first", {20us, 80us, 150us, 1ms, 1ms, 1ms}, 0us},
        {"a quick exchange after idling opens it again", {20us, 80us, 150us, 1s, 1s, 1s, 60us}, 50us},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CAdaptivePoll poller;
        for (const auto wait : c.waits) {
            poller.Learn(wait);
        }
        EXPECT_EQ(poller.Window(), c.window);
    }
}

TEST(CAdaptivePollTest, PollsOnlyWithinItsWindow)
{
    CAdaptivePoll poller;
    int calls = 0;
    EXPECT_FALSE(poller.Poll([&] { return ++calls > 0; }));
    EXPECT_EQ(calls, 0);   // no window: sleep at once, not even one look

    poller.Learn(20us);
    calls = 0;
    EXPECT_TRUE(poller.Poll([&] { return ++calls == 3; }));
    EXPECT_EQ(calls, 3);   // stops at the event

    calls = 0;
    EXPECT_FALSE(poller.Poll([&] { return ++calls < 0; }));
    EXPECT_GE(calls, 1);   // gives up when the window ends
}

TEST(CAdaptivePollTest, WaitSleepsOnlyWhenLookingFindsNothing)
{
    CAdaptivePoll poller;
    int sleeps = 0;
    // No window: it sleeps at once and hands back what the sleep said.
    EXPECT_FALSE(poller.Wait([] { return true; }, [&] { return ++sleeps < 0; }));
    EXPECT_EQ(sleeps, 1);

    poller.Learn(20us);
    EXPECT_TRUE(poller.Wait([] { return true; }, [&] { return ++sleeps < 0; }));
    EXPECT_EQ(sleeps, 1);   // found while looking: no sleep
}

} // namespace
