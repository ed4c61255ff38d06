#include "DeviceServerModule/ProgramFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

// The path of the file this code was mapped from, as /proc/self/maps gives
// it; empty where it cannot be read. Run through the dynamic loader by hand
// (or any program that loads it), the file the kernel started, which
// /proc/self/exe names, is the loader, and this path is the program's.
std::string CodeFilePath()
{
    const auto address = reinterpret_cast<std::uintptr_t>(&CodeFilePath);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // "start-end perms offset dev inode   path"
        std::istringstream fields(line);
        std::string range;
        std::string skipped;
        fields >> range >> skipped >> skipped >> skipped >> skipped;
        const size_t dash = range.find('-');
        if (!fields || dash == std::string::npos) {
            continue;
        }
        const std::uintptr_t start = std::strtoull(range.c_str(), nullptr, 16);
        const std::uintptr_t end = std::strtoull(range.c_str() + dash + 1, nullptr, 16);
        if (address < start || address >= end) {
            continue;
        }
        std::string path;
        std::getline(fields >> std::ws, path);
        return path;
    }
    return {};
}

bool HoldsControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An access ACL can let named users or groups write where the mode bits
// show only the owner: its mask is then the group bits.
bool HasAccessAcl(const std::string& path)
{
    return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

bool RootsOwn(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == 0;
}

} // namespace

std::string FolderOthersCanWrite(const std::string& file)
{
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    for (bool own = true; !folder.empty(); own = false) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return folder.string();   // nothing to vouch for it
        }
        const bool groupWrites = (st.st_mode & S_IWGRP) != 0 && (st.st_gid != 0 || HasAccessAcl(folder));
        // The sticky bit keeps each entry to its owner: it guards a file,
        // or a folder below, that is root's.
        const bool allWrite = (st.st_mode & S_IWOTH) != 0 && ((st.st_mode & S_ISVTX) == 0 || (own && !RootsOwn(file)));
        if (st.st_uid != 0 || groupWrites || allWrite) {
            return folder.string();
        }
        if (folder == folder.root_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    return {};
}

sProgramFile ReadProgramFile()
{
    sProgramFile file;
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return file;
    }
    file.path.assign(buffer, static_cast<size_t>(n));

    // The running file itself, through the link that always reaches it.
    struct stat running {};
    const int exe = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    file.known = exe >= 0 && ::fstat(exe, &running) == 0;
    if (exe >= 0) {
        ::close(exe);
    }
    if (file.known) {
        file.owner = running.st_uid;
        file.group = running.st_gid;
        file.mode = running.st_mode;
    }
    if (HoldsControlCharacter(file.path) || !file.known) {
        file.standing = sProgramFile::eStanding::Unnamed;
        return file;
    }
    if (CodeFilePath() != file.path) {
        file.standing = sProgramFile::eStanding::StartedThrough;
        return file;
    }
    // The path as the kernel kept it may name another file by now: only a
    // regular file at it that is the running one counts, never a link to it.
    struct stat named {};
    if (::lstat(file.path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && SameFile(named, running)) {
        file.standing = sProgramFile::eStanding::Own;
        file.othersCanWrite = FolderOthersCanWrite(file.path);
        return file;
    }
    if (file.path.ends_with(kDeletedMark)) {
        file.path.resize(file.path.size() - kDeletedMark.size());
        file.standing = sProgramFile::eStanding::Removed;
        return file;
    }
    file.standing = sProgramFile::eStanding::Replaced;
    return file;
}
