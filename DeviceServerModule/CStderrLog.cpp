#include "DeviceServerModule/CStderrLog.h"

#include <string_view>

#include <unistd.h>

#include "platform/CDeviceServerLog.h"
#include "platform/FileIO.h"

CStderrLog::CStderrLog(CDeviceServerLog& log) : m_log(log), m_previous(stderr)
{
    cookie_io_functions_t hooks{};
    hooks.write = &CStderrLog::WriteHook;
    m_stream = ::fopencookie(this, "w", hooks);
    if (m_stream == nullptr) {
        return;
    }
    // Line by line, as standard error is read.
    std::setvbuf(m_stream, nullptr, _IOLBF, BUFSIZ);
    std::fflush(m_previous);
    stderr = m_stream;
}

CStderrLog::~CStderrLog()
{
    if (m_stream == nullptr) {
        return;
    }
    stderr = m_previous;
    std::fclose(m_stream);
}

ssize_t CStderrLog::WriteHook(void* cookie, const char* bytes, size_t size)
{
    auto& self = *static_cast<CStderrLog*>(cookie);
    const std::string_view text(bytes, size);
    // The original standard error first; what it refuses is still logged.
    const int fd = ::fileno(self.m_previous);
    if (fd >= 0) {
        (void)WriteAll(fd, text);
    }
    self.m_log.Write(text, self.m_atLineStart);
    return static_cast<ssize_t>(size);
}
