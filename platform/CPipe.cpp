#include "CPipe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>  // renameat2
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <linux/sockios.h>

#include "AccountNames.h"
#include "CDescriptor.h"
#include "CRuntimeDir.h"
#include "StdDescriptors.h"

namespace {

bool ValidPipeName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > 100) {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::optional<sockaddr_un> SocketAddress(const std::string& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        return std::nullopt;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

using Failure = CPipe::sCreateFailure;
using Why = Failure::eWhy;

static_assert(CPipe::kMaxPathLength + 1 == sizeof(sockaddr_un::sun_path));

// The calling thread's last CreateServerPipe failure.
thread_local Failure t_lastCreateFailure;

Failure Failed(Why why, int error, std::string path, std::string detail = {})
{
    Failure failure;
    failure.why = why;
    failure.error = error;
    failure.path = std::move(path);
    failure.detail = std::move(detail);
    return failure;
}

// The socket path of pipe `name`, or why it can have none.
std::optional<std::string> PipePath(const char* name, Failure* failure = nullptr)
{
    const auto fail = [failure](Failure why) -> std::optional<std::string> {
        if (failure != nullptr) {
            *failure = std::move(why);
        }
        return std::nullopt;
    };
    if (!ValidPipeName(name)) {
        return fail(Failed(Why::BadName, EINVAL, {}));
    }
    // A path too long for the folder chosen is told first: a shorter folder,
    // which it needs anyway, replaces that folder with whatever is wrong with it.
    if (std::string chosen = CRuntimeDir::Chosen() + "/" + name; chosen.size() > CPipe::kMaxPathLength) {
        return fail(Failed(Why::PathTooLong, ENAMETOOLONG, std::move(chosen)));
    }
    const auto dir = CRuntimeDir::Get();
    if (!dir) {
        return fail(Failed(Why::NoRuntimeFolder, ENOENT, CRuntimeDir::Chosen() + "/" + name, CRuntimeDir::Problem()));
    }
    std::string path = *dir + "/" + name;
    if (path.size() > CPipe::kMaxPathLength) {
        return fail(Failed(Why::PathTooLong, ENAMETOOLONG, std::move(path)));
    }
    return path;
}

// What a file of this mode is, in words.
const char* FileKind(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a regular file";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFIFO:
        return "a named pipe (FIFO)";
    case S_IFCHR:
    case S_IFBLK:
        return "a device file";
    default:
        return "a file";
    }
}

// Who may remove another user's socket: the runtime folder is always this
// user's own, and removing a name needs only the folder's write right.
std::string OwnersRemoval(bool anotherUser)
{
    return anotherUser ? ", which this user may do as the runtime folder's owner" : "";
}

bool SameUser(int fd, pid_t* pid)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        return false;
    }
    if (pid != nullptr) {
        *pid = cred.pid;
    }
    return true;
}

// Connects a socket to `path`: the descriptor, or -1 with errno set.
int ConnectTo(const sockaddr_un& addr)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// poll, tried again when a signal breaks it.
int PollAll(std::span<pollfd> fds, int timeoutMs)
{
    int rc;
    do {
        rc = poll(fds.data(), fds.size(), timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

int PollOne(int fd, short events, int timeoutMs)
{
    pollfd p {fd, events, 0};
    return PollAll({&p, 1}, timeoutMs);
}

// 1 when a connection holds input (or its end), 0 when none came within
// `timeoutMs`, -1 for no connection or a failed wait.
int PollInput(int fd, int timeoutMs)
{
    if (fd < 0) {
        return -1;
    }
    const int rc = PollOne(fd, POLLIN, timeoutMs);
    return rc < 0 ? -1 : (rc > 0 ? 1 : 0);
}

// What is at a pipe's name that a new socket could not take.
enum class eAtName
{
    Gone,        // nothing any more: the name may be taken again
    DeadSocket,  // a socket that no live process serves, a dead server's
    Kept,        // something that stays; the failure says why
};

// Looks at what is at the name `path`: a socket that no live process serves
// is a dead server's; anything else, a socket a live process serves, or one
// this user may not tell about, stays (`failure` saying why). Removes nothing.
eAtName LookAtName(const std::string& path, const sockaddr_un& addr, Failure& failure)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return eAtName::Gone;
        }
        const int error = errno;
        failure = Failed(Why::System, error, path, "looking at the name");
        return eAtName::Kept;
    }
    if (!S_ISSOCK(st.st_mode)) {
        failure = Failed(Why::NotASocket, EEXIST, path, FileKind(st.st_mode));
        return eAtName::Kept;
    }
    // A socket that is served, or that this user may not reach, stays:
    // the text names its user, and what this user may do about it.
    const auto refuse = [&](Why why, int error, uid_t uid) {
        failure = Failed(why, error, path);
        failure.peerUid = uid;
        failure.anotherUser = uid != geteuid();
        return eAtName::Kept;
    };
    const int probe = ConnectTo(addr);
    if (probe >= 0) {
        // The kernel tells who listens there (as it was when it listened).
        ucred cred {};
        socklen_t len = sizeof cred;
        const bool told = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0;
        close(probe);
        refuse(Why::InUse, EADDRINUSE, told ? cred.uid : st.st_uid);
        failure.peerPid = told ? cred.pid : 0;
        return eAtName::Kept;
    }
    if (errno == EAGAIN) {
        // A live reader whose queue of writers is full: the socket's owner serves it.
        return refuse(Why::InUse, EADDRINUSE, st.st_uid);
    }
    if (errno == EACCES) {
        // Its mode keeps this user out, so whether it is served is unknown.
        return refuse(Why::NoAccess, EACCES, st.st_uid);
    }
    if (errno == ENOENT) {
        return eAtName::Gone;   // its server closed it meanwhile
    }
    if (errno != ECONNREFUSED) {
        const int error = errno;
        failure = Failed(Why::System, error, path, "connecting to the socket already there");
        return eAtName::Kept;
    }
    // Every pipe socket is at its name only once it listens, so a refusal
    // there means that nobody listens any more: left by one that died (or
    // no socket could ever be made at this name).
    return eAtName::DeadSocket;
}

// Holds the lock that every server taking a dead server's name over holds
// while it judges the socket there and replaces it: on the folder itself,
// so no file is made for it. Held, a socket proved dead stays at its name
// until it is replaced (a live server's own socket is never proved dead, and
// a free name is taken only where nothing is there), so the replacing rename
// never replaces a live server's socket.
class NameTakeoverLock
{
public:
    // `folder` is the runtime folder, open with O_PATH.
    explicit NameTakeoverLock(int folder) : m_fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int rc = -1;
        if (m_fd.Get() >= 0) {
            do {
                rc = flock(m_fd.Get(), LOCK_EX);
            } while (rc != 0 && errno == EINTR);
        }
        m_held = rc == 0;
    }
    // False, with errno, when it could not be taken.
    [[nodiscard]] bool Held() const { return m_held; }

private:
    CDescriptor m_fd;   // closing it lets the lock go
    bool m_held = false;
};

// Gives the file `from` the name `to` as well as its own, both in the folder
// open as `folder`, only where `to` is free: never replaces what is there
// (EEXIST then). Moved by one rename that refuses to replace; where the
// file system cannot do that (EINVAL), linked to the new name, which also
// refuses an existing name, and unlinked from the old. 0, or -1 with errno.
int MoveToFreeName(int folder, const char* from, const char* to)
{
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    if (linkat(folder, from, folder, to, 0) != 0) {
        return -1;
    }
    (void)unlinkat(folder, from, 0);
    return 0;
}

// Tells temporary names apart within this process.
std::atomic<unsigned> g_temporaryNames{0};

// The name of its own a pipe's socket is bound to, in the pipe's folder,
// until it is moved to the pipe's name; removed when this goes unless moved.
class TemporaryName
{
public:
    explicit TemporaryName(int folder) : m_folder(folder) {}
    ~TemporaryName()
    {
        if (!m_leaf.empty()) {
            (void)unlinkat(m_folder, m_leaf.c_str(), 0);
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    // Binds `fd` to a name no pipe can have (pipe names hold no dot), unique
    // to this process; one that a process of another process-id namespace
    // holds is passed over. `folderPath` is the folder's path: where it is
    // too long for a socket address with this name, the name is reached
    // through the folder's descriptor, whose path is short. False, with
    // errno, when it could not.
    bool Bind(int fd, const std::string& folderPath)
    {
        for (int tries = 0; tries < 100; ++tries) {
            std::string leaf = ".pipe-" + std::to_string(getpid()) + "-" + std::to_string(++g_temporaryNames);
            std::string at = folderPath + "/" + leaf;
            if (at.size() > CPipe::kMaxPathLength) {
                at = "/proc/self/fd/" + std::to_string(m_folder) + "/" + leaf;
            }
            const auto addr = SocketAddress(at);
            if (!addr) {
                errno = ENAMETOOLONG;
                return false;
            }
            if (bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
                m_leaf = std::move(leaf);
                return true;
            }
            if (errno != EADDRINUSE) {
                return false;
            }
        }
        return false;
    }
    [[nodiscard]] const char* Leaf() const { return m_leaf.c_str(); }
    // At the pipe's name now: nothing is left to remove.
    void Moved() { m_leaf.clear(); }

private:
    int m_folder;
    std::string m_leaf;   // empty while none is bound
};

} // namespace

// The bound socket of one pipe name; shared by the name's instances.
struct CPipe::Listener
{
    int fd = -1;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;

    ~Listener()
    {
        if (fd >= 0) {
            close(fd);
        }
    }

    // Removes the socket file, unless another server has bound the name since.
    void Unlink() const
    {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            unlink(path.c_str());
        }
    }
};

// One handle: a reading instance (listener, wake eventfd, accepted
// connection) or a writing end (the connected socket). Descriptors close
// only when the last user lets go, so a number is never reused under a
// thread still blocked on it.
struct CPipe::Endpoint
{
    bool reader = false;
    std::shared_ptr<Listener> listener;  // readers only
    int wakeFd = -1;                     // readers only: wakes a blocked wait

    std::mutex stateLock;
    int conn = -1;              // guarded by stateLock: connection socket
    bool disconnected = false;  // guarded by stateLock
    pid_t peerPid = 0;          // guarded by stateLock

    std::mutex readLock;          // one reader at a time
    std::vector<uint8_t> buffer;  // guarded by readLock: the last message
    size_t offset = 0;            // guarded by readLock: next byte to hand out
    size_t length = 0;            // guarded by readLock: bytes in buffer

    ~Endpoint()
    {
        if (conn >= 0) {
            close(conn);
        }
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    int Connection()
    {
        std::lock_guard guard(stateLock);
        return conn;
    }

    void Disconnect()
    {
        {
            std::lock_guard guard(stateLock);
            disconnected = true;
            if (conn >= 0) {
                shutdown(conn, SHUT_RDWR);
            }
        }
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
        }
    }
};

CPipe& CPipe::GetInstance()
{
    // Never destroyed: detached threads may read and write until exit.
    static CPipe* instance = new CPipe;
    return *instance;
}

CPipe::~CPipe() = default;

std::shared_ptr<CPipe::Endpoint> CPipe::Find(int pipe)
{
    if (pipe == 0) {
        return nullptr;
    }
    std::lock_guard guard(m_lock);
    const auto it = m_endpoints.find(pipe);
    return it == m_endpoints.end() ? nullptr : it->second;
}

int CPipe::AddLocked(const std::shared_ptr<Endpoint>& ep)
{
    // Handles are not reused while the process lives (up to 2^31 pipes), so
    // a stale handle kept by some thread never reaches a later pipe.
    do {
        m_nextHandle = m_nextHandle >= INT32_MAX ? kFirstHandle : m_nextHandle + 1;
    } while (m_endpoints.count(m_nextHandle) != 0);
    m_endpoints[m_nextHandle] = ep;
    return m_nextHandle;
}

std::shared_ptr<CPipe::Listener> CPipe::BindListener(const std::string& path, sCreateFailure& failure)
{
    const auto addr = SocketAddress(path);
    if (!addr) {
        failure = Failed(Why::PathTooLong, ENAMETOOLONG, path);
        return nullptr;
    }
    const auto failed = [&](const char* step) {
        const int error = errno;
        failure = Failed(Why::System, error, path, step);
        return nullptr;
    };
    // The socket is bound under a name of its own in the same folder, closed
    // to others and set listening there, and only then moved to the pipe's
    // name: a client that finds the name finds it listening. Bound at the
    // name itself, it would refuse a client there until it listened.
    const std::string::size_type slash = path.rfind('/');
    const CDescriptor folder(open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        return failed("opening the runtime folder");
    }
    auto listener = std::make_shared<Listener>();
    listener->path = path;
    // Pipe sockets never take descriptors 0-2, even if a program started with
    // one closed: a later stdio write must not land in a pipe.
    listener->fd = MoveAboveStandardDescriptors(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener->fd < 0) {
        return failed("making a socket");
    }
    TemporaryName temporary(folder.Get());
    if (!temporary.Bind(listener->fd, path.substr(0, slash))) {
        return failed("binding the socket to a name of its own");
    }
    struct stat st {};
    if (fchmodat(folder.Get(), temporary.Leaf(), 0600, 0) != 0) {
        return failed("closing the socket to other users (mode 0600)");
    }
    if (listen(listener->fd, SOMAXCONN) != 0) {
        return failed("listening on the socket");
    }
    if (fstatat(folder.Get(), temporary.Leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return failed("looking at the socket made");
    }
    // What is at the name is never replaced, unless it is a socket left by
    // a dead server: that one is replaced in one rename, so a client finds
    // either it or this socket there, never no name. Anything else (a socket
    // a live reader serves, whom the failure names) stays. Looked at only
    // now, so that a dead server's socket goes just as this one takes its
    // place; tried for a few rounds, as a closing server may vacate the name.
    const std::string name = path.substr(slash + 1);
    const auto taken = [&] {
        temporary.Moved();
        listener->dev = st.st_dev;
        listener->ino = st.st_ino;
        return listener;
    };
    for (int round = 0; round < 4; ++round) {
        if (MoveToFreeName(folder.Get(), temporary.Leaf(), name.c_str()) == 0) {
            return taken();
        }
        if (errno != EEXIST) {
            break;
        }
        const NameTakeoverLock lock(folder.Get());
        if (!lock.Held()) {
            return failed("locking the runtime folder to take over the name");
        }
        switch (LookAtName(path, *addr, failure)) {
        case eAtName::Kept:
            return nullptr;
        case eAtName::DeadSocket:
            if (renameat(folder.Get(), temporary.Leaf(), folder.Get(), name.c_str()) != 0) {
                return failed("moving the socket over the dead one at its name");
            }
            return taken();
        case eAtName::Gone:
            errno = EEXIST;
            break;
        }
    }
    return failed("moving the socket to its name");
}

int CPipe::CreateServerPipe(const char* name, uint32_t)
{
    sCreateFailure failure;
    const int handle = MakeServerPipe(name, failure);
    t_lastCreateFailure = handle != 0 ? sCreateFailure {} : std::move(failure);
    if (handle == 0) {
        errno = t_lastCreateFailure.error;
    }
    return handle;
}

int CPipe::MakeServerPipe(const char* name, sCreateFailure& failure)
{
    std::optional<std::string> path;
    try {
        path = PipePath(name, &failure);
        if (!path) {
            return 0;
        }
        auto ep = std::make_shared<Endpoint>();
        ep->reader = true;
        ep->wakeFd = MoveAboveStandardDescriptors(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (ep->wakeFd < 0) {
            const int error = errno;
            failure = Failed(Why::System, error, *path, "making its wake handle");
            return 0;
        }
        std::lock_guard guard(m_lock);
        Name& entry = m_names[name];
        if (!entry.listener) {
            entry.listener = BindListener(*path, failure);
            if (!entry.listener) {
                m_names.erase(name);
                return 0;
            }
        }
        ep->listener = entry.listener;
        ++entry.instances;
        return AddLocked(ep);
    } catch (const std::bad_alloc&) {
        // Nothing more is asked of the memory here: the path, when known, moves in.
        failure.why = Why::System;
        failure.error = ENOMEM;
        failure.detail.clear();
        if (path) {
            failure.path = std::move(*path);
        }
        return 0;
    }
}

CPipe::sCreateFailure CPipe::LastCreateFailure()
{
    return t_lastCreateFailure;
}

std::optional<CPipe::sCreateFailure> CPipe::PathProblem(const char* name)
{
    sCreateFailure failure;
    if (PipePath(name, &failure)) {
        return std::nullopt;
    }
    return failure;
}

std::string CPipe::sCreateFailure::Text() const
{
    switch (why) {
    case eWhy::None:
        break;
    case eWhy::BadName:
        return "it is no pipe name (1 to 100 letters, digits, '_' or '-')";
    case eWhy::NoRuntimeFolder:
        return "the runtime folder cannot be used" + (detail.empty() ? std::string() : ": " + detail);
    case eWhy::PathTooLong:
        return "the path is " + std::to_string(path.size()) + " bytes long, and a socket path holds at most " +
               std::to_string(kMaxPathLength) + "; set XDG_RUNTIME_DIR to a folder at least " +
               std::to_string(path.size() - std::min(path.size(), kMaxPathLength)) + " bytes shorter";
    case eWhy::InUse: {
        std::string who;
        if (peerPid > 0) {
            who = "pid " + std::to_string(peerPid);
        }
        if (peerUid) {
            who += (who.empty() ? "user " : ", user ") + UserName(*peerUid);
        }
        return "another program" + (who.empty() ? std::string() : " (" + who + ")") +
               " serves it; end that program, or remove the socket" + OwnersRemoval(anotherUser);
    }
    case eWhy::NoAccess: {
        const std::string user = "user " + (peerUid ? UserName(*peerUid) : std::string("unknown"));
        return "a socket of " + user + " is there, which this user may not connect to; if a program of " + user +
               " serves it, end that program; or remove the socket" + OwnersRemoval(true);
    }
    case eWhy::NotASocket:
        return (detail.empty() ? std::string("a file") : detail) + " is there, not a socket; move it aside";
    case eWhy::System:
        return (detail.empty() ? std::string("making it") : detail) + " failed: " + std::strerror(error);
    }
    return "it was made";
}

bool CPipe::Accept(Endpoint& ep, int timeoutMs)
{
    if (!ep.reader) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool lastLook = false;
    for (;;) {
        {
            std::lock_guard guard(ep.stateLock);
            if (ep.disconnected) {
                return false;
            }
            if (ep.conn >= 0) {
                return true;  // already connected
            }
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounded up, and one look once the time is up: a writer already
            // queued is taken even by a wait of 0 or 1 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                if (lastLook) {
                    return false;
                }
                lastLook = true;
            }
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd fds[2] = {{ep.listener->fd, POLLIN, 0}, {ep.wakeFd, POLLIN, 0}};
        const int rc = poll(fds, 2, wait);
        if (rc < 0 && errno != EINTR) {
            return false;
        }
        if (rc <= 0 || (fds[1].revents & POLLIN) != 0) {
            continue;  // time-out or wake: the checks above decide
        }
        // Another instance of the name may take the connection first.
        const int conn = MoveAboveStandardDescriptors(accept4(ep.listener->fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (conn < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) {
                continue;
            }
            return false;
        }
        pid_t pid = 0;
        if (!SameUser(conn, &pid)) {
            close(conn);  // another user's process may not talk to us
            continue;
        }
        std::lock_guard guard(ep.stateLock);
        if (ep.disconnected || ep.conn >= 0) {
            close(conn);
            return !ep.disconnected;
        }
        ep.conn = conn;
        ep.peerPid = pid;
        return true;
    }
}

bool CPipe::WaitForClient(int pipe)
{
    const auto ep = Find(pipe);
    return ep && Accept(*ep, -1);
}

bool CPipe::WaitForClientFor(int pipe, uint32_t milliseconds)
{
    const auto ep = Find(pipe);
    return ep && Accept(*ep, static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX)));
}

int CPipe::OpenPipe(const char* name)
{
    const auto path = PipePath(name);
    if (!path) {
        return 0;
    }
    const auto addr = SocketAddress(*path);
    if (!addr) {
        return 0;
    }
    const int fd = MoveAboveStandardDescriptors(ConnectTo(*addr));
    if (fd < 0) {
        return 0;
    }
    pid_t pid = 0;
    const int flags = fcntl(fd, F_GETFL);
    if (!SameUser(fd, &pid) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return 0;
    }
    try {
        auto ep = std::make_shared<Endpoint>();
        ep->conn = fd;
        ep->peerPid = pid;
        std::lock_guard guard(m_lock);
        const int handle = AddLocked(ep);
        if (handle != 0) {
            m_lastOpenedPeer = pid;
        }
        return handle;
    } catch (const std::bad_alloc&) {
        close(fd);
        return 0;
    }
}

PipeReadResult CPipe::Read(int pipe, void* buffer, uint32_t size, uint32_t* bytesRead, int timeoutMs)
{
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    const auto ep = Find(pipe);
    if (!ep || buffer == nullptr || size == 0) {
        return PipeReadResult::Failed;
    }
    std::lock_guard guard(ep->readLock);
    if (ep->offset >= ep->length) {
        const int fd = ep->Connection();
        if (fd < 0) {
            return PipeReadResult::Failed;
        }
        // With no time to wait the read itself looks, which saves a poll
        // call for threads that check their pipe often.
        const int flags = timeoutMs == 0 ? MSG_DONTWAIT : 0;
        if (timeoutMs > 0) {
            const int rc = PollOne(fd, POLLIN, timeoutMs);
            if (rc < 0) {
                return PipeReadResult::Failed;
            }
            if (rc == 0) {
                return PipeReadResult::Pending;
            }
        }
        // A SEQPACKET read drops what does not fit, so take the whole
        // message here and hand it out in the sizes asked for.
        ep->buffer.resize(kPipeMaxMessage);
        iovec iov {ep->buffer.data(), ep->buffer.size()};
        msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        ssize_t n;
        do {
            n = recvmsg(fd, &msg, flags);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && flags != 0) {
            return PipeReadResult::Pending;
        }
        if (n <= 0 || (msg.msg_flags & MSG_TRUNC) != 0) {
            return PipeReadResult::Failed;  // writer gone, error, or oversized message
        }
        ep->offset = 0;
        ep->length = static_cast<size_t>(n);
    }
    const size_t part = std::min<size_t>(size, ep->length - ep->offset);
    std::memcpy(buffer, ep->buffer.data() + ep->offset, part);
    ep->offset += part;
    if (bytesRead != nullptr) {
        *bytesRead = static_cast<uint32_t>(part);
    }
    return ep->offset < ep->length ? PipeReadResult::MoreData : PipeReadResult::Whole;
}

PipeReadResult CPipe::ReadPipe(int pipe, void* buffer, uint32_t size, uint32_t* bytesRead)
{
    return Read(pipe, buffer, size, bytesRead, -1);
}

PipeReadResult CPipe::ReadPipeFor(int pipe, void* buffer, uint32_t size, uint32_t* bytesRead, uint32_t milliseconds)
{
    return Read(pipe, buffer, size, bytesRead, static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX)));
}

int CPipe::WaitReadable(int pipe, int milliseconds)
{
    const auto ep = Find(pipe);
    if (!ep) {
        return -1;
    }
    {
        std::lock_guard guard(ep->readLock);
        if (ep->offset < ep->length) {
            return 1; // the rest of a message read before
        }
    }
    return PollInput(ep->Connection(), milliseconds < 0 ? -1 : milliseconds);
}

int CPipe::InputWaiting(int pipe)
{
    const auto ep = Find(pipe);
    return PollInput(ep ? ep->Connection() : -1, 0);
}

int CPipe::WaitAnyInput(std::span<const int> pipes, std::vector<int>& ready, int milliseconds)
{
    ready.clear();
    // Unlike the other waits this one holds no endpoint, so a handle closed
    // meanwhile frees its descriptors at once: a server closing many silent
    // connections while it waits on them never runs short for that. The
    // kernel keeps each polled socket alive until the wait returns, and a
    // handle is never given out again, so a closed one reported ready (its
    // descriptor number may have gone to another file) only ends the wait early.
    std::vector<pollfd> fds;
    std::vector<int> polled;
    for (const int pipe : pipes) {
        const auto ep = Find(pipe);
        const int fd = ep ? ep->Connection() : -1;
        if (fd < 0) {
            ready.push_back(pipe);
            continue;
        }
        fds.push_back({fd, POLLIN, 0});
        polled.push_back(pipe);
    }
    if (PollAll(fds, ready.empty() ? milliseconds : 0) < 0) {
        return -1;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents != 0) {
            ready.push_back(polled[i]);
        }
    }
    return static_cast<int>(ready.size());
}

int CPipe::Write(int pipe, const void* data, uint32_t length, int timeoutMs)
{
    if (pipe == 0) {
        return -1;
    }
    const auto ep = Find(pipe);
    if (!ep || (data == nullptr && length > 0) || length > kPipeMaxMessage) {
        return 1;
    }
    if (length == 0) {
        return 0;  // an empty record would read as end of stream
    }
    const int fd = ep->Connection();
    if (fd < 0) {
        return 1;
    }
    // A bounded write sends without blocking and waits for room in poll,
    // so a reader that stopped reading cannot hold the writer past its limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const int flags = timeoutMs < 0 ? 0 : MSG_DONTWAIT;
    for (;;) {
        ssize_t n;
        do {
            n = send(fd, data, length, flags | MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) {
            return n == static_cast<ssize_t>(length) ? 0 : 1;
        }
        if (timeoutMs <= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return 1;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || PollOne(fd, POLLOUT, static_cast<int>(left)) < 0) {
            return 1;
        }
    }
}

int CPipe::WritePipe(int pipe, const void* data, uint32_t length)
{
    return Write(pipe, data, length, -1);
}

int CPipe::WritePipeNoWait(int pipe, const void* data, uint32_t length)
{
    return Write(pipe, data, length, 0);
}

int CPipe::WritePipeFor(int pipe, const void* data, uint32_t length, uint32_t milliseconds)
{
    return Write(pipe, data, length, static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX)));
}

int CPipe::FlushPipe(int pipe)
{
    const auto ep = Find(pipe);
    if (!ep) {
        return 0;
    }
    const int fd = ep->Connection();
    if (fd < 0) {
        return 0;
    }
    // Bounded by the clock, not by a count of sleeps, which a loaded machine
    // stretches well past 10 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        int queued = 0;
        if (ioctl(fd, SIOCOUTQ, &queued) != 0) {
            return 0;
        }
        if (queued == 0) {
            return 1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int CPipe::DisconnectPipe(int pipe)
{
    const auto ep = Find(pipe);
    if (!ep) {
        return 0;
    }
    ep->Disconnect();
    return 1;
}

int CPipe::ClosePipe(int pipe)
{
    std::shared_ptr<Endpoint> ep;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_endpoints.find(pipe);
        if (pipe == 0 || it == m_endpoints.end()) {
            return 0;
        }
        ep = it->second;
        m_endpoints.erase(it);
        if (ep->reader) {
            // The name is unbound with its last instance, whatever its
            // writers did; the socket itself closes once no thread waits on
            // it any more, and writers still queued on it find it closed.
            for (auto name = m_names.begin(); name != m_names.end(); ++name) {
                if (name->second.listener == ep->listener) {
                    if (--name->second.instances == 0) {
                        name->second.listener->Unlink();
                        m_names.erase(name);
                    }
                    break;
                }
            }
        }
    }
    ep->Disconnect();
    return 1;
}

pid_t CPipe::LastOpenedPeerPid()
{
    std::lock_guard guard(m_lock);
    return m_lastOpenedPeer;
}

pid_t CPipe::GetPeerPid(int pipe)
{
    const auto ep = Find(pipe);
    if (!ep) {
        return 0;
    }
    std::lock_guard guard(ep->stateLock);
    return ep->conn >= 0 ? ep->peerPid : 0;
}
