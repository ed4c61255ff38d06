#pragma once
// A script or program that a test starts and acts on while it runs: in a
// process group of its own, its output into a file, killed with its group
// if it still runs when the test is done with it.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>

#include "fixtures/netns/CTestNetwork.h"
#include "platform/CSpawnSetup.h"

extern char** environ;

// Our environment, with each "NAME=value" of `changes` in place of that
// variable.
inline std::vector<std::string> Environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(changes.begin(), changes.end(), [&](const std::string& c) { return c.starts_with(name); })) {
            out.push_back(entry);
        }
    }
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CRunningProgram
{
public:
    // `argv[0]` an absolute path, `environment` its whole environment
    // ("NAME=value" each); standard input from /dev/null, standard output
    // and error into the file `output`.
    CRunningProgram(std::vector<std::string> argv, std::vector<std::string> environment, const std::string& output)
        : m_output(output)
    {
        std::vector<char*> args;
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        CSpawnSetup setup(CSpawnSetup::eApart::Group);
        if (setup.Actions() == nullptr) {
            return;
        }
        posix_spawn_file_actions_addopen(setup.Actions(), 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(setup.Actions(), 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(setup.Actions(), 1, 2);
        pid_t pid = -1;
        if (setup.Spawn(pid, args[0], args.data(), envp.data()) == 0) {
            m_process = netns::CChildProcess(pid);
        }
    }
    ~CRunningProgram()
    {
        if (Pid() > 0) {
            ::kill(-Pid(), SIGKILL);   // what still runs of it, after a failure
        }
    }
    CRunningProgram(const CRunningProgram&) = delete;
    CRunningProgram& operator=(const CRunningProgram&) = delete;

    [[nodiscard]] pid_t Pid() const { return m_process.Pid(); }
    [[nodiscard]] std::string Output() const { return ReadText(m_output); }
    // Its exit code once it ended within the bound (128 + signal when one ended it).
    std::optional<int> Exit(std::chrono::milliseconds bound) { return m_process.WaitExit(bound); }

    // True once `text` is in its output, false when it ended or the bound
    // passed first.
    bool WaitFor(const std::string& text, std::chrono::seconds bound)
    {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool ended = Exit(0ms).has_value();
            if (Output().find(text) != std::string::npos) {
                return true;
            }
            if (ended) {
                return false;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

private:
    std::string m_output;
    netns::CChildProcess m_process;   // reaped when it goes
};
