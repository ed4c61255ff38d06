#include "CThread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CRuntimeDir.h"

// A critical section: recursive, in-process.
struct LockRecord
{
    std::recursive_mutex mutex;
};

namespace {

// One named mutex as this process sees it. flock belongs to the open file,
// not to a thread, so the owning thread and its depth are tracked here; the
// file lock is held while any thread of this process owns the mutex.
struct NamedMutexState
{
    pid_t pid = 0;  // process that opened fd (a forked child must not share it)
    int fd = -1;
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;  // guarded by m; empty when free in this process
    unsigned depth = 0;     // guarded by m

    ~NamedMutexState()
    {
        if (fd >= 0) {
            close(fd);  // drops the file lock with the last descriptor
        }
    }
};

std::mutex g_registryLock;
std::map<std::string, std::weak_ptr<NamedMutexState>> g_registry;  // guarded by g_registryLock

bool ValidMutexName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

int FlockRetry(int fd, int op)
{
    int rc;
    do {
        rc = flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

struct NamedMutexHandle
{
    std::shared_ptr<NamedMutexState> state;
};

namespace {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Takes the in-process claim, then the file lock. 0 owned, 1 timed out, -1 failed.
int Acquire(NamedMutexState& s, Deadline deadline)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(s.m);
    if (s.owner == self) {
        ++s.depth;
        return 0;
    }
    const auto isFree = [&] { return s.owner == std::thread::id(); };
    if (deadline) {
        if (!s.cv.wait_until(lock, *deadline, isFree)) {
            return 1;
        }
    } else {
        s.cv.wait(lock, isFree);
    }
    // Claim it in this process, then wait for other processes without
    // holding m, so UnlockMutex of other handles is never blocked.
    s.owner = self;
    lock.unlock();
    int rc = 0;
    if (!deadline) {
        rc = FlockRetry(s.fd, LOCK_EX) == 0 ? 0 : -1;
    } else {
        for (;;) {
            if (FlockRetry(s.fd, LOCK_EX | LOCK_NB) == 0) {
                rc = 0;
                break;
            }
            if (errno != EWOULDBLOCK) {
                rc = -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= *deadline) {
                rc = 1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    lock.lock();
    if (rc == 0) {
        s.depth = 1;
    } else {
        s.owner = std::thread::id();
        s.cv.notify_one();
    }
    return rc;
}

} // namespace

CThread& CThread::GetInstance()
{
    static CThread instance;
    return instance;
}

intptr_t CThread::BeginThread(ThreadProc proc, void* arg)
{
    if (proc == nullptr) {
        return 0;
    }
    static std::atomic<intptr_t> nextToken{1};
    try {
        std::thread thread([proc, arg] {
            try {
                proc(arg);
            } catch (...) {
                // A thread procedure's exception must not end the process.
            }
        });
        thread.detach();
    } catch (const std::system_error&) {
        return -1;
    }
    return nextToken++;
}

int CThread::CloseThreadHandle(intptr_t)
{
    return 1;
}

HMUTEX CThread::CreateNamedMutex(const char* name)
{
    if (name == nullptr || !ValidMutexName(name)) {
        return nullptr;
    }
    const auto dir = CRuntimeDir::Get();
    if (!dir) {
        return nullptr;
    }
    try {
        std::lock_guard guard(g_registryLock);
        auto& slot = g_registry[name];
        if (auto existing = slot.lock(); existing && existing->pid == getpid()) {
            return std::make_unique<NamedMutexHandle>(NamedMutexHandle{existing}).release();
        }
        auto state = std::make_shared<NamedMutexState>();
        state->pid = getpid();
        const std::string path = *dir + "/" + name + ".lock";
        state->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (state->fd < 0) {
            return nullptr;
        }
        struct stat st {};
        if (fstat(state->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            return nullptr;
        }
        // Free everywhere means "created": the caller owns it at once.
        if (FlockRetry(state->fd, LOCK_EX | LOCK_NB) == 0) {
            state->owner = std::this_thread::get_id();
            state->depth = 1;
        }
        slot = state;
        return std::make_unique<NamedMutexHandle>(NamedMutexHandle{std::move(state)}).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CThread::LockMutex(HMUTEX mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    return Acquire(*mutex->state, std::nullopt);
}

int CThread::LockMutexFor(HMUTEX mutex, uint32_t milliseconds)
{
    if (mutex == nullptr) {
        return -1;
    }
    return Acquire(*mutex->state, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

bool CThread::UnlockMutex(HMUTEX mutex)
{
    if (mutex == nullptr) {
        return false;
    }
    NamedMutexState& s = *mutex->state;
    std::lock_guard guard(s.m);
    if (s.owner != std::this_thread::get_id() || s.depth == 0) {
        return false;
    }
    if (--s.depth == 0) {
        FlockRetry(s.fd, LOCK_UN);
        s.owner = std::thread::id();
        s.cv.notify_one();
    }
    return true;
}

int CThread::CloseMutex(HMUTEX mutex)
{
    if (mutex == nullptr) {
        return 0;
    }
    std::unique_ptr<NamedMutexHandle> handle(mutex);
    std::lock_guard guard(g_registryLock);  // the registry's weak_ptr may expire now
    handle.reset();
    return 1;
}

HLOCK CThread::CreateLock()
{
    try {
        return std::make_unique<LockRecord>().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CThread::Lock(HLOCK lock)
{
    if (lock != nullptr) {
        lock->mutex.lock();
    }
}

void CThread::Unlock(HLOCK lock)
{
    if (lock != nullptr) {
        lock->mutex.unlock();
    }
}

void CThread::DestroyLock(HLOCK lock)
{
    std::unique_ptr<LockRecord> owned(lock);
}
