// A user's private group: the one group that holds him alone, judged over
// the user and group databases as a whole; and his login name only where it
// names him alone.

#include "PrivateGroup.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"

namespace {

// alice (uid 1000) with her primary group "alice" (gid 1000), and the
// entries each case adds.
sAccounts With(std::vector<sAccountUser> users, std::vector<sAccountGroup> groups)
{
    sAccounts accounts;
    accounts.users.push_back({"alice", 1000, 1000});
    accounts.groups.push_back({"alice", 1000, {}});
    accounts.users.insert(accounts.users.end(), users.begin(), users.end());
    accounts.groups.insert(accounts.groups.end(), groups.begin(), groups.end());
    return accounts;
}

// The same, from a read of the databases that failed part way.
sAccounts NotWhole(sAccounts accounts)
{
    accounts.whole = false;
    return accounts;
}

TEST(PrivateGroup, TheGroupThatHoldsHimAloneAndNoOtherOne)
{
    const struct {
        const char* what;
        sAccounts accounts;
        std::optional<std::string> group;
    } kCases[] = {
        {"her primary group, no member listed", With({}, {}), "alice"},
        {"her primary group, listing her", {{{"alice", 1000, 1000}}, {{"alice", 1000, {"alice"}}}}, "alice"},
        {"her primary group, listed twice, once with her", With({}, {{"alice", 1000, {"alice"}}}), "alice"},
        {"her primary group lists another member", With({{"bob", 1001, 1001}}, {{"alice", 1000, {"bob"}}}),
         std::nullopt},
        {"her primary group listed again with another member", With({}, {{"alice2", 1000, {"carol"}}}), std::nullopt},
        {"her primary group is another user's primary group too", With({{"bob", 1001, 1000}}, {}), std::nullopt},
        {"another login of her uid under another name shares it", With({{"alias", 1000, 1000}}, {}), std::nullopt},
        {"her primary group has no name", {{{"alice", 1000, 1000}}, {{"", 1000, {}}}}, std::nullopt},
        {"her primary group is in no database", {{{"alice", 1000, 1000}}, {}}, std::nullopt},
        {"her primary group's name names another group first",
         {{{"alice", 1000, 1000}}, {{"staff", 50, {"bob"}}, {"staff", 1000, {}}}}, std::nullopt},
        {"her primary group shared, another group listing her alone",
         With({{"bob", 1001, 1000}}, {{"lab-7", 2000, {"alice"}}}), "lab-7"},
        {"a group listing her alone that is another user's primary group",
         With({{"bob", 1001, 1000}, {"carol", 1002, 2000}}, {{"lab-7", 2000, {"alice"}}}), std::nullopt},
        {"a group listing her and another", With({{"bob", 1001, 1000}}, {{"lab-7", 2000, {"alice", "bob"}}}),
         std::nullopt},
        {"a group listing no one is no group of hers", {{{"alice", 1000, 50}, {"bob", 1001, 50}}, {{"staff", 50, {}},
         {"empty", 2000, {}}}}, std::nullopt},
        {"her primary group preferred over another of hers alone", With({}, {{"lab-7", 2000, {"alice"}}}), "alice"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrivateGroupOf(1000, c.accounts), c.group);
    }
}

// Whether one group holds her alone, whatever its name: every entry of its
// gid counts, and she must be in it.
TEST(PrivateGroup, WhetherAGroupHoldsHerAlone)
{
    const struct {
        const char* what;
        sAccounts accounts;
        gid_t gid;
        bool alone;
    } kCases[] = {
        {"her primary group", With({}, {}), 1000, true},
        {"a group listing her alone", With({}, {{"lab-7", 2000, {"alice"}}}), 2000, true},
        {"a group without a name listing her alone", With({}, {{"", 2000, {"alice"}}}), 2000, true},
        {"a second name of the gid listing another", With({}, {{"lab-7", 2000, {"alice"}}, {"lab-8", 2000, {"bob"}}}),
         2000, false},
        {"a second name of her primary gid listing another", With({}, {{"alice2", 1000, {"carol"}}}), 1000, false},
        {"a group she is not in", With({}, {{"staff", 50, {}}}), 50, false},
        {"a group listing her that is another user's primary group",
         With({{"bob", 1001, 2000}}, {{"lab-7", 2000, {"alice"}}}), 2000, false},
        {"she has no name", {{{"", 1000, 1000}}, {{"alice", 1000, {}}}}, 1000, false},
        {"her primary group, not among the groups listed (a directory's, found by look-up alone)",
         {{{"alice", 1000, 1000}}, {{"staff", 50, {}}}}, 1000, false},
        {"her primary group, from databases not read whole", NotWhole(With({}, {})), 1000, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HoldsUserAlone(c.gid, 1000, c.accounts), c.alone);
    }
}

// A user's name is given only where it names him: a uid without an entry,
// an empty name, or a name whose first entry is another uid's, has none.
// Numbers never stand in for names: "4242" may be another user's name.
TEST(PrivateGroup, ALoginNameNamesHimAlone)
{
    const struct {
        const char* what;
        sAccounts accounts;
        std::optional<std::string> name;
    } kCases[] = {
        {"his entry", With({}, {}), "alice"},
        {"no entry of his", {{{"4242", 4242, 4242}}, {{"4242", 4242, {}}}}, std::nullopt},
        {"an empty name", {{{"", 1000, 1000}}, {{"alice", 1000, {}}}}, std::nullopt},
        {"his name another uid's first", {{{"alice", 999, 999}, {"alice", 1000, 1000}}, {}}, std::nullopt},
        {"two entries of his, the first named", With({{"alias", 1000, 1000}}, {}), "alice"},
        {"his entry, from databases not read whole", NotWhole(With({}, {})), std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoginNameOf(1000, c.accounts), c.name);
        if (!c.name) {
            EXPECT_EQ(PrivateGroupOf(1000, c.accounts), std::nullopt);
        }
    }
}

// This system's own databases, read whole: Debian's daemon (uid 1) has his
// group "daemon" to himself; nobody's "nogroup" is also _apt's primary
// group. Elsewhere the case cannot be set up, which under CI fails.
TEST(PrivateGroup, ReadFromThisSystemsDatabases)
{
    const sAccounts accounts = ReadAccounts();
    const auto user = [&](const std::string& name) -> const sAccountUser* {
        for (const sAccountUser& entry : accounts.users) {
            if (entry.name == name) {
                return &entry;
            }
        }
        return nullptr;
    };
    const sAccountUser* daemon = user("daemon");
    const sAccountUser* nobody = user("nobody");
    const sAccountUser* apt = user("_apt");
    if (daemon == nullptr || daemon->uid != 1 || daemon->group != 1 || nobody == nullptr || apt == nullptr ||
        apt->group != nobody->group) {
        HALVEX_SKIP_OR_FAIL("needs Debian's daemon (uid 1, group 1), nobody and _apt, who shares nobody's group");
    }
    EXPECT_EQ(LoginNameOf(1, accounts), "daemon");
    EXPECT_EQ(PrivateGroupOf(1, accounts), "daemon");
    EXPECT_EQ(LoginNameOf(nobody->uid, accounts), "nobody");
    EXPECT_EQ(PrivateGroupOf(nobody->uid, accounts), std::nullopt);
    EXPECT_EQ(PrivateGroupOf(apt->uid, accounts), std::nullopt);
}

} // namespace
