#pragma once
// What the tests of giving the device server its raw-frame rights share: the
// file capabilities a file carries, and an ordinary user who keeps trying,
// while root gives them, to put other bytes at the file's path.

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
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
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

// True when `path` carries exactly what `setcap cap_net_raw,cap_net_admin+ep` gives.
inline bool CarriesRawFrameRights(const std::string& path)
{
    const std::optional<FileCapabilities> caps = ReadFileCapabilities(path);
    return caps.has_value() && caps->effective &&
           caps->permitted == ((std::uint64_t{1} << CAP_NET_RAW) | (std::uint64_t{1} << CAP_NET_ADMIN)) &&
           caps->inheritable == 0;
}

// Expects `file` handed over to `uid`: in root's group, mode 0700, carrying
// the raw-frame rights, on `bytes`.
inline void ExpectGivenTo(const std::string& file, uid_t uid, const std::vector<std::uint8_t>& bytes)
{
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(CarriesRawFrameRights(file)) << file << " does not carry cap_net_raw,cap_net_admin+ep";
    EXPECT_EQ(ReadBytes(file), bytes);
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

// A process of the ordinary user that, from Start() until Stop(), keeps
// trying to put its own bytes at `target`: it opens the target for writing
// and, while the file carries no capabilities yet, writes them in (once it
// carries them, a write would only clear them); and it renames a file of its
// own, kept in `ownFolder` (the user's, on the target's file system), over
// the target. A tight loop, so that it finds any moment the file is its.
class OrdinaryUserWriter
{
public:
    OrdinaryUserWriter(std::string target, std::string ownFolder, std::vector<std::uint8_t> bytes)
        : m_target(std::move(target)), m_own(std::move(ownFolder) + "/other"), m_bytes(std::move(bytes))
    {
    }
    ~OrdinaryUserWriter() { Stop(); }
    OrdinaryUserWriter(const OrdinaryUserWriter&) = delete;
    OrdinaryUserWriter& operator=(const OrdinaryUserWriter&) = delete;

    // True once the process runs as the user and tries.
    bool Start()
    {
        int ready[2];
        int stop[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) {
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            ::_exit(Try(ready[1], stop[0]));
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
    int Try(int ready, int stop) const
    {
        if (::setgroups(0, nullptr) != 0 || ::setgid(netns::kOrdinaryGroup) != 0 ||
            ::setuid(netns::kOrdinaryUser) != 0 || !WriteOwn() || ::fcntl(stop, F_SETFL, O_NONBLOCK) != 0) {
            return 100;
        }
        if (::write(ready, "r", 1) != 1) {
            return 100;
        }
        int won = 0;
        char byte = 0;
        while (::read(stop, &byte, 1) != 0) {
            const int fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                if (::fgetxattr(fd, "security.capability", nullptr, 0) < 0 &&
                    ::pwrite(fd, m_bytes.data(), m_bytes.size(), 0) == ssize_t(m_bytes.size()) &&
                    ::ftruncate(fd, off_t(m_bytes.size())) == 0) {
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
    pid_t m_pid = -1;
    int m_stop = -1;
};
