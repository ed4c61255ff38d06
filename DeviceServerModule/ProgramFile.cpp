#include "DeviceServerModule/ProgramFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AccountNames.h"
#include "platform/Mounts.h"
#include "platform/TerminalText.h"

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";
constexpr const char* kUidMap = "/proc/self/uid_map";
constexpr const char* kInitialUidMap = "0 0 4294967295";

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

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where `path` stands, `running` being the running file (as /proc/self/exe
// reaches it, or null where it could not be looked at) and `codePath` the
// file this code was mapped from.
sProgramFile Stand(const std::string& path, const struct stat* running, const std::string& codePath,
                   std::string_view uidMap)
{
    sProgramFile file;
    file.path = path;
    file.known = running != nullptr;
    if (file.known) {
        file.owner = running->st_uid;
        file.group = running->st_gid;
        file.mode = running->st_mode;
    }
    if (NeedsTerminalEscape(file.path) || !file.known) {
        file.standing = sProgramFile::eStanding::Unnamed;
        return file;
    }
    // Inside, a path and a user may stand for other ones than root's outside.
    if (!IsInitialUserNamespace(uidMap)) {
        file.standing = sProgramFile::eStanding::InUserNamespace;
        return file;
    }
    if (codePath != file.path) {
        file.standing = sProgramFile::eStanding::StartedThrough;
        return file;
    }
    // The path as the kernel kept it may name another file by now: only a
    // regular file at it that is the running one counts, never a link to it.
    struct stat named {};
    if (::lstat(file.path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && SameFile(named, *running)) {
        file.standing = sProgramFile::eStanding::Own;
        file.changer = WhoElseCanChange(file.path);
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

// The mount of the running file, reached through `reach` (a path that
// leads to it whatever became of its name); where it is nosuid, whether the
// running user's home is too, for the words that say where to build.
sProgramFile WithMount(sProgramFile file, const std::string& reach)
{
    if (const std::optional<sMountOf> mount = MountOf(reach); mount && mount->nosuid) {
        file.onNosuidMount = true;
        file.nosuidMount = mount->point;
        const std::optional<std::string> home = HomeFolderOf(::getuid());
        if (const std::optional<sMountOf> its = home ? MountOf(*home) : std::nullopt; its && its->nosuid) {
            file.nosuidHome = *home;
        }
    }
    return file;
}

} // namespace

bool IsInitialUserNamespace(std::string_view uidMap)
{
    // "inside outside count" per line, columns padded with blanks.
    std::istringstream fields{std::string(uidMap)};
    std::string inside;
    std::string outside;
    std::string count;
    std::string more;
    fields >> inside >> outside >> count;
    return inside == "0" && outside == "0" && count == "4294967295" && !(fields >> more);
}

sProgramFile ProgramFileAt(const std::string& path, std::string_view uidMap)
{
    struct stat running {};
    return WithMount(Stand(path, ::stat(path.c_str(), &running) == 0 ? &running : nullptr, path, uidMap), path);
}

sProgramFile ReadProgramFile()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    // The running file itself, through the link that always reaches it.
    struct stat running {};
    const int exe = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    const bool known = exe >= 0 && ::fstat(exe, &running) == 0;
    if (exe >= 0) {
        ::close(exe);
    }
    // A kernel without user namespaces has no uid_map: all is the initial
    // one. One that cannot be read vouches for nothing.
    std::string uidMap;
    if (std::ifstream map(kUidMap); map.is_open()) {
        uidMap.assign(std::istreambuf_iterator<char>(map), std::istreambuf_iterator<char>());
    } else if (::access(kUidMap, F_OK) != 0 && errno == ENOENT) {
        uidMap = kInitialUidMap;
    }
    return WithMount(
        Stand(std::string(buffer, static_cast<size_t>(n)), known ? &running : nullptr, CodeFilePath(), uidMap),
        "/proc/self/exe");
}
