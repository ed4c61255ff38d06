#pragma once
// Software timers of the device layers: one-shot and periodic callbacks
// keyed by a 64-bit id, fired by whichever thread ticks ProcessTimers.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

using TimerCallback = void (*)(void*);

// One timer. startTick is in the manager's 64-bit monotonic milliseconds.
struct _evloopTimeout_
{
    uint64_t id = 0;
    uint64_t startTick = 0;
    uint32_t periodMs = 0;
    void* arg = nullptr;                // not owned
    TimerCallback callback = nullptr;   // may be null: the timer only expires
    bool periodic = true;               // false: removed when it fires
};

// One fired timer collected by a tick.
struct _sTimerHandler
{
    TimerCallback callback = nullptr;
    void* arg = nullptr;
};

class CTimerManager
{
public:
    // Milliseconds of a monotonic clock, 64 bits (tests pass a fake).
    using Clock = std::function<uint64_t()>;

    // The process-wide manager, built on first use and kept to the end of
    // the process (ticking threads may run while it exits).
    static CTimerManager& GetInstance();

    // An empty manager on `clock` (the system's monotonic clock when empty).
    explicit CTimerManager(Clock clock = {});
    ~CTimerManager();
    CTimerManager(const CTimerManager&) = delete;
    CTimerManager& operator=(const CTimerManager&) = delete;

    // Starts a timer now under `id`; when that id is taken, a free one
    // (0..32767 when possible) is chosen and written back. A live timer is
    // never replaced. 0 started, 1 out of memory.
    int StartTimer(uint64_t& id, bool periodic, uint32_t periodMs, TimerCallback callback, void* arg);
    // Removes the timer `id` (nothing if there is none). When it returns, the
    // timer's callback is not running on another thread and will not start,
    // even if a tick had already collected it. Called from that callback
    // itself, it returns at once. Two callbacks on two ticking threads must
    // not stop each other's timers (each would wait for the other).
    void StopTimer(uint64_t id);
    // Writes into `id` a value no timer uses at the moment (not reserved). 0.
    int GenerateTimerId(uint64_t& id);
    // The tick: fires every due timer (one-shot ones are removed, periodic
    // ones restart now), calling the callbacks in id order on this thread
    // after the manager's lock is released. Returns a sleep hint: the
    // smallest non-zero elapsed time of the timers, at most 50 ms.
    uint32_t ProcessTimers();
    // Number of timers.
    int GetTimerCount();

    // Calendar time in whole seconds since 1970.
    static int64_t GetTime();
    // Local time as "%Y:%m:%d-%H:%M:%S".
    static std::string GetTimeStamp();

private:
    // A collected callback between its tick's collection and its end.
    struct Fired
    {
        uint64_t id = 0;
        _sTimerHandler handler;
        bool cancelled = false;  // StopTimer came first: do not start
        bool running = false;
        std::thread::id runner;
    };

    void RemoveTimerLocked(uint64_t id);
    // A free id: `id` itself if free, else random draws, else the lowest free.
    uint64_t FreeIdLocked(uint64_t id);

    Clock m_clock;
    std::mutex m_lock;
    std::condition_variable m_callbackDone;
    std::map<uint64_t, _evloopTimeout_> m_timers;  // guarded by m_lock
    std::list<Fired> m_fired;                      // guarded by m_lock
    std::mt19937 m_random;                         // guarded by m_lock; seeded once
};
