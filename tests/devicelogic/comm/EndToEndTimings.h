#pragma once
// Test helper: the comm engine's and the client pipe's waits for runs against
// Halvex and the simulator, short enough for tests and long enough for a
// loaded machine.

#include <chrono>

#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

namespace commtest {

inline ClientIPCTimings EndToEndIpcTimings()
{
    using namespace std::chrono_literals;
    return ClientIPCTimings{2000ms, 5000ms, 2000ms};
}

// Replies and the init lock as on a loaded machine, a quick tick; the
// operations' windows as in the program.
inline CommTimings EndToEndReplyTimings()
{
    using namespace std::chrono_literals;
    CommTimings t;
    t.replyWait = 4000ms;
    t.initLockWait = 4000ms;
    t.timerTick = 20ms;
    return t;
}

// The same with the operations' windows shortened too.
inline CommTimings EndToEndTimings()
{
    using namespace std::chrono_literals;
    CommTimings t = EndToEndReplyTimings();
    t.shortWindow = 1000ms;
    t.longWindow = 1500ms;
    return t;
}

} // namespace commtest
