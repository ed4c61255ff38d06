// An access ACL's value as the kernel hands it out, read byte for byte, and
// who besides root and the allowed user its entries let write.

#include "AccessAcl.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct sRaw {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};

constexpr std::uint32_t kNoId = 0xFFFFFFFF;   // what the kernel writes beside the unnamed entries
constexpr std::uint32_t kUser = 4242;
constexpr std::uint32_t kOther = 4246;
constexpr std::uint32_t kHisGroup = 4242;   // holds kUser alone
constexpr std::uint32_t kLab = 4243;        // holds kUser and kOther

// A value as the layout gives it, written here byte by byte: the version,
// then each entry's tag, permissions and id, little-endian.
std::vector<std::uint8_t> Value(const std::vector<sRaw>& entries, std::uint32_t version = 2)
{
    std::vector<std::uint8_t> out;
    const auto put = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    put(version, 4);
    for (const sRaw& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return out;
}

// user::rwx, then `middle`, then other::r-x.
std::vector<std::uint8_t> Acl(std::initializer_list<sRaw> middle)
{
    std::vector<sRaw> all{{0x01, 7, kNoId}};
    all.insert(all.end(), middle);
    all.push_back({0x20, 5, kNoId});
    return Value(all);
}

TEST(PathChangerAcl, AValueParsesOnlyWhereTheKernelWouldTakeIt)
{
    // u::rwx, u:1000:rwx, g::r-x, m::rwx, o::r-x, as the kernel hands it out.
    const std::vector<std::uint8_t> real{0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0xff, 0xff, 0xff, 0xff,
                                         0x02, 0x00, 0x07, 0x00, 0xe8, 0x03, 0x00, 0x00, 0x04, 0x00, 0x05, 0x00,
                                         0xff, 0xff, 0xff, 0xff, 0x10, 0x00, 0x07, 0x00, 0xff, 0xff, 0xff, 0xff,
                                         0x20, 0x00, 0x05, 0x00, 0xff, 0xff, 0xff, 0xff};
    std::vector<std::uint8_t> cut = real;
    cut.pop_back();
    std::vector<std::uint8_t> longer = real;
    longer.push_back(0);
    std::vector<std::uint8_t> halfAnEntryOver = real;
    halfAnEntryOver.insert(halfAnEntryOver.end(), {0x20, 0x00, 0x05, 0x00});
    const struct {
        const char* what;
        std::vector<std::uint8_t> value;
        bool parses;
    } kCases[] = {
        {"a named user, as the kernel writes it", real, true},
        {"the three mode entries alone", Acl({{0x04, 5, kNoId}}), true},
        {"named users and groups in any order",
         Acl({{0x08, 7, kLab}, {0x04, 5, kNoId}, {0x02, 6, 0}, {0x10, 7, kNoId}}), true},
        {"a mask with no named entry", Acl({{0x04, 7, kNoId}, {0x10, 5, kNoId}}), true},
        {"empty", {}, false},
        {"the version alone", Value({}), false},
        {"version 1", Value({{0x01, 7, kNoId}, {0x04, 5, kNoId}, {0x20, 5, kNoId}}, 1), false},
        {"version 3", Value({{0x01, 7, kNoId}, {0x04, 5, kNoId}, {0x20, 5, kNoId}}, 3), false},
        {"a byte short", cut, false},
        {"a byte over", longer, false},
        {"half an entry over", halfAnEntryOver, false},
        {"an unknown tag", Acl({{0x04, 5, kNoId}, {0x40, 7, kOther}}), false},
        {"tag 0", Acl({{0x04, 5, kNoId}, {0x00, 7, kOther}}), false},
        {"tags at once", Acl({{0x04, 5, kNoId}, {0x02 | 0x08, 7, kOther}, {0x10, 7, kNoId}}), false},
        {"a permission beyond rwx", Acl({{0x04, 8 | 5, kNoId}}), false},
        {"a permission in the high byte", Acl({{0x04, 0x100 | 5, kNoId}}), false},
        {"a named user with no mask", Acl({{0x02, 7, kOther}, {0x04, 5, kNoId}}), false},
        {"a named group with no mask", Acl({{0x04, 5, kNoId}, {0x08, 7, kLab}}), false},
        {"two masks", Acl({{0x04, 5, kNoId}, {0x10, 5, kNoId}, {0x10, 7, kNoId}}), false},
        {"no group::", Acl({}), false},
        {"two group::", Acl({{0x04, 5, kNoId}, {0x04, 7, kNoId}}), false},
        {"two user::", Acl({{0x01, 7, kNoId}, {0x04, 5, kNoId}}), false},
        {"two other::", Acl({{0x04, 5, kNoId}, {0x20, 7, kNoId}}), false},
        {"no user::", Value({{0x04, 5, kNoId}, {0x20, 5, kNoId}}), false},
        {"no other::", Value({{0x01, 7, kNoId}, {0x04, 5, kNoId}}), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::optional<sAccessAcl> acl = ParseAccessAcl(c.value);
        ASSERT_EQ(acl.has_value(), c.parses);
        if (acl) {
            EXPECT_EQ(AccessAclBytes(*acl), c.value);
        }
    }
    const std::optional<sAccessAcl> acl = ParseAccessAcl(real);
    ASSERT_TRUE(acl);
    ASSERT_EQ(acl->entries.size(), 5u);
    EXPECT_EQ(acl->entries[1], (sAclEntry{sAclEntry::User, 7, 1000}));
    EXPECT_EQ(acl->entries[2], (sAclEntry{sAclEntry::GroupObj, 5, kNoId}));
}

// Each entry writes only where it has write and the mask lets it through;
// root, the allowed user, root's group and his own group are no one else; a
// value that does not parse lets others write.
TEST(PathChangerAcl, WhoItsEntriesLetWrite)
{
    struct sWriters {
        bool owningGroup;
        bool others;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> value;
        std::optional<uid_t> allowed;
        sWriters writers;
    } kCases[] = {
        {"another user, write", Acl({{0x02, 7, kOther}, {0x04, 5, kNoId}, {0x10, 7, kNoId}}), kUser, {false, true}},
        {"another user, write alone", Acl({{0x02, 2, kOther}, {0x04, 5, kNoId}, {0x10, 2, kNoId}}), kUser,
         {false, true}},
        {"another user, the mask without write", Acl({{0x02, 7, kOther}, {0x04, 5, kNoId}, {0x10, 5, kNoId}}), kUser,
         {false, false}},
        {"another user, read and execute", Acl({{0x02, 5, kOther}, {0x04, 5, kNoId}, {0x10, 7, kNoId}}), kUser,
         {false, false}},
        {"the allowed user", Acl({{0x02, 7, kUser}, {0x04, 5, kNoId}, {0x10, 7, kNoId}}), kUser, {false, false}},
        {"root", Acl({{0x02, 7, 0}, {0x04, 5, kNoId}, {0x10, 7, kNoId}}), kUser, {false, false}},
        {"a user, no one allowed", Acl({{0x02, 7, kUser}, {0x04, 5, kNoId}, {0x10, 7, kNoId}}), std::nullopt,
         {false, true}},
        {"his own group", Acl({{0x04, 5, kNoId}, {0x08, 7, kHisGroup}, {0x10, 7, kNoId}}), kUser, {false, false}},
        {"root's group", Acl({{0x04, 5, kNoId}, {0x08, 7, 0}, {0x10, 7, kNoId}}), kUser, {false, false}},
        {"a group another is in", Acl({{0x04, 5, kNoId}, {0x08, 7, kLab}, {0x10, 7, kNoId}}), kUser, {false, true}},
        {"a group another is in, the mask without write", Acl({{0x04, 5, kNoId}, {0x08, 7, kLab}, {0x10, 5, kNoId}}),
         kUser, {false, false}},
        {"him, his group and root alone",
         Acl({{0x02, 7, kUser}, {0x02, 7, 0}, {0x04, 7, kNoId}, {0x08, 7, kHisGroup}, {0x10, 7, kNoId}}), kUser,
         {true, false}},
        {"group:: with write", Acl({{0x02, 5, kOther}, {0x04, 7, kNoId}, {0x10, 7, kNoId}}), kUser, {true, false}},
        {"group:: with write, the mask without", Acl({{0x02, 5, kOther}, {0x04, 7, kNoId}, {0x10, 5, kNoId}}), kUser,
         {false, false}},
        {"the mask's write alone", Acl({{0x02, 5, kOther}, {0x04, 5, kNoId}, {0x10, 7, kNoId}}), kUser,
         {false, false}},
        {"group:: with write, no mask", Acl({{0x04, 7, kNoId}}), kUser, {true, false}},
        {"unparsed", Acl({{0x02, 7, kUser}, {0x04, 5, kNoId}}), kUser, {false, true}},
        {"empty (unreadable)", {}, kUser, {false, true}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const sAclWriters writers = AclWriters(c.value, c.allowed, [&](gid_t gid) {
            return c.allowed && gid == kHisGroup;
        });
        EXPECT_EQ(writers.owningGroup, c.writers.owningGroup);
        EXPECT_EQ(writers.others, c.writers.others);
    }
}

} // namespace
