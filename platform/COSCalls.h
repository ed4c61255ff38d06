#pragma once
// Linux services behind CBaseOSCalls: /proc/self/exe, posix_spawn, the ini
// reader, local time, nanosleep, getpid and CLOCK_MONOTONIC.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "CBaseOSCalls.h"
#include "CDeviceServerStart.h"
#include "LocalTime.h"

inline constexpr const char* kDeviceServerFile = "Halvex";
inline constexpr const char* kTestRunnerFile = "Quillon";
inline constexpr const char* kTestSettingsFile = "Quillon.ini";
// How long GetStartReason waits for a start that has said nothing yet to end.
inline constexpr std::chrono::milliseconds kStartReasonWait{5000};

class COSCalls : public CBaseOSCalls
{
public:
    // The process-wide instance, built on first use.
    static COSCalls& GetInstance();

    std::string GetModuleDirectory(const char* moduleName) override;
    int StartDeviceServer() override;
    sServerReason GetStartReason() override;
    sServerReason GetNoInterfaceReason() override;
    std::string ReadTestSetting(const char* section, const char* key) override;
    std::string GetDateTimeText() override;
    std::string GetTimeText() override;
    void SleepFor(uint32_t milliseconds) override;
    long GetCurrentPid() override;
    uint32_t GetMilliseconds() override;

    // Monotonic milliseconds in 64 bits (never wraps): for code that must
    // measure across the 32-bit wrap.
    static uint64_t GetMilliseconds64();
    // The text before the last '/', or the whole path when it has none.
    static std::string DirectoryOf(const std::string& path);
    // The running program's folder (through /proc/self/exe); empty when its
    // path cannot be read whole. Makes and starts nothing.
    static std::string ProgramFolder();
    // Starts the program at an absolute path as StartDeviceServer does,
    // unjudged (the caller judged the path): posix_spawn, no shell, own session, stdin and stdout on /dev/null, its
    // standard error read until it ends, reaped when it ends; kept as this
    // process's latest start of the device server. 33 when started; 2 when
    // missing, relative or not executable; 0 when the start failed otherwise.
    static int StartProgram(const std::string& absolutePath);
    // This process's latest start (StartProgram or StartDeviceServer); null
    // before any.
    static std::shared_ptr<const CDeviceServerStart> LatestStart();
};
