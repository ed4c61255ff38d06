// A user's private group: the one group that holds him alone, judged over
// the user and group databases as a whole; and his login name only where it
// names him alone.

#include "PrivateGroup.h"

#include <cerrno>
#include <cstdio>
#include <memory>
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

// The same, read whole beside a source that may not list whole (a
// directory service named in nsswitch.conf).
sAccounts BesideADirectory(sAccounts accounts)
{
    accounts.sourcesListWhole = false;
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
        {"her primary group, a directory service named beside the files", BesideADirectory(With({}, {})), 1000,
         false},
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
        {"his entry, a directory service named beside the files", BesideADirectory(With({}, {})), std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoginNameOf(1000, c.accounts), c.name);
        if (!c.name) {
            EXPECT_EQ(PrivateGroupOf(1000, c.accounts), std::nullopt);
        }
    }
}

// nsswitch.conf read as the C library reads it: only the local files,
// systemd's and compat without "+" entries list whole; a database without
// a line takes compat; comments and actions name no source; odd text
// counts against.
TEST(PrivateGroup, OnlySourcesThatListWholeLetAGroupBeAnyonesOwn)
{
    const struct {
        const char* what;
        const char* conf;
        bool plusEntries;
        bool whole;
    } kCases[] = {
        {"files and systemd", "passwd: files systemd\ngroup: files systemd\n", false, true},
        {"sss after files", "passwd: files sss\ngroup: files sss\n", false, false},
        {"sss for groups alone", "passwd: files\ngroup: files sss\n", false, false},
        {"ldap", "passwd: files ldap\ngroup: files ldap\n", false, false},
        {"winbind", "passwd: files winbind\ngroup: files winbind\n", false, false},
        {"nis", "passwd: nis files\ngroup: files\n", false, false},
        {"an unknown source (extrausers)", "passwd: files extrausers\ngroup: files\n", false, false},
        {"mymachines", "passwd: files mymachines systemd\ngroup: files\n", false, false},
        {"db", "passwd: db files\ngroup: files\n", false, false},
        {"compat, no + entry", "passwd: compat\ngroup: compat\n", false, true},
        {"compat with a + entry", "passwd: compat\ngroup: compat\n", true, false},
        {"files with a + entry, which files takes as a name", "passwd: files\ngroup: files\n", true, true},
        {"actions with spaces between sources",
         "passwd: files [NOTFOUND=return] systemd\ngroup: files [ SUCCESS=merge  !UNAVAIL = return ] systemd\n",
         false, true},
        {"an action joined to both its sources", "passwd: files[NOTFOUND=return]sss\ngroup: files\n", false, false},
        {"an action before sss", "passwd: files [NOTFOUND=return] sss\ngroup: files\n", false, false},
        {"an action never closed", "passwd: files [NOTFOUND=return\ngroup: files\n", false, false},
        {"sss in a comment", "passwd: files # sss\n# group: sss\ngroup: files\n", false, true},
        {"no colon, tabs, spaces and a carriage return", "passwd\tfiles\r\n  group :: files  \r\n", false, true},
        {"no colon before sss", "passwd files sss\ngroup: files\n", false, false},
        {"a second passwd line naming sss", "passwd: files\ngroup: files\npasswd: files sss\n", false, false},
        {"initgroups naming sss", "passwd: files\ngroup: files\ninitgroups: files sss\n", false, false},
        {"other databases naming a directory", "passwd: files\ngroup: files\nhosts: files ldap\nnetgroup: nis\n",
         false, true},
        {"no line (the default, compat)", "hosts: files dns\n", false, true},
        {"no line, + entries in the files", "hosts: files dns\n", true, false},
        {"no group line, + entries in the files", "passwd: files\n", true, false},
        {"no file at all (the default, compat)", "", false, true},
        {"a name alone on its line is no line", "passwd\ngroup: files\n", false, true},
        {"a name alone on its line, + entries", "passwd\ngroup: files\n", true, false},
        {"a name with no sources names none", "passwd:\ngroup: files\n", true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AccountSourcesListWhole(c.conf, c.plusEntries), c.whole);
    }
    EXPECT_TRUE(HoldsPlusEntry("root:x:0:0::/root:/bin/sh\n+::::::\n"));
    EXPECT_TRUE(HoldsPlusEntry("root:x:0:\n \t+@admins:::"));
    EXPECT_FALSE(HoldsPlusEntry("root:x:0:0::/root:/bin/sh\n-bob::::::\n#+::::::\nbob:+:1:1::/:\n"));
}

// The databases read as getpwent_r and getgrent_r read them, from lines of
// the test's own, with an error put in where a case asks.
class EntryReaders
{
public:
    EntryReaders(const std::string& passwd, const std::string& group)
        : m_passwdText(passwd), m_groupText(group),
          m_passwd(::fmemopen(m_passwdText.data(), m_passwdText.size(), "r"), std::fclose),
          m_group(::fmemopen(m_groupText.data(), m_groupText.size(), "r"), std::fclose)
    {
    }

    bool Ok() const { return m_passwd && m_group; }

    // After `entries` users, each further read fails with `error`.
    void FailUsersAfter(int entries, int error)
    {
        m_failUsersAfter = entries;
        m_error = error;
    }
    void FailGroupsAfter(int entries, int error)
    {
        m_failGroupsAfter = entries;
        m_error = error;
    }

    sAccounts Read()
    {
        int users = 0;
        int groups = 0;
        return ReadAccounts(
            [&](passwd* entry, char* buffer, std::size_t size, passwd** result) {
                if (m_failUsersAfter >= 0 && users >= m_failUsersAfter) {
                    *result = nullptr;
                    return m_error;
                }
                const int error = ::fgetpwent_r(m_passwd.get(), entry, buffer, size, result);
                users += error == 0 ? 1 : 0;
                return error;
            },
            [&](group* entry, char* buffer, std::size_t size, group** result) {
                if (m_failGroupsAfter >= 0 && groups >= m_failGroupsAfter) {
                    *result = nullptr;
                    return m_error;
                }
                const int error = ::fgetgrent_r(m_group.get(), entry, buffer, size, result);
                groups += error == 0 ? 1 : 0;
                return error;
            });
    }

private:
    std::string m_passwdText;
    std::string m_groupText;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_passwd;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_group;
    int m_failUsersAfter = -1;
    int m_failGroupsAfter = -1;
    int m_error = 0;
};

// Debian's own: nobody's nogroup is also _apt's primary group, whose entry
// comes later.
const std::string kPasswd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                            "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
                            "_apt:x:42:65534::/nonexistent:/usr/sbin/nologin\n";
const std::string kGroup = "root:x:0:\ndaemon:x:1:\nnogroup:x:65534:\n";

// A read that breaks off part way is never taken for the end: what was
// read may lack the entry that shows a group shared (_apt's nogroup).
TEST(PrivateGroup, AReadThatBreaksOffIsNeverTakenForTheEnd)
{
    for (const int error : {EIO, EAGAIN, ENOMEM}) {
        SCOPED_TRACE(error);
        EntryReaders users(kPasswd, kGroup);
        ASSERT_TRUE(users.Ok());
        users.FailUsersAfter(3, error);
        const sAccounts accounts = users.Read();
        EXPECT_EQ(accounts.users.size(), 3u);
        EXPECT_FALSE(accounts.whole);
        EXPECT_EQ(PrivateGroupOf(65534, accounts), std::nullopt);
        EXPECT_EQ(PrivateGroupOf(1, accounts), std::nullopt);

        EntryReaders groups(kPasswd, kGroup);
        ASSERT_TRUE(groups.Ok());
        groups.FailGroupsAfter(1, error);
        EXPECT_FALSE(groups.Read().whole);
    }
    // Read to its end, the same lines show daemon's own group and nobody's
    // shared one.
    EntryReaders whole(kPasswd, kGroup);
    ASSERT_TRUE(whole.Ok());
    const sAccounts accounts = whole.Read();
    EXPECT_TRUE(accounts.whole);
    EXPECT_EQ(PrivateGroupOf(1, accounts), "daemon");
    EXPECT_EQ(PrivateGroupOf(65534, accounts), std::nullopt);
}

// A group of many members is one long line (here about 7.7 KB, beyond the
// first buffer): the buffer grows, the group is read whole, and every user
// keeps his name.
TEST(PrivateGroup, ALongGroupLineIsReadWhole)
{
    std::string passwd = kPasswd;
    std::string members;
    for (int i = 0; members.size() < 7700; ++i) {
        const std::string name = "member" + std::to_string(i);
        passwd += name + ":x:" + std::to_string(10000 + i) + ":100::/:/bin/sh\n";
        members += (members.empty() ? "" : ",") + name;
    }
    EntryReaders readers(passwd, kGroup + "users:x:100:" + members + "\n");
    ASSERT_TRUE(readers.Ok());
    const sAccounts accounts = readers.Read();
    EXPECT_TRUE(accounts.whole);
    ASSERT_EQ(accounts.groups.size(), 4u);
    EXPECT_EQ(accounts.groups.back().name, "users");
    EXPECT_EQ(accounts.groups.back().members.size(), accounts.users.size() - 4);
    EXPECT_EQ(accounts.groups.back().members.back(), accounts.users.back().name);
    EXPECT_EQ(LoginNameOf(1, accounts), "daemon");
    EXPECT_EQ(LoginNameOf(10000, accounts), "member0");
    EXPECT_EQ(PrivateGroupOf(1, accounts), "daemon");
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
