#pragma once
// Abstract base of the operating-system services wrapper (program folder,
// device-server start and why it gave no server, test settings, time
// texts, sleep, pid, tick count).

#include <cstdint>
#include <string>

#include "ServerReason.h"

class CBaseOSCalls
{
public:
    virtual ~CBaseOSCalls() = default;

    // Folder of the running program, without a trailing '/'. The name is
    // accepted for the callers' sake; every module is the running program.
    // Empty when the path cannot be read.
    virtual std::string GetModuleDirectory(const char* moduleName) = 0;
    // Starts "Halvex" from the program's own folder, detached, with no shell,
    // stdin and stdout on /dev/null and its standard error read by us; does
    // not wait; never where a user but root and this one can change what its
    // path names. Above 32 when started, else 32 or less (2: the file is
    // missing or not executable, or the program's own folder cannot be read;
    // 0: not started, another user can change it, or the start failed).
    virtual int StartDeviceServer() = 0;
    // Why the latest StartDeviceServer gave no server, as that start alone
    // tells it: no program there, one another user can change, a start that
    // failed, or what it said on its standard error. A start still running
    // that has said nothing is given a few seconds to end first; nothing when
    // it still runs without a reason, or when it gave way to a server already
    // in charge. Never an earlier run's reason.
    virtual sServerReason GetStartReason() = 0;
    // Why the server this process talks to (the one whose pipe it opened
    // last) could open no network interface, from that server's own run in
    // its log; nothing when it opened one, or when its run is not there.
    virtual sServerReason GetNoInterfaceReason() = 0;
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
