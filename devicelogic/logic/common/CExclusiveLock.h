#pragma once
// A recursive lock that a thread must never take while it holds its partner:
// the operation lock and the access-point lock are never held together.

#include <atomic>
#include <mutex>
#include <thread>

class CExclusiveLock {
public:
    CExclusiveLock() = default;
    CExclusiveLock(const CExclusiveLock&) = delete;
    CExclusiveLock& operator=(const CExclusiveLock&) = delete;

    // Makes the two locks partners of each other.
    static void Pair(CExclusiveLock& a, CExclusiveLock& b);

    // Lockable, for std::lock_guard and std::unique_lock. Taking the lock
    // while the calling thread holds the partner is a programming error.
    void lock();
    void unlock();
    bool try_lock();

    [[nodiscard]] bool HeldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }
    // True when another thread could take the lock now (it is taken and
    // released again on a short thread of its own).
    [[nodiscard]] bool IsFree();

private:
    void Entered();

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0; // touched by the owner only
    const CExclusiveLock* m_partner = nullptr;
};
