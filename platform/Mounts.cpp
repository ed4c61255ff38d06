#include "Mounts.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// A field of mountinfo with the kernel's escapes undone: a blank, tab,
// newline or backslash in a path is written as a backslash and three octal
// digits.
std::string Unescaped(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool escape = field[i] == '\\' && field.size() - i >= 4 &&
                            field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
                            field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7';
        if (!escape) {
            out += field[i];
            continue;
        }
        out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
        i += 3;
    }
    return out;
}

} // namespace

std::optional<std::string> MountPointIn(std::string_view mountinfo, std::uint64_t id)
{
    // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS ...", one mount a line.
    while (!mountinfo.empty()) {
        const size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);
        std::string_view fields[5];
        std::string_view rest = line;
        size_t count = 0;
        for (; count < 5 && !rest.empty(); ++count) {
            const size_t blank = rest.find(' ');
            fields[count] = rest.substr(0, blank);
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
        std::uint64_t number = 0;
        const auto [after, error] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), number);
        if (count < 5 || error != std::errc() || after != fields[0].data() + fields[0].size() || number != id ||
            fields[4].empty()) {
            continue;
        }
        return Unescaped(fields[4]);
    }
    return std::nullopt;
}

std::optional<sMountOf> MountOf(const std::string& path)
{
    struct statvfs file {};
    if (::statvfs(path.c_str(), &file) != 0) {
        return std::nullopt;
    }
    sMountOf mount;
    mount.nosuid = (file.f_flag & ST_NOSUID) != 0;
    // Its point is wanted only for the words on a nosuid mount: every other
    // start reads no mount table.
    if (!mount.nosuid) {
        return mount;
    }
    // The mount by the number the kernel gives it, not by the longest
    // mount point the path starts with: a mount stacked over another at one
    // point, or a path reached through links, is told apart.
    struct statx facts {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &facts) == 0 && (facts.stx_mask & STATX_MNT_ID) != 0) {
        std::ifstream listing("/proc/self/mountinfo");
        const std::string text{std::istreambuf_iterator<char>(listing), std::istreambuf_iterator<char>()};
        mount.point = MountPointIn(text, facts.stx_mnt_id).value_or("");
    }
    return mount;
}
