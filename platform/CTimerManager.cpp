#include "CTimerManager.h"

#include <ctime>
#include <new>
#include <vector>

#include "COSCalls.h"

namespace {

constexpr uint32_t kMaxSleepHintMs = 50;
constexpr int kIdDraws = 1000;

} // namespace

CTimerManager& CTimerManager::GetInstance()
{
    static CTimerManager* instance = new CTimerManager;
    return *instance;
}

CTimerManager::CTimerManager(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&COSCalls::GetMilliseconds64)), m_random(std::random_device{}())
{
}

CTimerManager::~CTimerManager()
{
    std::lock_guard guard(m_lock);
    m_timers.clear();
}

uint64_t CTimerManager::FreeIdLocked(uint64_t id)
{
    std::uniform_int_distribution<uint64_t> draw(0, 32767);
    for (int i = 0; i < kIdDraws && m_timers.count(id) != 0; ++i) {
        id = draw(m_random);
    }
    // Every draw taken: the lowest free id, so no live timer is ever replaced.
    for (id = m_timers.count(id) != 0 ? 0 : id; m_timers.count(id) != 0; ++id) {
    }
    return id;
}

int CTimerManager::StartTimer(uint64_t& id, bool periodic, uint32_t periodMs, TimerCallback callback, void* arg)
{
    std::lock_guard guard(m_lock);
    id = FreeIdLocked(id);
    try {
        _evloopTimeout_ timer;
        timer.id = id;
        timer.startTick = m_clock();
        timer.periodMs = periodMs;
        timer.arg = arg;
        timer.callback = callback;
        timer.periodic = periodic;
        m_timers.emplace(id, timer);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int CTimerManager::GenerateTimerId(uint64_t& id)
{
    std::lock_guard guard(m_lock);
    std::uniform_int_distribution<uint64_t> draw(0, 32767);
    id = FreeIdLocked(draw(m_random) * draw(m_random));
    return 0;
}

void CTimerManager::RemoveTimerLocked(uint64_t id)
{
    m_timers.erase(id);
}

void CTimerManager::StopTimer(uint64_t id)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_lock);
    RemoveTimerLocked(id);
    for (Fired& fired : m_fired) {
        if (fired.id == id && !fired.running) {
            fired.cancelled = true;
        }
    }
    // A callback of this id already running elsewhere must end first; the
    // callback's own thread must not wait for itself.
    m_callbackDone.wait(lock, [&] {
        for (const Fired& fired : m_fired) {
            if (fired.id == id && fired.running && fired.runner != self) {
                return false;
            }
        }
        return true;
    });
}

uint32_t CTimerManager::ProcessTimers()
{
    std::vector<std::list<Fired>::iterator> collected;
    uint32_t hint = kMaxSleepHintMs;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            _evloopTimeout_& timer = it->second;
            const uint64_t now = m_clock();
            // 64-bit time never wraps, so no timer is due early.
            const uint64_t elapsed = now >= timer.startTick ? now - timer.startTick : 0;
            if (elapsed != 0 && elapsed < hint) {
                hint = static_cast<uint32_t>(elapsed);
            }
            if (elapsed < timer.periodMs) {
                ++it;
                continue;
            }
            if (timer.callback != nullptr) {
                Fired fired;
                fired.id = timer.id;
                fired.handler = {timer.callback, timer.arg};
                collected.push_back(m_fired.insert(m_fired.end(), fired));
            }
            if (timer.periodic) {
                timer.startTick = now;
                ++it;
            } else {
                it = m_timers.erase(it);
            }
        }
    }
    const auto self = std::this_thread::get_id();
    for (const auto& fired : collected) {
        _sTimerHandler handler;
        {
            std::lock_guard guard(m_lock);
            if (fired->cancelled) {
                m_fired.erase(fired);
                continue;
            }
            fired->running = true;
            fired->runner = self;
            handler = fired->handler;
        }
        try {
            handler.callback(handler.arg);
        } catch (...) {
            // A callback's exception must not end the ticking thread.
        }
        {
            std::lock_guard guard(m_lock);
            m_fired.erase(fired);
        }
        m_callbackDone.notify_all();
    }
    return hint;
}

int CTimerManager::GetTimerCount()
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_timers.size());
}

int64_t CTimerManager::GetTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string CTimerManager::GetTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d-%H:%M:%S", &tm);
    return text;
}
