#pragma once
// The mount a file lies on: whether it is mounted nosuid, where the kernel
// ignores the file capabilities (and setuid bits) of a program started from
// it, and where it is mounted, for the texts that say so.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sMountOf {
    bool nosuid = false;
    // Where it is nosuid, its mount point, as /proc/self/mountinfo names it
    // with its escapes undone; empty where it cannot be found, and on a
    // mount that is not nosuid (not looked up).
    std::string point;
};

// The mount that `path`, followed through links, lies on (/proc/self/exe
// reaches the running file, even a removed one); nothing where it cannot be
// looked at.
[[nodiscard]] std::optional<sMountOf> MountOf(const std::string& path);

// The mount point of the mount numbered `id` in `mountinfo`, the text of a
// /proc/PID/mountinfo, its octal escapes (\040 for a blank) undone; nothing
// where no whole line has that number.
[[nodiscard]] std::optional<std::string> MountPointIn(std::string_view mountinfo, std::uint64_t id);
