#include "COSCalls.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CDeviceServerLog.h"
#include "CIniFile.h"
#include "CSpawnSetup.h"

extern char** environ;

COSCalls& COSCalls::GetInstance()
{
    static COSCalls instance;
    return instance;
}

std::string COSCalls::DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

namespace {

// Folder of the running program; none when its path cannot be read whole.
std::optional<std::string> ProgramDirectory()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) {
        return std::nullopt;
    }
    return COSCalls::DirectoryOf(std::string(path, static_cast<size_t>(n)));
}

} // namespace

std::string COSCalls::GetModuleDirectory(const char*)
{
    return ProgramDirectory().value_or(std::string());
}

int COSCalls::StartProgram(const std::string& absolutePath)
{
    if (absolutePath.empty() || absolutePath.front() != '/' || access(absolutePath.c_str(), X_OK) != 0) {
        return 2;
    }
    // Its own session: the server outlives us.
    CSpawnSetup setup(CSpawnSetup::eApart::Session);
    posix_spawn_file_actions_t* actions = setup.Actions();
    if (actions == nullptr) {
        return 0;
    }
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(absolutePath.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = setup.Spawn(pid, absolutePath, argv, environ);
    if (rc != 0) {
        return rc == ENOENT || rc == EACCES ? 2 : 0;
    }
    // Reap the child when it ends, so it never stays a zombie.
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Started all the same; without a reaper it stays a zombie until we exit.
    }
    return 33;
}

int COSCalls::StartDeviceServer()
{
    // An unknown folder must not turn into a start of "/Halvex".
    const auto dir = ProgramDirectory();
    return dir ? StartProgram(*dir + "/" + kDeviceServerFile) : 2;
}

std::string COSCalls::GetDeviceServerProblem()
{
    return CDeviceServerLog::ReadNoInterfaceReason(CDeviceServerLog::Path()).value_or(std::string());
}

std::string COSCalls::ReadTestSetting(const char* section, const char* key)
{
    const auto dir = ProgramDirectory();
    if (section == nullptr || key == nullptr || !dir) {
        return {};
    }
    return CIniFile::ReadValue(*dir + "/" + kTestSettingsFile, section, key);
}

std::string COSCalls::GetDateTimeText()
{
    return FormatDateTimeText(LocalTimeNow());
}

std::string COSCalls::GetTimeText()
{
    return FormatTimeText(LocalTimeNow());
}

void COSCalls::SleepFor(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

long COSCalls::GetCurrentPid()
{
    return static_cast<long>(getpid());
}

uint64_t COSCalls::GetMilliseconds64()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t COSCalls::GetMilliseconds()
{
    return static_cast<uint32_t>(GetMilliseconds64());
}
