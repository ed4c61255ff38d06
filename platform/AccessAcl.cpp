#include "AccessAcl.h"

#include <cerrno>
#include <cstddef>

#include <sys/xattr.h>

namespace {

constexpr const char* kAttribute = "system.posix_acl_access";
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

bool KnownTag(std::uint16_t tag)
{
    switch (tag) {
    case sAclEntry::UserObj:
    case sAclEntry::User:
    case sAclEntry::GroupObj:
    case sAclEntry::Group:
    case sAclEntry::Mask:
    case sAclEntry::Other:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<sAccessAcl> ParseAccessAcl(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderSize || (bytes.size() - kHeaderSize) % kEntrySize != 0 ||
        Le(bytes, 0, 4) != kVersion) {
        return std::nullopt;
    }
    sAccessAcl acl;
    std::size_t owners = 0;
    std::size_t groups = 0;
    std::size_t others = 0;
    std::size_t masks = 0;
    std::size_t named = 0;
    for (std::size_t at = kHeaderSize; at < bytes.size(); at += kEntrySize) {
        const sAclEntry entry{static_cast<std::uint16_t>(Le(bytes, at, 2)),
                              static_cast<std::uint16_t>(Le(bytes, at + 2, 2)), Le(bytes, at + 4, 4)};
        if (!KnownTag(entry.tag) ||
            (entry.perm & ~(sAclEntry::kRead | sAclEntry::kWrite | sAclEntry::kExecute)) != 0) {
            return std::nullopt;
        }
        owners += entry.tag == sAclEntry::UserObj ? 1 : 0;
        groups += entry.tag == sAclEntry::GroupObj ? 1 : 0;
        others += entry.tag == sAclEntry::Other ? 1 : 0;
        masks += entry.tag == sAclEntry::Mask ? 1 : 0;
        named += entry.tag == sAclEntry::User || entry.tag == sAclEntry::Group ? 1 : 0;
        acl.entries.push_back(entry);
    }
    if (owners != 1 || groups != 1 || others != 1 || masks > 1 || (named > 0 && masks == 0)) {
        return std::nullopt;
    }
    return acl;
}

std::vector<std::uint8_t> AccessAclBytes(const sAccessAcl& acl)
{
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + kEntrySize * acl.entries.size());
    PutLe(out, kVersion, 4);
    for (const sAclEntry& entry : acl.entries) {
        PutLe(out, entry.tag, 2);
        PutLe(out, entry.perm, 2);
        PutLe(out, entry.id, 4);
    }
    return out;
}

sAclWriters AclWriters(std::span<const std::uint8_t> value, std::optional<uid_t> allowed,
                       const std::function<bool(gid_t)>& hisAlone)
{
    const std::optional<sAccessAcl> acl = ParseAccessAcl(value);
    if (!acl) {
        return {false, true};
    }
    // Without a mask (an ACL of the three mode entries alone), group:: is
    // the group class itself.
    bool maskWrites = true;
    for (const sAclEntry& entry : acl->entries) {
        if (entry.tag == sAclEntry::Mask) {
            maskWrites = (entry.perm & sAclEntry::kWrite) != 0;
        }
    }
    sAclWriters writers;
    if (!maskWrites) {
        return writers;
    }
    for (const sAclEntry& entry : acl->entries) {
        if ((entry.perm & sAclEntry::kWrite) == 0) {
            continue;
        }
        switch (entry.tag) {
        case sAclEntry::GroupObj:
            writers.owningGroup = true;
            break;
        case sAclEntry::User:
            writers.others = writers.others || (entry.id != 0 && (!allowed || entry.id != *allowed));
            break;
        case sAclEntry::Group:
            writers.others = writers.others || (entry.id != 0 && !hisAlone(entry.id));
            break;
        default:
            break;
        }
    }
    return writers;
}

std::optional<std::vector<std::uint8_t>> ReadAccessAcl(const std::string& path)
{
    // The value may grow between asking its size and reading it: asked
    // again a few times, then counted as unreadable.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.c_str(), kAttribute, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) {
                return std::nullopt;
            }
            return std::vector<std::uint8_t>();
        }
        std::vector<std::uint8_t> value(static_cast<std::size_t>(size));
        const ssize_t read = ::lgetxattr(path.c_str(), kAttribute, value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        if (errno == ENODATA) {
            return std::nullopt;
        }
        if (errno != ERANGE) {
            return std::vector<std::uint8_t>();
        }
    }
    return std::vector<std::uint8_t>();
}
