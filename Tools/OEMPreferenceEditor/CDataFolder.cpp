#include "CDataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BrandTexts.h"
#include "platform/CRuntimeDir.h"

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
    // Our own two folders must be real directories of this user, 0700: the
    // same checks as the runtime folder's.
    return CRuntimeDir::Prepare(dir.parent_path()) && CRuntimeDir::Prepare(dir);
}
