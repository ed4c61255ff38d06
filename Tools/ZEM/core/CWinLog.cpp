#include "CWinLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "platform/FileIO.h"
#include "platform/CIniFile.h"

namespace {

std::string_view TagOf(int level)
{
    switch (level) {
    case 1:
        return "\tWarning:- ";
    case 2:
        return "\tTrace:- ";
    case 3:
        return "\tDebug:- ";
    default:
        return "\tLog:- ";
    }
}

} // namespace

CWinLog& CWinLog::GetInstance()
{
    static CWinLog instance;
    return instance;
}

CWinLog::CWinLog(Clock clock) : m_clock(clock ? std::move(clock) : Clock(&LocalTimeNow)) {}

CWinLog::~CWinLog()
{
    Close();
}

bool CWinLog::Open(const std::string& logPath, const std::string& optionsPath)
{
    Close();
    const int fd = OpenPrivateFile(logPath);
    if (fd < 0) {
        return false;
    }
    m_level = ParseLevel(CIniFile::ReadValue(optionsPath, "LOG", "LEVEL", "0"));
    std::lock_guard guard(m_writeLock);
    m_fd = fd;
    return true;
}

void CWinLog::Close()
{
    std::lock_guard guard(m_writeLock);
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
}

void CWinLog::Log(int level, std::string_view text)
{
    if (m_fd.load() < 0 || level > m_level.load()) {
        return;
    }
    // The time is taken before the lock: two lines may land a few
    // milliseconds out of order.
    const std::string line = FormatLine(m_clock(), level, text);
    std::lock_guard guard(m_writeLock);
    const int fd = m_fd.load();
    if (fd >= 0) {
        (void)WriteAll(fd, line);  // the line is lost, as a failed write always was
    }
}

void CWinLog::Log(int level, int value)
{
    Log(level, std::to_string(value));
}

std::string CWinLog::FormatLine(const sLocalTime& time, int level, std::string_view text)
{
    std::string line = FormatTimeText(time);
    line += TagOf(level);
    // A line break inside the text (a device's or a file's) would start a
    // line that looks like one of ours; it becomes a blank.
    for (char c : text) {
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    line += "\r\n";
    return line;
}

int CWinLog::ParseLevel(const std::string& value)
{
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) {
        return 0;
    }
    if (parsed > INT_MAX) {
        return INT_MAX;
    }
    if (parsed < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(parsed);
}
