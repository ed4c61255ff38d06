#include "CRuntimeDir.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_lock;
std::optional<std::string> g_override;  // guarded by g_lock
std::optional<std::string> g_ready;     // guarded by g_lock: checked path

} // namespace

std::string CRuntimeDir::DefaultPath()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/halvex";
    }
    return "/tmp/halvex-" + std::to_string(geteuid());
}

bool CRuntimeDir::Prepare(const std::string& dir)
{
    if (dir.empty()) {
        return false;
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // Open without following a symlink, then check and tighten the very
    // directory we opened, so nothing can be swapped in between.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ok && (st.st_mode & 0777) != 0700) {
        ok = fchmod(fd, 0700) == 0;
    }
    close(fd);
    return ok;
}

std::optional<std::string> CRuntimeDir::Get()
{
    std::lock_guard guard(g_lock);
    if (g_ready) {
        return g_ready;
    }
    const std::string dir = g_override ? *g_override : DefaultPath();
    if (!Prepare(dir)) {
        return std::nullopt;
    }
    g_ready = dir;
    return g_ready;
}

std::string CRuntimeDir::Chosen()
{
    std::lock_guard guard(g_lock);
    if (g_ready) {
        return *g_ready;
    }
    return g_override ? *g_override : DefaultPath();
}

std::string CRuntimeDir::Problem(const std::string& dir)
{
    if (dir.empty()) {
        return "no folder is named";
    }
    if (Prepare(dir)) {
        return {};
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        return std::string("it cannot be made: ") + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is a symbolic link; as its owner or root, remove it";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a folder; as its owner or root, move it aside";
    }
    if (st.st_uid != geteuid()) {
        return "it belongs to another user (uid " + std::to_string(st.st_uid) +
               "); as root, move it aside, or set XDG_RUNTIME_DIR to a folder of your own";
    }
    return "its mode could not be set to 0700";
}

void CRuntimeDir::SetOverride(const std::string& dir)
{
    std::lock_guard guard(g_lock);
    g_override = dir;
    g_ready.reset();
}
