#pragma once
// Drives a HalvexProbe process (a scripted client of the device server in a
// process of its own, so its pipe name carries its own process id).

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class ProbeClient {
public:
    // `runtimeParent` becomes the probe's XDG_RUNTIME_DIR. `launcher` goes
    // before the program (e.g. setpriv and its arguments, to run it as
    // another user); it must exec the program in its own process.
    ProbeClient(const std::string& program, const std::string& runtimeParent,
                const std::vector<std::string>& launcher = {})
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> envStore;
        for (char** e = environ; *e != nullptr; ++e) {
            if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) {
                envStore.emplace_back(*e);
            }
        }
        envStore.push_back("XDG_RUNTIME_DIR=" + runtimeParent);
        std::vector<char*> env;
        for (auto& e : envStore) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        std::vector<std::string> argStore = launcher;
        argStore.push_back(program);
        std::vector<char*> argv;
        for (auto& a : argStore) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), env.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~ProbeClient()
    {
        if (m_in >= 0) {
            ::close(m_in);
        }
        if (m_out >= 0) {
            ::close(m_out);
        }
        Kill();
    }
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    [[nodiscard]] pid_t Pid() const { return m_pid; }

    // Sends one command and returns its answer lines (several for "list").
    std::vector<std::string> Command(const std::string& line,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const std::string text = line + "\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            return {"no probe"};
        }
        std::vector<std::string> lines;
        for (;;) {
            auto next = ReadLine(timeout);
            if (!next) {
                lines.push_back("no answer");
                return lines;
            }
            lines.push_back(*next);
            if (!next->starts_with("nic ")) {
                return lines;
            }
        }
    }
    // The last (or only) answer line.
    std::string Ask(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return Command(line, timeout).back();
    }

    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd pfd{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};
