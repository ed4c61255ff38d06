// The temporary folders' guard (fixtures/TempFolderGuard.h): a test program
// killed as ctest kills one past its time limit (SIGKILL to it and every
// process under it) leaves none of its folders behind, a file with file
// capabilities among them; a folder that its TempFolder removed, the guard
// leaves alone; a program the test started that outlives it keeps no
// folder. The program is a probe (probe/TempFolderProbe.cpp).

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "fixtures/WaitUntil.h"
#include "platform/CDescriptor.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The parent of process `pid`, as /proc tells it; -1 where it has gone.
pid_t ParentOf(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold anything, ')' too.
    const std::size_t end = stat.rfind(')');
    char state = 0;
    int parent = -1;
    if (end == std::string::npos || std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) != 2) {
        return -1;
    }
    return parent;
}

// Kills `pid` and every process under it as ctest does a test past its time
// limit: stopped first, so that it makes no more, then each child found by
// its parent in /proc, and its children, then it.
void KillTree(pid_t pid)
{
    ::kill(pid, SIGSTOP);
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos && ParentOf(name) == pid) {
            KillTree(static_cast<pid_t>(std::stoi(name)));
        }
    }
    ::kill(pid, SIGKILL);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The probe, its output on a pipe; killed with everything under it and
// reaped however the test ends.
class Probe
{
public:
    explicit Probe(const char* mode)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        m_out = CDescriptor(ends[0]);
        const CDescriptor in(ends[1]);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in.Get(), 1);
        char* const argv[] = {const_cast<char*>(TEMPFOLDER_PROBE), const_cast<char*>(mode), nullptr};
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Probe() { Kill(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The next word it says (each ends in a zero byte); nothing where it
    // ended first, or said nothing for a minute (a guard against a hang).
    std::optional<std::string> Next()
    {
        for (;;) {
            if (const std::size_t end = m_said.find('\0'); end != std::string::npos) {
                std::string word = m_said.substr(0, end);
                m_said.erase(0, end + 1);
                return word;
            }
            pollfd out{m_out.Get(), POLLIN, 0};
            char buffer[4096];
            const ssize_t n = ::poll(&out, 1, 60000) == 1 ? ::read(m_out.Get(), buffer, sizeof buffer) : -1;
            if (n <= 0) {
                return std::nullopt;
            }
            m_said.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // True once it has ended of itself, reaped.
    bool Ended()
    {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
        }
        return m_pid <= 0;
    }

    // Killed as ctest kills, and reaped.
    void Kill()
    {
        if (m_pid > 0) {
            KillTree(m_pid);
            int status = 0;
            (void)::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    CDescriptor m_out;
    std::string m_said;
};

// Where the guard failed, what the probe left goes all the same: the test
// removes only what it had the probe make.
void RemoveIfLeft(const std::string& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A test program killed past its time limit, with a child of its own,
// holding a folder in the folder that keeps file capabilities and in it a
// file with cap_net_raw (given where the test runs as root): the folder
// goes, with the file.
TEST(TempFolderGuardTest, AKilledTestLeavesNoFolderNorCapableFileBehind)
{
    Probe probe("capable");
    const auto folder = probe.Next();
    const auto file = probe.Next();
    const auto said = probe.Next();
    ASSERT_TRUE(folder && file && said) << "the probe made no folder";
    const bool capable = *said == "capable";
    if (capable) {
        EXPECT_GT(::getxattr(file->c_str(), "security.capability", nullptr, 0), 0) << *file;
    }
    ASSERT_TRUE(Exists(*file)) << *file;

    probe.Kill();
    EXPECT_TRUE(WaitUntil([&] { return !Exists(*folder); }, 60s)) << *folder << " was left behind";
    RemoveIfLeft(*folder);
    if (::geteuid() == 0 && !capable) {
        HALVEX_SKIP_OR_FAIL("no file could be given file capabilities here: " + *said);
    }
}

// A TempFolder removes its folder as it goes, and tells the guard so: a
// folder made at that name later (as by another run) stays when the
// program is killed, while the folder it still held goes. The guard removes
// folders in the order they were made, so once the second is gone the
// guard is past the first.
TEST(TempFolderGuardTest, AFolderItsTempFolderRemovedIsLeftAlone)
{
    Probe probe("dropped");
    const auto first = probe.Next();
    const auto removed = probe.Next();
    const auto second = probe.Next();
    ASSERT_TRUE(first && removed && second) << "the probe made no folder";
    EXPECT_EQ(*removed, "removed") << "the TempFolder left its folder";
    ASSERT_TRUE(Exists(*first) && Exists(*second));

    probe.Kill();
    EXPECT_TRUE(WaitUntil([&] { return !Exists(*second); }, 60s)) << *second << " was left behind";
    EXPECT_TRUE(Exists(*first)) << "the guard removed a folder made at the name of one removed before";
    RemoveIfLeft(*first);
    RemoveIfLeft(*second);
}

// A process that is no child of ours, held by a pidfd so that no other
// process is ever met at its number; killed as the test ends. (By the
// system calls: this C library's <sys/pidfd.h> declares no C linkage.)
class Outliving
{
public:
    explicit Outliving(pid_t pid) : m_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~Outliving()
    {
        if (m_fd.Get() >= 0 && Lives()) {
            (void)::syscall(SYS_pidfd_send_signal, m_fd.Get(), SIGKILL, nullptr, 0);
            pollfd ended{m_fd.Get(), POLLIN, 0};
            (void)::poll(&ended, 1, 60000);
        }
    }
    Outliving(const Outliving&) = delete;
    Outliving& operator=(const Outliving&) = delete;

    bool Held() const { return m_fd.Get() >= 0; }
    // A pidfd reads ready once its process has ended.
    bool Lives() const
    {
        pollfd ended{m_fd.Get(), POLLIN, 0};
        return ::poll(&ended, 1, 0) == 0;
    }

private:
    CDescriptor m_fd;
};

// A test program that starts a program which outlives it (sleep, in a
// session of its own) and ends without removing its folder: the folder
// goes once the test program has gone, while that program lives on, as no
// program a test starts holds the guard's end; also where the test program
// had no standard input nor error, and the guard's ends were moved up.
TEST(TempFolderGuardTest, AProgramTheTestStartedOutlivingItKeepsNoFolder)
{
    for (const char* mode : {"detached", "detached-unopened"}) {
        SCOPED_TRACE(mode);
        Probe probe(mode);
        const auto folder = probe.Next();
        const auto child = probe.Next();
        ASSERT_TRUE(folder && child) << "the probe made no folder";
        const Outliving started(std::stoi(*child));
        ASSERT_TRUE(started.Held()) << "no process " << *child;
        EXPECT_TRUE(WaitUntil([&] { return probe.Ended(); }, 60s)) << "the probe did not end";

        EXPECT_TRUE(WaitUntil([&] { return !Exists(*folder); }, 60s))
            << *folder << " was left behind while a program the test program started lives on";
        EXPECT_TRUE(started.Lives()) << "the program it started ended first";
        RemoveIfLeft(*folder);
    }
}

} // namespace
