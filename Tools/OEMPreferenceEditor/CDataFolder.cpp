#include "CDataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BrandTexts.h"

namespace {

std::filesystem::path DataHome()
{
    // The base directory spec says a relative $XDG_DATA_HOME is to be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? home : "";
    if (base.empty()) {
        const passwd* pw = getpwuid(geteuid());
        if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') {
            return {};
        }
        base = pw->pw_dir;
    }
    return std::filesystem::path(base) / ".local" / "share";
}

// Makes `dir` 0700 when missing; true when it exists afterwards.
bool MakeDir(const std::filesystem::path& dir)
{
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// A folder of our own: a real directory (no symlink) owned by us, now 0700.
bool IsOwnPrivateDir(const std::filesystem::path& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ok && (st.st_mode & 07777) != 0700) {
        ok = fchmod(fd, 0700) == 0;
    }
    close(fd);
    return ok;
}

} // namespace

std::filesystem::path CDataFolder::Path()
{
    const std::filesystem::path home = DataHome();
    if (home.empty()) {
        return {};
    }
    return home / brand::kMakerFolder / brand::kProductFolder;
}

bool CDataFolder::Ensure()
{
    const std::filesystem::path dir = Path();
    if (dir.empty()) {
        return false;
    }
    // Parents above our two folders are made 0700 when missing and left as
    // they are when present (they belong to the user's own layout).
    std::filesystem::path walk;
    for (const auto& part : dir) {
        walk /= part;
        if (!MakeDir(walk)) {
            return false;
        }
    }
    return IsOwnPrivateDir(dir.parent_path()) && IsOwnPrivateDir(dir);
}
