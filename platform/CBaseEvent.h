#pragma once
// Abstract base of the auto-reset event wrapper, so code above the platform
// layer can run on a fake. The concrete class is CEvent.

#include <cstdint>

// Wait time meaning "no time limit".
inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

class CBaseEvent
{
public:
    virtual ~CBaseEvent() = default;

    // Puts the event to non-signalled. 1 on success, -1 without an event.
    virtual int Reset() = 0;
    // Signals the event: wakes exactly one waiter, or latches until the next
    // Wait when nobody waits. 1 on success, -1 without an event.
    virtual int Set() = 0;
    // Waits until signalled (consuming the signal) or the time has passed.
    // 0 when signalled, -1 on time-out, failure or without an event.
    virtual int Wait(uint32_t milliseconds) = 0;
    // Makes a new auto-reset, non-signalled event (the name is not used).
    // 0 on success, -1 when it could not be made (then there is no event).
    virtual int Create(const char* name) = 0;
};
