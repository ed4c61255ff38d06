#include "CRuntimeDir.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_lock;
std::optional<std::string> g_override;  // guarded by g_lock
std::optional<std::string> g_ready;     // guarded by g_lock: checked path
std::string g_problem;                  // guarded by g_lock: why the last Get() found none

} // namespace

std::string CRuntimeDir::DefaultPath()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/halvex";
    }
    return "/tmp/halvex-" + std::to_string(geteuid());
}

bool CRuntimeDir::Prepare(const std::string& dir, std::string* why)
{
    const auto fail = [why](std::string reason) {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return false;
    };
    if (dir.empty()) {
        return fail("no folder is named");
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(std::string("it cannot be made: ") + std::strerror(errno));
    }
    // Open without following a symlink, then check and tighten the very
    // directory we opened, so nothing can be swapped in between.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            return fail("it is a symbolic link; as its owner or root, remove it");
        }
        if (errno == ENOTDIR) {
            return fail("it is not a folder; as its owner or root, move it aside");
        }
        return fail(std::string("it cannot be opened: ") + std::strerror(errno));
    }
    struct stat st {};
    std::string reason;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        reason = "it is not a folder; as its owner or root, move it aside";
    } else if (st.st_uid != geteuid()) {
        reason = "it belongs to another user (uid " + std::to_string(st.st_uid) +
                 "); as root, move it aside, or set XDG_RUNTIME_DIR to a folder of your own";
    } else if ((st.st_mode & 0777) != 0700 && fchmod(fd, 0700) != 0) {
        reason = "its mode could not be set to 0700";
    }
    close(fd);
    if (!reason.empty()) {
        return fail(std::move(reason));
    }
    return true;
}

std::optional<std::string> CRuntimeDir::Get()
{
    std::lock_guard guard(g_lock);
    if (g_ready) {
        return g_ready;
    }
    const std::string dir = g_override ? *g_override : DefaultPath();
    g_problem.clear();
    if (!Prepare(dir, &g_problem)) {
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

std::string CRuntimeDir::Problem()
{
    std::lock_guard guard(g_lock);
    return g_ready ? std::string() : g_problem;
}

void CRuntimeDir::SetOverride(const std::string& dir)
{
    std::lock_guard guard(g_lock);
    g_override = dir;
    g_ready.reset();
    g_problem.clear();
}
