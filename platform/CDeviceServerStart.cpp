#include "CDeviceServerStart.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CDeviceServerLog.h"
#include "CSpawnSetup.h"
#include "StdDescriptors.h"
#include "TerminalText.h"

extern char** environ;

CDeviceServerStart::CDeviceServerStart(CKey, std::string path, eState state, int error, sPathChanger changer)
    : m_path(std::move(path)), m_state(state), m_error(error), m_changer(std::move(changer))
{
}

sServerReason CDeviceServerStart::NotStartedReason(const std::string& path, const sPathChanger& changer)
{
    // Another user's program would run as the starter, and speak as the server.
    return {sServerReason::eFrom::Client,
            TerminalSafe(path) + " was not started: " + PathChangeInWords(changer, path, eNameless::InWords) +
                "; a Halvex is started only where no user but root and you can change it",
            {}};
}

std::shared_ptr<CDeviceServerStart> CDeviceServerStart::StartJudged(const std::string& absolutePath, uid_t user)
{
    if (absolutePath.empty() || absolutePath.front() != '/' || ::access(absolutePath.c_str(), F_OK) != 0) {
        return Start(absolutePath);
    }
    sPathChanger changer = WhoElseCanChange(absolutePath, user);
    if (changer.who != sPathChanger::eWho::Nobody) {
        return std::make_shared<CDeviceServerStart>(CKey(), absolutePath, eState::Refused, 0, std::move(changer));
    }
    return Start(absolutePath);
}

std::shared_ptr<CDeviceServerStart> CDeviceServerStart::NoProgram(const std::string& path)
{
    return std::make_shared<CDeviceServerStart>(CKey(), path, eState::Missing, ENOENT);
}

std::shared_ptr<CDeviceServerStart> CDeviceServerStart::Start(const std::string& absolutePath)
{
    const auto failed = [&](int error) {
        const eState state = error == ENOENT ? eState::Missing : eState::NotStarted;
        return std::make_shared<CDeviceServerStart>(CKey(), absolutePath, state, error);
    };
    if (absolutePath.empty() || absolutePath.front() != '/') {
        return failed(ENOENT);
    }
    if (::access(absolutePath.c_str(), X_OK) != 0) {
        return failed(errno);
    }
    // Its standard error comes to us; the write end never blocks the server
    // (a starter that stopped reading loses lines, the log keeps them).
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return failed(errno);
    }
    // Above the standard descriptors: a client started with one of them
    // closed must not hand its pipe end over as that one, where the dup2
    // below would leave it close-on-exec.
    const int readEnd = MoveAboveStandardDescriptors(ends[0]);
    const int writeEnd = MoveAboveStandardDescriptors(ends[1]);
    const auto closeBoth = [&] {
        for (const int fd : {readEnd, writeEnd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    if (readEnd < 0 || writeEnd < 0 || ::fcntl(writeEnd, F_SETFL, O_NONBLOCK) != 0) {
        const int error = errno;
        closeBoth();
        return failed(error);
    }
    // Its own session: the server outlives us. Both ends are close-on-exec,
    // so a program another thread starts meanwhile gets neither.
    CSpawnSetup setup(CSpawnSetup::eApart::Session);
    posix_spawn_file_actions_t* actions = setup.Actions();
    if (actions == nullptr) {
        closeBoth();
        return failed(ENOMEM);
    }
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(actions, writeEnd, 2);
    char* argv[] = {const_cast<char*>(absolutePath.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = setup.Spawn(pid, absolutePath, argv, environ);
    ::close(writeEnd);
    if (rc != 0) {
        ::close(readEnd);
        return failed(rc);
    }
    auto start = std::make_shared<CDeviceServerStart>(CKey(), absolutePath, eState::Running, 0);
    start->m_pid = pid;
    try {
        std::thread([start, readEnd] { start->Read(readEnd); }).detach();
    } catch (const std::system_error&) {
        // Started all the same; unread, its standard error fails its writes
        // (it ignores SIGPIPE), and unreaped it stays a zombie until we exit.
        ::close(readEnd);
    }
    return start;
}

void CDeviceServerStart::Read(int fd)
{
    // To the end of its standard error: the server's, and any copy of it
    // that something it started still holds.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        std::lock_guard guard(m_lock);
        const size_t room = kKeptBytes - std::min(m_said.size(), kKeptBytes);
        m_said.append(buffer, std::min(static_cast<size_t>(n), room));
    }
    ::close(fd);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard guard(m_lock);
        m_waitStatus = status;
        m_state = eState::Ended;
    }
    m_ended.notify_all();
}

int CDeviceServerStart::Result() const
{
    switch (State()) {
    case eState::Missing:
        return 2;
    case eState::NotStarted:
        return m_error == EACCES || m_error == ENOENT ? 2 : 0;
    case eState::Refused:
        return 0;
    case eState::Running:
    case eState::Ended:
        break;
    }
    return 33;
}

CDeviceServerStart::eState CDeviceServerStart::State() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

std::string CDeviceServerStart::Said() const
{
    std::lock_guard guard(m_lock);
    return m_said;
}

bool CDeviceServerStart::WaitEnded(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_lock);
    return m_ended.wait_for(lock, bound, [this] { return m_state != eState::Running; });
}

sServerReason CDeviceServerStart::Reason() const
{
    std::unique_lock lock(m_lock);
    const eState state = m_state;
    const int status = m_waitStatus;
    const std::string said = m_said;
    lock.unlock();

    using eFrom = sServerReason::eFrom;
    switch (state) {
    case eState::Missing:
        return {eFrom::Client,
                m_path.empty() ? "there is no Halvex: the program's own folder cannot be read"
                               : "there is no Halvex at " + m_path,
                {}};
    case eState::NotStarted:
        return {eFrom::Client, m_path + " could not be started: " + std::generic_category().message(m_error), {}};
    case eState::Refused:
        return NotStartedReason(m_path, m_changer);
    case eState::Running:
        break;
    case eState::Ended:
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            return {};   // another server was in charge: it gave way and said nothing
        }
        break;
    }
    const bool failed = state == eState::Ended;
    if (std::optional<std::string> line = CDeviceServerLog::StartReason(said, failed)) {
        return {eFrom::StandardError, std::move(*line), {}};
    }
    if (!failed) {
        return {};
    }
    const std::string who = "Halvex (pid " + std::to_string(m_pid) + ")";
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        return {eFrom::Client,
                who + " was ended by signal " + std::to_string(signal) + (name ? " (SIG" + std::string(name) + ")" : ""),
                {}};
    }
    return {eFrom::Client, who + " ended with exit code " + std::to_string(WEXITSTATUS(status)) + " and gave no reason",
            {}};
}
