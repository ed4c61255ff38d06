#pragma once
// What the tests of giving the device server its raw-frame rights share: the
// user they are given for and his private group, the file capabilities a
// file carries, and that user, who keeps trying, while root gives them and
// after, to put other bytes at the file's path or into the file.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TestEnv.h"
#include "fixtures/TestUsers.h"
#include "fixtures/netns/FileCapabilities.h"

struct FileCapabilities
{
    bool effective = false;
    std::uint64_t permitted = 0;
    std::uint64_t inheritable = 0;
};

// The file capabilities `path` carries (security.capability, in the kernel's
// little-endian vfs_cap_data, version 2 or 3); nothing when it carries none.
inline std::optional<FileCapabilities> ReadFileCapabilities(const std::string& path)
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

// True when `path` carries exactly what `setcap cap_net_raw+ep` gives.
inline bool CarriesRawFrameRights(const std::string& path)
{
    const std::optional<FileCapabilities> caps = ReadFileCapabilities(path);
    return caps.has_value() && caps->effective &&
           caps->permitted == std::uint64_t{1} << CAP_NET_RAW &&
           caps->inheritable == 0;
}

// True when `uid`, with his login groups, can open `path` for writing (and
// so, by a store through a shared mapping, put other bytes in it while it
// keeps its capabilities).
inline bool UserCanOpenForWriting(const std::string& path, uid_t uid)
{
    return InChildAs(uid, 022, [&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC) >= 0 ? 0 : 1; }) == 0;
}

// Stores `bytes` at the start of the open file `fd` through a shared mapping
// (not write(2), which clears file capabilities); true when it could.
inline bool StoreThroughSharedMapping(int fd, const std::vector<std::uint8_t>& bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < off_t(bytes.size()) || bytes.empty()) {
        return false;
    }
    void* map = ::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(map));
    const bool synced = ::msync(map, bytes.size(), MS_SYNC) == 0;
    ::munmap(map, bytes.size());
    return synced;
}

// Expects `file` handed over for the group `gid`: root's, mode 0750,
// carrying the raw-frame rights, on `bytes`, and not open to `user` for
// writing.
inline void ExpectGivenTo(const std::string& file, gid_t gid, const std::vector<std::uint8_t>& bytes,
                          uid_t user = kRightsUser)
{
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_TRUE(CarriesRawFrameRights(file)) << file << " does not carry cap_net_raw+ep";
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_FALSE(UserCanOpenForWriting(file, user)) << "uid " << user << " can open " << file << " for writing";
}

// Hand-over folders (.Halvex.*) left anywhere under `top`.
inline std::vector<std::string> HandOverFoldersLeft(const std::string& top)
{
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        if (entry.path().filename().string().rfind(".Halvex.", 0) == 0) {
            left.push_back(entry.path().string());
        }
    }
    return left;
}

// `text` with every `word` in it replaced by `by`.
inline std::string Replaced(std::string text, const std::string& word, const std::string& by)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size())) {
        text.replace(at, word.size(), by);
    }
    return text;
}

// A process of the user who gets the rights that, from Start() until Stop(),
// keeps trying to put its own bytes at `target`: it opens the target for
// writing and, while the file carries no capabilities yet, writes them in;
// once it carries them (a write would only clear them), stores them through
// a shared mapping, which keeps them; and it renames a file of its own, kept
// in `ownFolder` (the user's, on the target's file system), over the target.
// A tight loop, so that it finds any moment the file is open to it.
class OrdinaryUserWriter
{
public:
    OrdinaryUserWriter(std::string target, std::string ownFolder, std::vector<std::uint8_t> bytes,
                       uid_t uid = kRightsUser)
        : m_target(std::move(target)), m_own(std::move(ownFolder) + "/other"), m_bytes(std::move(bytes)), m_uid(uid)
    {
    }
    ~OrdinaryUserWriter() { Stop(); }
    OrdinaryUserWriter(const OrdinaryUserWriter&) = delete;
    OrdinaryUserWriter& operator=(const OrdinaryUserWriter&) = delete;

    // True once the process runs as the user and tries.
    bool Start()
    {
        const std::vector<gid_t> groups = LoginGroups(m_uid);
        int ready[2];
        int stop[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) {
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            ::_exit(Try(groups, ready[1], stop[0]));
        }
        ::close(ready[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        char byte = 0;
        const bool started = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return started;
    }

    // Ends the process; how often it put its bytes at the target (-1 when it never ran).
    int Stop()
    {
        if (m_stop >= 0) {
            ::close(m_stop);
            m_stop = -1;
        }
        if (m_pid <= 0) {
            return -1;
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) < 100 ? WEXITSTATUS(status) : -1;
    }

private:
    bool WriteOwn() const
    {
        const int fd = ::open(m_own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        const bool written = fd >= 0 && ::write(fd, m_bytes.data(), m_bytes.size()) == ssize_t(m_bytes.size());
        if (fd >= 0) {
            ::close(fd);
        }
        return written;
    }

    // In the child: the user's loop, until the test closes `stop`.
    int Try(const std::vector<gid_t>& groups, int ready, int stop) const
    {
        if (!BecomeUser(m_uid, groups) || !WriteOwn() || ::fcntl(stop, F_SETFL, O_NONBLOCK) != 0) {
            return 100;
        }
        if (::write(ready, "r", 1) != 1) {
            return 100;
        }
        int won = 0;
        char byte = 0;
        while (::read(stop, &byte, 1) != 0) {
            const int fd = ::open(m_target.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                if (::fgetxattr(fd, "security.capability", nullptr, 0) < 0) {
                    if (::pwrite(fd, m_bytes.data(), m_bytes.size(), 0) == ssize_t(m_bytes.size()) &&
                        ::ftruncate(fd, off_t(m_bytes.size())) == 0) {
                        ++won;
                    }
                } else if (StoreThroughSharedMapping(fd, m_bytes)) {
                    ++won;
                }
                ::close(fd);
            }
            if (::rename(m_own.c_str(), m_target.c_str()) == 0) {
                ++won;
                WriteOwn();
            }
        }
        return std::min(won, 99);
    }

    std::string m_target;
    std::string m_own;
    std::vector<std::uint8_t> m_bytes;
    uid_t m_uid;
    pid_t m_pid = -1;
    int m_stop = -1;
};

// Root, setcap, and the users the tests take (see UsersMismatch).
#define NEED_ROOT_SETCAP_AND_USERS()                                                      \
    do {                                                                                 \
        if (::geteuid() != 0 || netns::Setcap().empty()) {                               \
            HALVEX_SKIP_OR_FAIL("giving a file capabilities needs root and setcap");     \
        }                                                                                \
        if (const std::string mismatch = UsersMismatch(); !mismatch.empty()) {           \
            HALVEX_SKIP_OR_FAIL(mismatch);                                               \
        }                                                                                \
    } while (0)
