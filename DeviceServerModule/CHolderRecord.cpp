#include "DeviceServerModule/CHolderRecord.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CDescriptor.h"
#include "platform/FileIO.h"

namespace {

// A record is one short line; a stat text is well under this.
constexpr std::size_t kRecordBytes = 128;
constexpr std::size_t kStatBytes = 4096;

// At most `maxBytes` of the file at `path`, read to its end (files under
// /proc tell no size); nothing when there is more, or it cannot be read.
// `ownFile`: only the effective user's own regular file with one link.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes, bool ownFile)
{
    CDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || (ownFile ? !IsOwnSoleFile(st) : !S_ISREG(st.st_mode))) {
        return std::nullopt;
    }
    std::string text(maxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) {
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

// A whole decimal number as the kernel and the record write one: no sign,
// no leading zero.
template <class T>
std::optional<T> Number(std::string_view text)
{
    T value{};
    if (text.empty() || text.front() < '0' || text.front() > '9' || (text.front() == '0' && text.size() > 1)) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The fields between single spaces; an extra space makes an empty one.
std::vector<std::string_view> Fields(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t space = text.find(' ');
        fields.push_back(text.substr(0, space));
        if (space == std::string_view::npos) {
            break;
        }
        text.remove_prefix(space + 1);
    }
    return fields;
}

std::optional<std::string> StatOf(long pid)
{
    return ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", kStatBytes, false);
}

} // namespace

CHolderRecord::CHolderRecord(const std::string& folder) : m_path(folder + "/" + kFileName) {}

std::string CHolderRecord::Text(const sEntry& entry)
{
    return std::to_string(entry.pid) + " " + std::to_string(entry.startTime) + " " +
           (entry.state == eState::Ending ? "ending" : "serving") + "\n";
}

std::optional<CHolderRecord::sEntry> CHolderRecord::ParseEntry(std::string_view text)
{
    if (!text.ends_with('\n')) {
        return std::nullopt;
    }
    text.remove_suffix(1);
    const std::vector<std::string_view> fields = Fields(text);
    if (fields.size() != 3) {
        return std::nullopt;
    }
    const auto pid = Number<long>(fields[0]);
    const auto startTime = Number<unsigned long long>(fields[1]);
    if (!pid || *pid <= 0 || *pid > INT_MAX || !startTime || (fields[2] != "serving" && fields[2] != "ending")) {
        return std::nullopt;
    }
    return sEntry{*pid, *startTime, fields[2] == "ending" ? eState::Ending : eState::Serving};
}

std::optional<CHolderRecord::sProcess> CHolderRecord::ParseStat(std::string_view text)
{
    // "<pid> (<name>) <state> ...": the name may hold spaces and parentheses
    // of its own, so the fields after it begin after the last ')'.
    const std::size_t open = text.find(" (");
    const std::size_t close = text.rfind(") ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    const auto pid = Number<long>(text.substr(0, open));
    std::string_view rest = text.substr(close + 2);
    if (rest.ends_with('\n')) {
        rest.remove_suffix(1);
    }
    // From field 3 on: the state first, the flags (field 9) at 6, the start time (field 22) at 19.
    const std::vector<std::string_view> fields = Fields(rest);
    if (!pid || fields.size() < 20 || fields[0].size() != 1) {
        return std::nullopt;
    }
    const auto flags = Number<unsigned long>(fields[6]);
    const auto startTime = Number<unsigned long long>(fields[19]);
    if (!flags || !startTime) {
        return std::nullopt;
    }
    return sProcess{*pid, fields[0].front(), *flags, *startTime};
}

bool CHolderRecord::IsEnding(const sEntry& entry, const std::optional<sProcess>& process)
{
    // Only the very process recorded: a pid used again is another process.
    if (!process || process->pid != entry.pid || process->startTime != entry.startTime) {
        return false;
    }
    return entry.state == eState::Ending || process->state == 'Z' || process->state == 'X' ||
           (process->flags & kExitingFlag) != 0;
}

bool CHolderRecord::Write(eState state) const
{
    const std::optional<std::string> stat = StatOf(::getpid());
    const std::optional<sProcess> self = stat ? ParseStat(*stat) : std::nullopt;
    if (self && self->pid == ::getpid()) {
        const std::string text = Text({self->pid, self->startTime, state});
        if (ReplaceFile(m_path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
            return true;
        }
    }
    // No earlier holder's record may stand for this one: none is unclear,
    // and a server that finds none gives way.
    (void)::unlink(m_path.c_str());
    return false;
}

std::optional<long> CHolderRecord::EndingHolder() const
{
    const std::optional<std::string> text = ReadSmallFile(m_path, kRecordBytes, true);
    const std::optional<sEntry> entry = text ? ParseEntry(*text) : std::nullopt;
    if (!entry) {
        return std::nullopt;
    }
    const std::optional<std::string> stat = StatOf(entry->pid);
    if (!IsEnding(*entry, stat ? ParseStat(*stat) : std::nullopt)) {
        return std::nullopt;
    }
    return entry->pid;
}
