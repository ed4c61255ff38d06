#include "RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CDescriptor.h"
#include "CSpawnSetup.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
            return o.size() > name.size() && o.compare(0, name.size(), name) == 0 && o[name.size()] == '=';
        });
        if (!replaced) {
            env.emplace_back(entry);
        }
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& t : texts) {
        pointers.push_back(t.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& environment, int outputFd)
{
    // Its own group, so a kill at the bound reaches what it started too.
    CSpawnSetup setup(CSpawnSetup::eApart::Group);
    posix_spawn_file_actions_t* actions = setup.Actions();
    if (actions == nullptr) {
        return -1;
    }
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(actions, outputFd, 2);
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argp = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    return setup.Spawn(pid, argv.front(), argp.data(), envp.data()) == 0 ? pid : -1;
}

// Reads what is there; false at the end of the output or on an error.
bool Drain(int fd, std::string& output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const size_t room = kRunOutputMax - std::min(output.size(), kRunOutputMax);
            output.append(buffer, std::min(static_cast<size_t>(n), room));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void Finish(int status, sRunResult& result)
{
    if (WIFEXITED(status)) {
        result.status = eRunStatus::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.status = eRunStatus::Signalled;
    }
}

}  // namespace

sRunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                      const std::vector<std::string>& environment)
{
    sRunResult result;
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/' ||
        ::access(argv.front().c_str(), X_OK) != 0) {
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    CDescriptor readEnd(fds[0]);
    CDescriptor writeEnd(fds[1]);
    // Only our end waits for nothing: the child writes as to any pipe.
    if (::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) != 0) {
        return result;
    }
    const pid_t pid = Spawn(argv, environment, writeEnd.Get());
    writeEnd.Close();
    if (pid < 0) {
        return result;
    }

    const Clock::time_point deadline = Clock::now() + bound;
    bool reading = true;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        while (done < 0 && errno == EINTR) {
            done = ::waitpid(pid, &status, WNOHANG);
        }
        if (done == pid) {
            // What it wrote before it ended is in the pipe; something it
            // left running may hold the pipe open, so read only what is there.
            if (reading) {
                Drain(readEnd.Get(), result.output);
            }
            Finish(status, result);
            return result;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        // While the pipe is open its end or new output wakes us; after that,
        // look at the child again in short steps.
        const int step = static_cast<int>(std::min<long long>(left.count(), reading ? 50 : 10));
        pollfd p{readEnd.Get(), POLLIN, 0};
        if (reading) {
            if (::poll(&p, 1, step) > 0) {
                reading = Drain(readEnd.Get(), result.output);
            }
        } else {
            ::poll(nullptr, 0, step);
        }
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    result.status = eRunStatus::TimedOut;
    return result;
}
