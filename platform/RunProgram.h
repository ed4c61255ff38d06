#pragma once
// Runs a helper program to its end and collects what it printed: an
// argument vector (no shell), a bounded wait, and a kill of its process
// group when the bound passes, so a hanging helper never hangs its caller.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

enum class eRunStatus
{
    Exited,      // ended by itself; exitCode holds its status
    Signalled,   // ended by a signal it did not catch
    TimedOut,    // still running at the bound: killed and reaped
    NotStarted,  // not an absolute path to an executable, or the start failed
};

struct sRunResult
{
    eRunStatus status = eRunStatus::NotStarted;
    int exitCode = -1;   // only for Exited
    std::string output;  // standard output and error, at most kRunOutputMax bytes

    [[nodiscard]] bool Succeeded() const { return status == eRunStatus::Exited && exitCode == 0; }
};

inline constexpr size_t kRunOutputMax = 64 * 1024;

// Starts argv[0], which must be an absolute path, with `argv` as its
// arguments, in a process group of its own, standard input on /dev/null.
// Each "NAME=value" of `environment` replaces or adds that variable in the
// child's copy of ours. Waits until the program ends or `bound` passes.
sRunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                      const std::vector<std::string>& environment = {});
