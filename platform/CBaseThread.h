#pragma once
// Abstract base of the thread, lock and named-mutex wrapper, so code above
// the platform layer can run on a fake. The concrete class is CThread.

#include <cstdint>

// A thread procedure: one untyped argument, no result.
using ThreadProc = void (*)(void*);

struct NamedMutexHandle;  // opaque; made by CreateNamedMutex
struct LockRecord;        // opaque; made by CreateLock
using HMUTEX = NamedMutexHandle*;
using HLOCK = LockRecord*;

class CBaseThread
{
public:
    virtual ~CBaseThread() = default;

    // Starts proc(arg) on a new detached thread. 0 when proc is null (nothing
    // started), -1 when no thread could be started, else a non-zero token.
    virtual intptr_t BeginThread(ThreadProc proc, void* arg) = 0;
    // Tokens own nothing; kept for callers that close them. Returns 1.
    virtual int CloseThreadHandle(intptr_t handle) = 0;

    // Creates or opens the system-wide mutex `name` (letters, digits, '_',
    // '-', '.'). When it was free (new), the calling thread owns it at once
    // and must UnlockMutex once; when it was held elsewhere, or is already
    // open in this process, the caller owns nothing. Null on failure.
    virtual HMUTEX CreateNamedMutex(const char* name) = 0;
    // Waits without a time limit until the calling thread owns the mutex;
    // recursive within one thread. 0 when owned, -1 on failure or null.
    virtual int LockMutex(HMUTEX mutex) = 0;
    // Releases one ownership. False when the caller does not own it or null.
    virtual bool UnlockMutex(HMUTEX mutex) = 0;
    // Closes the handle; the mutex is freed with the last handle of the
    // process, or when the process dies. 1 on success, 0 for null.
    virtual int CloseMutex(HMUTEX mutex) = 0;

    // A recursive in-process lock; null when out of memory.
    virtual HLOCK CreateLock() = 0;
    // Enter and leave; the same thread may enter again and must leave as often.
    virtual void Lock(HLOCK lock) = 0;
    virtual void Unlock(HLOCK lock) = 0;
    // Frees the lock; the handle is invalid afterwards. Null is ignored.
    virtual void DestroyLock(HLOCK lock) = 0;
};
