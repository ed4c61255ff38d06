#pragma once
// One start of the device server by a client: the program started apart
// from the client (its own session, no shell, stdin and stdout on
// /dev/null) with its standard error on a pipe that a reaper thread reads
// until the program ends, then reaps it; and why that start gave no server.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

#include "PathChanger.h"
#include "ServerReason.h"

class CDeviceServerStart
{
public:
    // How much of what a start writes on its standard error is kept: its
    // first lines say why it ended; the rest is read and dropped, so the
    // server never waits for its starter.
    static constexpr size_t kKeptBytes = 64 * 1024;

    enum class eState
    {
        Missing,     // no file at the path (or the path is not absolute)
        NotStarted,  // there, but could not be started
        Refused,     // there, but not started: a user besides root and the starter can change it
        Running,     // started, not ended yet
        Ended,       // ended and reaped
    };

    // Starts the program at `absolutePath`. Never null.
    static std::shared_ptr<CDeviceServerStart> Start(const std::string& absolutePath);
    // A start that found no program: `path` is where it looked ("" when the
    // client's own folder is unknown).
    static std::shared_ptr<CDeviceServerStart> NoProgram(const std::string& path);
    // Starts the program at `absolutePath` only where no user but root and
    // `user` can change what the path names (WhoElseCanChange); else a
    // start refused with why. Never null.
    static std::shared_ptr<CDeviceServerStart> StartJudged(const std::string& absolutePath, uid_t user);
    // Why the program at `path` was not started, `changer` being who else
    // can change it.
    [[nodiscard]] static sServerReason NotStartedReason(const std::string& path, const sPathChanger& changer);

    // Made only by Start and NoProgram (the key is theirs).
    class CKey
    {
        friend class CDeviceServerStart;
        CKey() = default;
    };
    CDeviceServerStart(CKey, std::string path, eState state, int error, sPathChanger changer = {});
    CDeviceServerStart(const CDeviceServerStart&) = delete;
    CDeviceServerStart& operator=(const CDeviceServerStart&) = delete;

    // As the start of a program on Windows answers: 33 when started; 2 when
    // missing, relative or not executable; 0 when the start failed or was
    // refused otherwise.
    [[nodiscard]] int Result() const;
    [[nodiscard]] eState State() const;
    [[nodiscard]] pid_t Pid() const { return m_pid; }
    // What it wrote on its standard error so far (at most kKeptBytes).
    [[nodiscard]] std::string Said() const;
    // Why this start gave no server: no program, a refused or failed start, the reason
    // line it wrote (see CDeviceServerLog::StartReason), or how it ended when
    // it ended with a failure and said no reason. Nothing while it runs
    // without a reason line, nor once it ended with 0 (another server was
    // in charge).
    [[nodiscard]] sServerReason Reason() const;
    // Waits at most `bound` for the start to end; true once it has.
    bool WaitEnded(std::chrono::milliseconds bound) const;

private:
    // The reaper: reads `fd` to its end, then reaps the program.
    void Read(int fd);

    const std::string m_path;
    pid_t m_pid = 0;      // set before the reaper starts
    mutable std::mutex m_lock;
    mutable std::condition_variable m_ended;
    eState m_state;       // guarded by m_lock
    int m_error;          // errno of a start that did not happen
    const sPathChanger m_changer;   // Refused: who else can change the path
    int m_waitStatus = 0; // guarded by m_lock: waitpid's status once Ended
    std::string m_said;   // guarded by m_lock
};
