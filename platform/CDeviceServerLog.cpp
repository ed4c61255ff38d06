#include "CDeviceServerLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CRuntimeDir.h"
#include "FileIO.h"
#include "LocalTime.h"

CDeviceServerLog::~CDeviceServerLog()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string CDeviceServerLog::Path()
{
    const std::optional<std::string> dir = CRuntimeDir::Get();
    return dir ? *dir + "/" + kFileName : std::string();
}

bool CDeviceServerLog::Open(const std::string& path)
{
    const int fd = OpenOwnFileForAppend(path);
    if (fd < 0) {
        return false;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void CDeviceServerLog::StartAnewWhenLarge()
{
    m_inCharge = true;
    StartAnewWhenBeyondBound();
}

void CDeviceServerLog::StartAnewWhenBeyondBound()
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || static_cast<size_t>(st.st_size) <= kMaxBytes) {
        return;
    }
    // The new log is made first, under a name of its own, and takes the
    // log's name only once the log is the older copy: with no descriptor
    // left for it nothing is renamed, so the older copy stays and the log
    // keeps its name, to be started anew at a later line. Whatever is at
    // ".new" is replaced by a file of its own, never written into; ".old"
    // only ever takes the log's name by rename.
    const std::string next = m_path + ".new";
    const int fd = OpenOwnFileForAppend(next, true);
    if (fd < 0) {
        return;
    }
    const std::string old = m_path + ".old";
    const bool kept = std::rename(m_path.c_str(), old.c_str()) == 0;
    if (!kept || std::rename(next.c_str(), m_path.c_str()) != 0) {
        // The log keeps (or takes back) its name and goes on.
        ::close(fd);
        (void)::unlink(next.c_str());
        if (kept) {
            (void)std::rename(old.c_str(), m_path.c_str());
        }
        return;
    }
    ::close(m_fd);
    m_fd = fd;
}

void CDeviceServerLog::Write(std::string_view text, bool& atLineStart)
{
    if (m_fd < 0 || text.empty()) {
        return;
    }
    const std::string stamp = FormatTimeText(LocalTimeNow()) + " ";
    std::string out;
    out.reserve(text.size() + stamp.size() * 2);
    for (const char c : text) {
        if (atLineStart) {
            out += stamp;
        }
        out += c;
        atLineStart = c == '\n';
    }
    // A log that cannot be written loses the line, never the program.
    (void)WriteAll(m_fd, out);
    // Only between lines, so no line is cut across the two files.
    if (m_inCharge && atLineStart) {
        StartAnewWhenBeyondBound();
    }
}

std::optional<std::string> CDeviceServerLog::NoInterfaceReason(std::string_view logText)
{
    // The lines of the latest run: from the last start line on.
    std::optional<std::string> reason;
    bool inLatestRun = false;
    while (!logText.empty()) {
        const size_t end = logText.find('\n');
        if (end == std::string_view::npos) {
            break;  // a line still being written
        }
        std::string_view line = logText.substr(0, end);
        logText.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Past the time in front.
        const size_t blank = line.find(' ');
        const std::string_view text = blank == std::string_view::npos ? line : line.substr(blank + 1);
        if (text.starts_with(kStartedLine)) {
            inLatestRun = true;
            reason.reset();
        } else if (text.starts_with(kRefusedLine) || text.starts_with(kCannotServeLine)) {
            inLatestRun = true;
            reason = std::string(text);
        } else if (inLatestRun && !reason && text.starts_with(kNoInterfaceLine)) {
            reason = std::string(text.substr(kNoInterfaceLine.size()));
        }
    }
    return reason;
}

std::optional<std::string> CDeviceServerLog::ReadNoInterfaceReason(const std::string& path)
{
    if (path.empty()) {
        return std::nullopt;  // no runtime folder, so no server log either
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    // Only the user's own file with no other name holds the server's
    // words: one another user planted, or can reach by a hard link, may
    // hold anything, commands for root among it.
    struct stat st {};
    std::vector<char> tail;
    if (::fstat(fd, &st) == 0 && IsOwnSoleFile(st)) {
        const size_t size = static_cast<size_t>(st.st_size);
        const size_t want = std::min(size, kTailBytes);
        tail.resize(want);
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(fd, tail.data() + got, want - got, static_cast<off_t>(size - want + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        tail.resize(got);
    }
    ::close(fd);
    return NoInterfaceReason(std::string_view(tail.data(), tail.size()));
}
