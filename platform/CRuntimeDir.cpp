#include "CRuntimeDir.h"

#include <cerrno>
#include <cstdio>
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
// guarded by g_lock: the line last said (or held) on an XDG_RUNTIME_DIR not
// used, so it is said once however often the folder is chosen.
std::string g_noteSaid;
bool g_holdNote = false;                // guarded by g_lock
std::string g_heldNote;                 // guarded by g_lock

std::string OwnerText(uid_t owner)
{
    return "it belongs to another user (uid " + std::to_string(owner) + ")";
}

// Why `xdg` cannot hold the runtime folder, or empty when it can: an
// absolute path to a folder of the effective user's own, closed to group
// and others, so no other user can rename or fill it.
std::string WhyNotUsable(const std::string& xdg)
{
    if (xdg.front() != '/') {
        return "it is not an absolute path";
    }
    struct stat st {};
    if (lstat(xdg.c_str(), &st) != 0) {
        return errno == ENOENT ? std::string("it does not exist")
                               : std::string("it cannot be looked at: ") + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is a symbolic link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a folder";
    }
    if (st.st_uid != geteuid()) {
        return OwnerText(st.st_uid);
    }
    if ((st.st_mode & 077) != 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("it is open to other users (mode ") + mode + ")";
    }
    return {};
}

// The default folder; says once why XDG_RUNTIME_DIR is not used. Called
// with g_lock held.
std::string DefaultPathLocked()
{
    const std::string fallback = "/tmp/halvex-" + std::to_string(geteuid());
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg == nullptr || xdg[0] == '\0') {
        return fallback;
    }
    const std::string why = WhyNotUsable(xdg);
    if (why.empty()) {
        return std::string(xdg) + "/halvex";
    }
    const std::string note = std::string(program_invocation_short_name) + ": XDG_RUNTIME_DIR (" + xdg +
                             ") is not used: " + why + "; the runtime folder is " + fallback + "\n";
    if (note != g_noteSaid) {
        g_noteSaid = note;
        if (g_holdNote) {
            g_heldNote = note;
        } else {
            std::fputs(note.c_str(), stderr);
        }
    }
    return fallback;
}

} // namespace

std::string CRuntimeDir::DefaultPath()
{
    std::lock_guard guard(g_lock);
    return DefaultPathLocked();
}

void CRuntimeDir::HoldNote()
{
    std::lock_guard guard(g_lock);
    g_holdNote = true;
}

void CRuntimeDir::SayHeldNote()
{
    std::lock_guard guard(g_lock);
    g_holdNote = false;
    if (!g_heldNote.empty()) {
        std::fputs(g_heldNote.c_str(), stderr);
        g_heldNote.clear();
    }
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
    static constexpr const char* kNotAFolder = "it is not a folder; as its owner or root, move it aside";
    const std::string anotherUsers =
        "; as root, move it aside, or set XDG_RUNTIME_DIR to a folder of your own, closed to others (mode 0700)";
    // Open without following a symlink, then check and tighten the very
    // directory we opened, so nothing can be swapped in between.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // What is there tells why it cannot be opened: a symlink gives
        // ENOTDIR as any other non-folder does, and another user's closed
        // folder EACCES.
        struct stat st {};
        if (lstat(dir.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                return fail("it is a symbolic link; as its owner or root, remove it");
            }
            if (!S_ISDIR(st.st_mode)) {
                return fail(kNotAFolder);
            }
            if (st.st_uid != geteuid()) {
                return fail(OwnerText(st.st_uid) + anotherUsers);
            }
        }
        return fail(std::string("it cannot be opened: ") + std::strerror(error));
    }
    struct stat st {};
    std::string reason;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        reason = kNotAFolder;
    } else if (st.st_uid != geteuid()) {
        reason = OwnerText(st.st_uid) + anotherUsers;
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
    const std::string dir = g_override ? *g_override : DefaultPathLocked();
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
    return g_override ? *g_override : DefaultPathLocked();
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
