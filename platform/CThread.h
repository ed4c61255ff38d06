#pragma once
// Threads, recursive locks and named mutexes on Linux: std::thread,
// std::recursive_mutex, and flock on <runtime folder>/<name>.lock.

#include <cstdint>

#include "CBaseThread.h"

class CThread : public CBaseThread
{
public:
    // The process-wide instance, built on first use.
    static CThread& GetInstance();

    intptr_t BeginThread(ThreadProc proc, void* arg) override;
    int CloseThreadHandle(intptr_t handle) override;

    HMUTEX CreateNamedMutex(const char* name) override;
    int LockMutex(HMUTEX mutex) override;
    bool UnlockMutex(HMUTEX mutex) override;
    int CloseMutex(HMUTEX mutex) override;

    // LockMutex with a time limit: 0 owned, 1 timed out, -1 failure or null.
    int LockMutexFor(HMUTEX mutex, uint32_t milliseconds);

    HLOCK CreateLock() override;
    void Lock(HLOCK lock) override;
    void Unlock(HLOCK lock) override;
    void DestroyLock(HLOCK lock) override;
};

// Holds a CreateLock lock for one scope.
class CScopedLock
{
public:
    CScopedLock(CBaseThread& threads, HLOCK lock) : m_threads(threads), m_lock(lock) { m_threads.Lock(m_lock); }
    ~CScopedLock() { m_threads.Unlock(m_lock); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CBaseThread& m_threads;
    HLOCK m_lock;
};
