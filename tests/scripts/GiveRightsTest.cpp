// scripts/give-rights, the step by which scripts/run gives the built device
// server its raw-frame rights: run as root on a file of a test's own, it
// leaves the file the user's, in root's group, mode 0700, carrying
// CAP_NET_RAW and CAP_NET_ADMIN (permitted and effective). Setcap before the
// chown would leave no capabilities, since a chown clears them.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/FileCapabilities.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kScript = std::string(HALVEX_SOURCE_DIR) + "/scripts/give-rights";

struct FileCapabilities {
    bool effective = false;
    std::uint64_t permitted = 0;
    std::uint64_t inheritable = 0;
};

// The file capabilities `path` carries (security.capability, in the kernel's
// little-endian vfs_cap_data, version 2 or 3); nothing when it carries none.
std::optional<FileCapabilities> ReadFileCapabilities(const std::string& path)
{
    std::uint8_t data[sizeof(vfs_ns_cap_data)] = {};
    const ssize_t size = ::getxattr(path.c_str(), "security.capability", data, sizeof data);
    if (size < static_cast<ssize_t>(XATTR_CAPS_SZ_2)) {
        return std::nullopt;
    }
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
               std::uint32_t(data[at + 3]) << 24;
    };
    FileCapabilities caps;
    caps.effective = (le32(0) & VFS_CAP_FLAGS_EFFECTIVE) != 0;
    caps.permitted = le32(4) | std::uint64_t(le32(12)) << 32;
    caps.inheritable = le32(8) | std::uint64_t(le32(16)) << 32;
    return caps;
}

TEST(GiveRightsTest, TheFileBecomesTheUsersAloneWithBothCapabilities)
{
    if (::geteuid() != 0 || netns::Setcap().empty()) {
        HALVEX_SKIP_OR_FAIL("giving a file capabilities needs root and setcap");
    }
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    const std::string file = folder.Path() + "/Halvex";
    WriteBytes(file, {0x7f, 'E', 'L', 'F'});
    // Root's, open to all and setuid: everything the step must take away.
    ASSERT_EQ(::chmod(file.c_str(), 06777), 0);

    const std::string user = netns::UserName(netns::kOrdinaryUser);
    const sRunResult run = RunProgram({kScript, user, file}, 60s);   // generous: a guard against a hang
    EXPECT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(run.output, "");

    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, netns::kOrdinaryUser);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const std::optional<FileCapabilities> caps = ReadFileCapabilities(file);
    ASSERT_TRUE(caps.has_value()) << file << " carries no capabilities";
    EXPECT_TRUE(caps->effective);
    EXPECT_EQ(caps->permitted, (std::uint64_t{1} << CAP_NET_RAW) | (std::uint64_t{1} << CAP_NET_ADMIN));
    EXPECT_EQ(caps->inheritable, 0u);
}

// chown, chmod and setcap follow a symbolic link: the step refuses one, and
// the file it points at is left as it was.
TEST(GiveRightsTest, ASymbolicLinkIsRefused)
{
    TempFolder folder("give-rights");
    ASSERT_TRUE(folder.Ok());
    const std::string target = folder.Path() + "/target";
    const std::string link = folder.Path() + "/Halvex";
    WriteBytes(target, {1});
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    const sRunResult run = RunProgram({kScript, netns::UserName(netns::kOrdinaryUser), link}, 60s);
    EXPECT_EQ(run.status, eRunStatus::Exited);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "give-rights: " + link + " is not a regular file\n");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(ReadFileCapabilities(target).has_value());
}

} // namespace
