#pragma once
// The program's standard error stream, routed through the device-server
// log while this object lives: each line still reaches the original
// standard error and, timed, the log file, where the user can find it when
// the program was started with its standard error on /dev/null.

#include <cstdio>
#include <sys/types.h>

class CDeviceServerLog;

class CStderrLog {
public:
    // Takes over `stderr`; call before any thread starts.
    explicit CStderrLog(CDeviceServerLog& log);
    // Gives `stderr` back; call after every thread has ended.
    ~CStderrLog();
    CStderrLog(const CStderrLog&) = delete;
    CStderrLog& operator=(const CStderrLog&) = delete;

    [[nodiscard]] bool Installed() const { return m_stream != nullptr; }

private:
    // The stream's write hook; runs under the stream's own lock.
    static ssize_t WriteHook(void* cookie, const char* bytes, size_t size);

    CDeviceServerLog& m_log;
    FILE* m_previous = nullptr;
    FILE* m_stream = nullptr;
    bool m_atLineStart = true;  // guarded by the stream's lock
};
