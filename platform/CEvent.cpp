#include "CEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

struct CEvent::State
{
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;  // guarded by m
};

CEvent::CEvent()
{
    Create(nullptr);
}

CEvent::CEvent(const char* name)
{
    Create(name);
}

CEvent::~CEvent() = default;

int CEvent::Create(const char*)
{
    try {
        m_event = std::make_unique<State>();
        return 0;
    } catch (const std::bad_alloc&) {
        m_event.reset();
        return -1;
    }
}

int CEvent::Reset()
{
    if (!m_event) {
        return -1;
    }
    std::lock_guard guard(m_event->m);
    m_event->signalled = false;
    return 1;
}

int CEvent::Set()
{
    if (!m_event) {
        return -1;
    }
    // Notified under the lock: a waiter that takes the signal may free the
    // event at once, so nothing here touches it after the unlock.
    std::lock_guard guard(m_event->m);
    m_event->signalled = true;
    m_event->cv.notify_one();
    return 1;
}

int CEvent::Wait(uint32_t milliseconds)
{
    if (!m_event) {
        return -1;
    }
    std::unique_lock lock(m_event->m);
    const auto signalled = [this] { return m_event->signalled; };
    if (milliseconds == kWaitForever) {
        m_event->cv.wait(lock, signalled);
    } else if (!m_event->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled)) {
        return -1;
    }
    m_event->signalled = false;  // auto-reset: this waiter consumes the signal
    return 0;
}
