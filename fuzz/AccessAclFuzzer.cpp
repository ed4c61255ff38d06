// An access ACL's value as the path check reads it from a file's extended
// attribute: any bytes.
//
// Input: one byte (its low bit: uid 4242 is allowed, his group 4242 held by
// him alone; the rest: which entry to take write from), then the value.
// Oracles, by rules of their own: a value that parses re-encodes to the
// same bytes; one that does not lets others write, whoever is allowed; a
// mask without write, or no named entry, lets no one else write; taking
// write from an entry never lets more write; a user named with rwx beside a
// mask with rwx lets others write.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/FuzzInput.h"
#include "platform/AccessAcl.h"

namespace {

constexpr uid_t kAllowed = 4242;
constexpr std::uint16_t kAll = sAclEntry::kRead | sAclEntry::kWrite | sAclEntry::kExecute;

bool Named(const sAclEntry& entry)
{
    return entry.tag == sAclEntry::User || entry.tag == sAclEntry::Group;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint8_t choice = in.U8();
    const std::span<const std::uint8_t> value = in.Rest();
    const std::optional<uid_t> allowed = (choice & 1) != 0 ? std::optional<uid_t>(kAllowed) : std::nullopt;
    const auto hisAlone = [&](gid_t gid) { return allowed && gid == kAllowed; };
    const auto writers = [&](const sAccessAcl& acl) { return AclWriters(AccessAclBytes(acl), allowed, hisAlone); };

    const std::optional<sAccessAcl> acl = ParseAccessAcl(value);
    const sAclWriters judged = AclWriters(value, allowed, hisAlone);
    if (!acl) {
        FUZZ_CHECK(judged.others, "a value that does not parse taken as letting no one else write");
        FUZZ_CHECK(AclWriters(value, std::nullopt, [](gid_t) { return false; }).others,
                   "a value that does not parse taken as letting no one else write, no one allowed");
        return 0;
    }
    const std::vector<std::uint8_t> again = AccessAclBytes(*acl);
    FUZZ_CHECK(std::vector<std::uint8_t>(value.begin(), value.end()) == again, "a value re-encoded otherwise");

    bool named = false;
    bool maskWrites = true;
    for (const sAclEntry& entry : acl->entries) {
        named = named || Named(entry);
        if (entry.tag == sAclEntry::Mask) {
            maskWrites = (entry.perm & sAclEntry::kWrite) != 0;
        }
    }
    if (!named || !maskWrites) {
        FUZZ_CHECK(!judged.others, "others let write with no named entry, or past a mask without write");
    }
    if (!maskWrites) {
        FUZZ_CHECK(!judged.owningGroup, "the owning group let write past a mask without write");
    }

    // Write taken from one entry.
    sAccessAcl fewer = *acl;
    sAclEntry& taken = fewer.entries[(choice >> 1) % fewer.entries.size()];
    taken.perm = static_cast<std::uint16_t>(taken.perm & ~sAclEntry::kWrite);
    const sAclWriters lowered = writers(fewer);
    FUZZ_CHECK(!lowered.others || judged.others, "taking write away let others write");
    FUZZ_CHECK(!lowered.owningGroup || judged.owningGroup, "taking write away let the owning group write");

    // Another user named with rwx, the mask raised to rwx (made where there is none).
    sAccessAcl more = *acl;
    bool masked = false;
    for (sAclEntry& entry : more.entries) {
        if (entry.tag == sAclEntry::Mask) {
            entry.perm = kAll;
            masked = true;
        }
    }
    if (!masked) {
        more.entries.push_back({sAclEntry::Mask, kAll, 0xFFFFFFFF});
    }
    more.entries.push_back({sAclEntry::User, kAll, 4246});
    FUZZ_CHECK(writers(more).others, "another user named with write, the mask with write, taken as no one");
    return 0;
}
