#pragma once
// Test helper: the comm engine's waits for runs against Halvex and the
// simulator, short enough for tests and long enough for a loaded machine.

#include <chrono>

#include "devicelogic/comm/CDeviceMMEManager.h"

namespace commtest {

inline CommTimings EndToEndTimings()
{
    using namespace std::chrono_literals;
    CommTimings t;
    t.replyWait = 4000ms;
    t.initLockWait = 4000ms;
    t.timerTick = 20ms;
    t.shortWindow = 1000ms;
    t.longWindow = 1500ms;
    return t;
}

} // namespace commtest
