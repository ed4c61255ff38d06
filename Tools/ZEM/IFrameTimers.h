#pragma once
// The main frame's timers as the options page uses them.

inline constexpr int kScanTimer = 1;     // posts a scan while auto scan is on
inline constexpr int kAPPollTimer = 2;   // posts an access-point poll

class IFrameTimers
{
public:
    virtual ~IFrameTimers() = default;
    // Stops the timer, then starts it with the interval.
    virtual void RestartTimer(int id, int intervalMs) = 0;
    virtual void StopTimer(int id) = 0;
};
