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

namespace {

// Calls `take` with each whole line of `text` (a last one still being
// written is left out), without its line end.
template <class Take>
void ForEachLine(std::string_view text, Take&& take)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        take(line);
    }
}

// A log line past the time in front.
std::string_view PastTime(std::string_view line)
{
    const size_t blank = line.find(' ');
    return blank == std::string_view::npos ? line : line.substr(blank + 1);
}

// What the run of a server is in a log: found (its start line was there),
// and its no-interface reason.
struct sRun
{
    bool found = false;
    std::optional<std::string> reason;
};

sRun RunOf(std::string_view logText, long pid)
{
    // The start line with its pid whole: "(pid 12)" never opens the run of 1 or 123.
    const std::string ownStart = std::string(CDeviceServerLog::kStartedLine) + " (pid " + std::to_string(pid) + ")";
    sRun run;
    bool inRun = false;
    ForEachLine(logText, [&](std::string_view line) {
        const std::string_view text = PastTime(line);
        if (text.starts_with(ownStart)) {
            // The latest of its runs: a process id comes round again.
            run = {true, std::nullopt};
            inRun = true;
        } else if (text.starts_with(CDeviceServerLog::kStartedLine)) {
            inRun = false;   // another server in charge: this one had ended
        } else if (inRun && !run.reason && text.starts_with(CDeviceServerLog::kNoInterfaceLine)) {
            run.reason = std::string(text.substr(CDeviceServerLog::kNoInterfaceLine.size()));
        }
    });
    return run;
}

// The end of the log file at `path`, at most `maxBytes`, when it is the
// reader's own regular file with no other name; else nothing.
std::string ReadOwnTail(const std::string& path, size_t maxBytes)
{
    if (path.empty()) {
        return {};  // no runtime folder, so no server log either
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    // Only the user's own file with no other name holds the server's
    // words: one another user planted, or can reach by a hard link, may
    // hold anything, commands for root among it.
    struct stat st {};
    std::string tail;
    if (::fstat(fd, &st) == 0 && IsOwnSoleFile(st)) {
        const size_t size = static_cast<size_t>(st.st_size);
        const size_t want = std::min(size, maxBytes);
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
    return tail;
}

} // namespace

std::optional<std::string> CDeviceServerLog::NoInterfaceReason(std::string_view logText)
{
    // The lines of the latest run: from the last start line on.
    std::optional<std::string> reason;
    bool inLatestRun = false;
    ForEachLine(logText, [&](std::string_view line) {
        const std::string_view text = PastTime(line);
        if (text.starts_with(kStartedLine)) {
            inLatestRun = true;
            reason.reset();
        } else if (text.starts_with(kRefusedLine) || text.starts_with(kCannotServeLine)) {
            inLatestRun = true;
            reason = std::string(text);
        } else if (inLatestRun && !reason && text.starts_with(kNoInterfaceLine)) {
            reason = std::string(text.substr(kNoInterfaceLine.size()));
        }
    });
    return reason;
}

std::optional<std::string> CDeviceServerLog::ReadNoInterfaceReason(const std::string& path)
{
    return NoInterfaceReason(ReadOwnTail(path, kTailBytes));
}

std::optional<std::string> CDeviceServerLog::NoInterfaceReasonOfRun(std::string_view logText, long pid)
{
    return RunOf(logText, pid).reason;
}

std::optional<std::string> CDeviceServerLog::ReadNoInterfaceReasonOfRun(const std::string& path, long pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    // The whole log: a server that has run long may have written much since
    // its start line. Each copy stays within about its bound plus a line.
    constexpr size_t kWholeLog = 2 * kMaxBytes;
    const sRun run = RunOf(ReadOwnTail(path, kWholeLog), pid);
    if (run.found || path.empty()) {
        return run.reason;
    }
    return RunOf(ReadOwnTail(path + ".old", kWholeLog), pid).reason;
}

std::optional<std::string> CDeviceServerLog::StartReason(std::string_view standardError, bool endedWithFailure)
{
    constexpr std::string_view kHalvex = "Halvex: ";
    constexpr std::string_view kRuntimeNote = "Halvex: XDG_RUNTIME_DIR (";
    std::optional<std::string> told;     // the last line that tells why
    std::optional<std::string> other;    // the last other line of the program's
    ForEachLine(standardError, [&](std::string_view line) {
        if (line.starts_with(kRefusedLine) || line.starts_with(kCannotServeLine) || line.starts_with(kSetIdLine) ||
            line.starts_with(kRuntimeFolderLine)) {
            told = std::string(line);
        } else if (line.starts_with(kHalvex) && !line.starts_with(kStartedLine) &&
                   !line.starts_with(kNoInterfaceLine) && !line.starts_with(kRuntimeNote) &&
                   !line.starts_with(kWarningLine)) {
            other = std::string(line);
        }
    });
    std::optional<std::string> reason = told ? told : endedWithFailure ? other : std::nullopt;
    // "Halvex: Halvex must not ..." reads once as "Halvex must not ...".
    if (reason && reason->starts_with(kHalvex) && std::string_view(*reason).substr(kHalvex.size()).starts_with("Halvex ")) {
        reason->erase(0, kHalvex.size());
    }
    return reason;
}
