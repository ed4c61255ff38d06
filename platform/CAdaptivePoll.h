#pragma once
// Poll-then-sleep for a thread that waits for its next event: how long it
// keeps looking before it sleeps, learned from how long its recent waits took.

#include <chrono>

// Waking a sleeping thread costs far more on some machines (a virtual CPU
// has to be woken) than one exchange with a fast peer takes, so a thread
// whose events come close together looks again for a while before it
// sleeps. The window grows while events arrive just after it ends and
// shrinks when they come later than the longest window, so a thread whose
// peer answers slowly, or that is idle, soon sleeps at once again.
class CAdaptivePoll
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        std::chrono::nanoseconds first{std::chrono::microseconds(50)};   // the first window after none
        std::chrono::nanoseconds longest{std::chrono::microseconds(200)};
    };

    CAdaptivePoll() : CAdaptivePoll(Limits{}) {}
    explicit CAdaptivePoll(Limits limits) : m_limits(limits) {}

    // Calls `tryOnce` until it returns true or the window ends; true when it
    // did. With no window it returns false at once without calling it.
    template <class TryOnce>
    bool Poll(TryOnce&& tryOnce)
    {
        if (m_window.count() <= 0) {
            return false;
        }
        const auto until = Clock::now() + m_window;
        do {
            if (tryOnce()) {
                return true;
            }
        } while (Clock::now() < until);
        return false;
    }

    // How long the last wait took, from before Poll to its event.
    void Learn(std::chrono::nanoseconds waited);

    // One whole wait: looks with `tryOnce` for the window, else calls
    // `sleep` (which blocks until the event), then learns how long it took.
    // Returns what `sleep` returned, or true when looking found the event;
    // `sleep` returns false when the thread is to stop.
    template <class TryOnce, class Sleep>
    bool Wait(TryOnce&& tryOnce, Sleep&& sleep)
    {
        const auto start = Clock::now();
        const bool go = Poll(tryOnce) || sleep();
        Learn(Clock::now() - start);
        return go;
    }

    [[nodiscard]] std::chrono::nanoseconds Window() const { return m_window; }

private:
    const Limits m_limits;
    std::chrono::nanoseconds m_window{0};
};
