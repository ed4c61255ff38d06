#include "devicelogic/logic/common/CExclusiveLock.h"

#include <cassert>

void CExclusiveLock::Pair(CExclusiveLock& a, CExclusiveLock& b)
{
    a.m_partner = &b;
    b.m_partner = &a;
}

void CExclusiveLock::lock()
{
    assert(m_partner == nullptr || !m_partner->HeldByThisThread());
    m_mutex.lock();
    Entered();
}

bool CExclusiveLock::try_lock()
{
    assert(m_partner == nullptr || !m_partner->HeldByThisThread());
    if (!m_mutex.try_lock()) {
        return false;
    }
    Entered();
    return true;
}

void CExclusiveLock::Entered()
{
    if (m_depth++ == 0) {
        m_owner = std::this_thread::get_id();
    }
}

void CExclusiveLock::unlock()
{
    if (--m_depth == 0) {
        m_owner = std::thread::id();
    }
    m_mutex.unlock();
}

bool CExclusiveLock::IsFree()
{
    bool free = false;
    std::thread probe([&] {
        if (m_mutex.try_lock()) {
            free = true;
            m_mutex.unlock();
        }
    });
    probe.join();
    return free;
}
