// The mount the device server's own file lies on: one made nosuid, where the
// kernel ignores file capabilities, is seen so and named by its mount point,
// found by the number the kernel gives the mount, so that neither a mount
// point that is a prefix of another, nor one stacked over another at the
// same point, nor another mount of the same file system (a bind) is taken
// for it.

#include "DeviceServerModule/ProgramFile.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "platform/Mounts.h"

namespace {

constexpr const char* kInitialUidMap = "         0          0 4294967295\n";

TEST(HalvexNosuidMount, AMountPointIsFoundByItsNumber)
{
    const std::string mountinfo =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "66 27 0:40 / /dev/shm rw,nosuid,nodev - tmpfs tmpfs rw\n"
        "6 27 0:41 / /mnt/no\\040suid\\134x rw,nosuid - tmpfs tmpfs rw\n"
        "7 27 0:42 / /mnt/odd\\0 rw - tmpfs tmpfs rw\n"
        "10 27 0:44 / /media/bob/USB\\0402\\0402024\\011x rw,nosuid - vfat /dev/sdb1 rw\n"
        "8 27\n"
        "9x 27 0:43 / /mnt/nine rw - tmpfs tmpfs rw";
    const struct {
        std::uint64_t id;
        std::optional<std::string> point;
    } kCases[] = {
        {66, "/dev/shm"},
        {6, "/mnt/no suid\\x"},   // not 66's line, and its escapes undone
        {7, "/mnt/odd\\0"},       // a backslash without three octal digits stays
        {10, "/media/bob/USB 2 2024\tx"},   // three digits an escape, never the digits after them
        {8, std::nullopt},        // a line cut short
        {9, std::nullopt},        // no whole number
        {27, std::nullopt},       // a parent's number, never a mount's own here
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MountPointIn(mountinfo, c.id), c.point);
    }
    EXPECT_EQ(MountPointIn("", 1), std::nullopt);
}

// Runs `step` in a child process with a mount namespace of its own, whose
// mounts go with it however it ends: its exit code (0 to 99), or -1 where
// the namespace could not be made.
int InMountsOfItsOwn(const std::function<int()>& step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(100);
        }
        ::_exit(std::min(step(), 99));
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 99) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A program file on a tmpfs mounted nosuid (its mount point holding a
// blank, or a blank and digits), on one mounted without, reached through a
// link from that one, on a plain tmpfs stacked over a nosuid one, and
// through binds of a folder that change nosuid (the first mount of the
// file system, found by its device number, would name the plain tmpfs):
// each as the server sees it.
TEST(HalvexNosuidMount, AProgramFileOnANosuidMountIsSeenSo)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to mount a tmpfs in a mount namespace of its own");
    }
    TempFolder folder("halvex-nosuid");
    ASSERT_TRUE(folder.Ok());
    const std::string& t = folder.Path();
    const std::string nosuid = t + "/no suid";
    const std::string plain = t + "/plain";
    const std::string stacked = t + "/stacked";
    const std::string digits = t + "/x 2024";
    const std::string bound = t + "/bound";
    const std::string unbound = t + "/unbound";
    for (const std::string& point : {nosuid, plain, stacked, digits, bound, unbound}) {
        ASSERT_EQ(::mkdir(point.c_str(), 0755), 0) << point;
    }
    const struct {
        const char* what;
        std::string path;
        bool onNosuid;
        std::string mount;
    } kCases[] = {
        {"on the nosuid mount", nosuid + "/bin/Halvex", true, nosuid},
        {"on the plain mount", plain + "/bin/Halvex", false, ""},
        {"a link on the plain mount to it", plain + "/link", true, nosuid},
        {"on a plain mount stacked over a nosuid one", stacked + "/bin/Halvex", false, ""},
        {"on a nosuid mount at a point with a blank and digits", digits + "/bin/Halvex", true, digits},
        {"a folder of the plain mount, bound elsewhere nosuid", bound + "/Halvex", true, bound},
        {"a folder of the nosuid mount, bound elsewhere without nosuid", unbound + "/Halvex", false, ""},
    };
    const int failed = InMountsOfItsOwn([&] {
        const auto tmpfs = [](const std::string& point, unsigned long flags) {
            return ::mount("tmpfs", point.c_str(), "tmpfs", flags, "mode=0755") == 0 &&
                   ::mkdir((point + "/bin").c_str(), 0755) == 0 && std::ofstream(point + "/bin/Halvex").good() &&
                   ::chmod((point + "/bin/Halvex").c_str(), 0755) == 0;
        };
        // `from`'s folder at `point`, its nosuid set as `flags` say.
        const auto bind = [](const std::string& from, const std::string& point, unsigned long flags) {
            return ::mount(from.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | flags, nullptr) == 0;
        };
        if (!tmpfs(nosuid, MS_NOSUID) || !tmpfs(plain, 0) || !tmpfs(stacked, MS_NOSUID) || !tmpfs(stacked, 0) ||
            !tmpfs(digits, MS_NOSUID) || !bind(plain + "/bin", bound, MS_NOSUID) ||
            !bind(nosuid + "/bin", unbound, 0) ||
            ::symlink((nosuid + "/bin/Halvex").c_str(), (plain + "/link").c_str()) != 0) {
            return 99;
        }
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const sProgramFile file = ProgramFileAt(kCases[i].path, kInitialUidMap);
            if (file.onNosuidMount != kCases[i].onNosuid || file.nosuidMount != kCases[i].mount) {
                return static_cast<int>(i) + 1;
            }
        }
        return 0;
    });
    if (failed == -1) {
        HALVEX_SKIP_OR_FAIL("needs a mount namespace of its own");
    }
    ASSERT_NE(failed, 99) << "the tmpfs mounts could not be made";
    EXPECT_EQ(failed, 0) << "wrongly seen: " << (failed > 0 ? kCases[failed - 1].what : "?");
}

} // namespace
