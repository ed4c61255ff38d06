#pragma once
// Abstract base of the operating-system services wrapper (program folder,
// device-server start, test settings, time texts, sleep, pid, tick count).

#include <cstdint>
#include <string>

class CBaseOSCalls
{
public:
    virtual ~CBaseOSCalls() = default;

    // Folder of the running program, without a trailing '/'. The name is
    // accepted for the callers' sake; every module is the running program.
    // Empty when the path cannot be read.
    virtual std::string GetModuleDirectory(const char* moduleName) = 0;
    // Starts "Halvex" from the program's own folder, detached, with no shell
    // and stdio on /dev/null; does not wait. Above 32 when started, else 32
    // or less (2: the file is missing or not executable, or the program's
    // own folder cannot be read).
    virtual int StartDeviceServer() = 0;
    // Why the device server's latest run could open no network interface or
    // refused to serve, as its log in the runtime folder says; empty when it
    // opened one, or when its log says nothing.
    virtual std::string GetDeviceServerProblem() = 0;
    // Value of `key` in `section` of "Quillon.ini" in the program's folder;
    // "" when the file, section or key is missing. At most 260 characters.
    virtual std::string ReadTestSetting(const char* section, const char* key) = 0;
    // Local date and time, "02-03-2014 (mm-dd-yyyy)  17:00:00.092" (see FormatDateTimeText in LocalTime.h).
    virtual std::string GetDateTimeText() = 0;
    // Local "hh:mm:ss.mmm" (see FormatTimeText in LocalTime.h).
    virtual std::string GetTimeText() = 0;
    virtual void SleepFor(uint32_t milliseconds) = 0;
    virtual long GetCurrentPid() = 0;
    // Monotonic milliseconds, 32 bits: wraps after about 49.7 days.
    virtual uint32_t GetMilliseconds() = 0;
};
