#pragma once
// A path's access ACL as the kernel hands it out, in the extended attribute
// system.posix_acl_access: a 4-byte little-endian version (2), then one
// 8-byte entry after another (u16 tag, u16 permissions, u32 id, each
// little-endian). Read to judge who besides root and one allowed user its
// entries let write.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

struct sAclEntry {
    enum eTag : std::uint16_t {
        UserObj = 0x01,    // the owner (user::)
        User = 0x02,       // a named user (user:ID:)
        GroupObj = 0x04,   // the owning group (group::)
        Group = 0x08,      // a named group (group:ID:)
        Mask = 0x10,       // the most a named entry or group:: may give (mask::)
        Other = 0x20,      // every other user (other::)
    };
    static constexpr std::uint16_t kRead = 4;
    static constexpr std::uint16_t kWrite = 2;
    static constexpr std::uint16_t kExecute = 1;

    std::uint16_t tag = 0;
    std::uint16_t perm = 0;
    std::uint32_t id = 0;   // of a named user or group; the kernel writes 0xFFFFFFFF for the others

    bool operator==(const sAclEntry&) const = default;
};

struct sAccessAcl {
    std::vector<sAclEntry> entries;   // in the order of the value
};

// The ACL the value `bytes` holds; nothing where it is not one the kernel
// would take: another version, a length that is not 4 + 8n, an unknown tag,
// a permission beyond read, write and execute, not exactly one user::,
// group:: and other:: entry, more than one mask::, or a named entry with no
// mask:: beside it.
[[nodiscard]] std::optional<sAccessAcl> ParseAccessAcl(std::span<const std::uint8_t> bytes);

// The value that holds `acl`, byte for byte as ParseAccessAcl reads it.
[[nodiscard]] std::vector<std::uint8_t> AccessAclBytes(const sAccessAcl& acl);

// Who besides root and `allowed` an access ACL lets write its entry:
//  - owningGroup: its owning group, through group:: and the mask, whose gid
//    the caller judges;
//  - others: a named user other than root and `allowed`, or a named group
//    other than root's that does not hold `allowed` alone (`hisAlone`),
//    with write that the mask lets through.
struct sAclWriters {
    bool owningGroup = false;
    bool others = false;
};

// The writers of an ACL held in `value` (ParseAccessAcl); one that does not
// parse counts as letting others write. `hisAlone` is asked only about
// named groups with write that the mask lets through.
[[nodiscard]] sAclWriters AclWriters(std::span<const std::uint8_t> value, std::optional<uid_t> allowed,
                                     const std::function<bool(gid_t)>& hisAlone);

// The access ACL value of the entry `path` itself (a symbolic link is not
// followed): nothing where it has none (no such attribute, or a file system
// without ACLs); an empty value, which no ACL parses from, where it cannot
// be read, so that it counts as letting others write.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadAccessAcl(const std::string& path);
