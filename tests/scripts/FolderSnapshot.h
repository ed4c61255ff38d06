#pragma once
// What is in a folder, for the tests that check that what they ran left a
// folder alone: each entry with its owner, mode, size, time and bytes.

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "fixtures/FileBytes.h"

// The folder `top` and everything below it, by path: the same only while
// nothing in it changed; empty once it is gone.
inline std::map<std::string, std::string> FolderSnapshot(const std::string& top)
{
    std::map<std::string, std::string> entries;
    const auto add = [&](const std::filesystem::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return;
        }
        std::string& entry = entries[path.string()];
        entry = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode) + " " +
                std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) {
            const std::vector<uint8_t> bytes = ReadBytes(path);
            entry += " " + std::string(bytes.begin(), bytes.end());
        }
    };
    add(top);
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        add(it->path());
    }
    return entries;
}
