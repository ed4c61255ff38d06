#pragma once
// Linux services behind CBaseOSCalls: /proc/self/exe, posix_spawn, the ini
// reader, local time, nanosleep, getpid and CLOCK_MONOTONIC.

#include <cstdint>
#include <string>

#include "CBaseOSCalls.h"

// Local calendar time split into the fields the time texts print.
struct sLocalTime
{
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

inline constexpr const char* kDeviceServerFile = "Halvex";
inline constexpr const char* kTestRunnerFile = "Quillon";
inline constexpr const char* kTestSettingsFile = "Quillon.ini";

class COSCalls : public CBaseOSCalls
{
public:
    // The process-wide instance, built on first use.
    static COSCalls& GetInstance();

    std::string GetModuleDirectory(const char* moduleName) override;
    int StartDeviceServer() override;
    std::string GetDeviceServerProblem() override;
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
    // Starts the program at an absolute path as StartDeviceServer does:
    // posix_spawn, no shell, own session, stdio on /dev/null, reaped when it
    // exits. 33 when started; 2 when missing, relative or not executable;
    // 0 when the start failed otherwise.
    static int StartProgram(const std::string& absolutePath);
    // "%02d:%02d:%02d.%03d": hour, minute, second, milliseconds (5 ms gives
    // "005", so times sort as text).
    static std::string FormatTimeText(const sLocalTime& t);
    // "%02d-%02d-%04d (mm-dd-yyyy)  %02d:%02d:%02d.%03d": month, day, year,
    // then the time as above; two spaces after the bracket.
    static std::string FormatDateTimeText(const sLocalTime& t);
    // The current local time.
    static sLocalTime Now();
};
