#include "COSCalls.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "CDeviceServerLog.h"
#include "CIniFile.h"
#include "CPipe.h"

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

std::string COSCalls::ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) {
        return {};
    }
    return DirectoryOf(std::string(path, static_cast<size_t>(n)));
}

std::string COSCalls::GetModuleDirectory(const char*)
{
    return ProgramFolder();
}

namespace {

std::mutex g_startLock;
std::shared_ptr<const CDeviceServerStart> g_latestStart;   // guarded by g_startLock

int Keep(std::shared_ptr<const CDeviceServerStart> start)
{
    const int result = start->Result();
    std::lock_guard guard(g_startLock);
    g_latestStart = std::move(start);
    return result;
}

} // namespace

int COSCalls::StartProgram(const std::string& absolutePath)
{
    return Keep(CDeviceServerStart::Start(absolutePath));
}

int COSCalls::StartDeviceServer()
{
    // An unknown folder must not turn into a start of "/Halvex".
    const std::string dir = ProgramFolder();
    // Only a program no other user can change: another's would run as us.
    return dir.empty() ? Keep(CDeviceServerStart::NoProgram(""))
                       : Keep(CDeviceServerStart::StartJudged(dir + "/" + kDeviceServerFile, ::geteuid()));
}

std::shared_ptr<const CDeviceServerStart> COSCalls::LatestStart()
{
    std::lock_guard guard(g_startLock);
    return g_latestStart;
}

sServerReason COSCalls::GetStartReason()
{
    const auto start = LatestStart();
    if (!start) {
        return {};
    }
    // A failed start writes its line and ends in its own time, which a
    // loaded machine stretches: read too soon, it would say nothing.
    if (sServerReason reason = start->Reason(); !reason.Empty()) {
        return reason;
    }
    (void)start->WaitEnded(kStartReasonWait);
    return start->Reason();
}

sServerReason COSCalls::GetNoInterfaceReason()
{
    const std::string path = CDeviceServerLog::Path();
    const std::optional<std::string> reason =
        CDeviceServerLog::ReadNoInterfaceReasonOfRun(path, CPipe::GetInstance().LastOpenedPeerPid());
    return reason ? sServerReason{sServerReason::eFrom::Log, *reason, path} : sServerReason{};
}

std::string COSCalls::ReadTestSetting(const char* section, const char* key)
{
    const std::string dir = ProgramFolder();
    if (section == nullptr || key == nullptr || dir.empty()) {
        return {};
    }
    return CIniFile::ReadValue(dir + "/" + kTestSettingsFile, section, key);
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
