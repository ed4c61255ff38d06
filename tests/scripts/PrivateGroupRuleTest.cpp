// A user's private group is judged twice, by the device server
// (PrivateGroupOf) and by the scripts (private_groups in scripts/path-judge):
// over the same account databases and the same nsswitch.conf, both name the
// same group or none. The scripts see them through a stand-in getent, the
// server as ReadAccounts would read them: the entries listed whole, whether
// the listing failed, and whether the sources nsswitch.conf names list
// whole.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/StandInGetent.h"
#include "fixtures/TempFolder.h"
#include "platform/PrivateGroup.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

const std::string kPathJudge = std::string(HALVEX_SOURCE_DIR) + "/scripts/path-judge";

std::vector<std::vector<std::string>> Entries(const std::string& text)
{
    std::vector<std::vector<std::string>> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ':');) {
            fields.push_back(field);
        }
        if (line.ends_with(':')) {
            fields.emplace_back();
        }
        entries.push_back(fields);
    }
    return entries;
}

// The databases as ReadAccounts reads them beside `nsswitch` (nothing: no
// such file): the entries listed (compat's "+" entries are none), whole
// only where both listings ended well, and whether every source named
// lists whole.
sAccounts Listed(const sAccountFiles& files, const char* nsswitch)
{
    sAccounts accounts;
    for (const auto& fields : Entries(files.passwd)) {
        if (fields[0].starts_with('+')) {
            continue;
        }
        accounts.users.push_back({fields[0], uid_t(std::stoul(fields[2])), gid_t(std::stoul(fields[3]))});
    }
    for (const auto& fields : Entries(files.group)) {
        if (fields[0].starts_with('+')) {
            continue;
        }
        sAccountGroup group{fields[0], gid_t(std::stoul(fields[2])), {}};
        std::istringstream members(fields[3]);
        for (std::string member; std::getline(members, member, ',');) {
            group.members.push_back(member);
        }
        accounts.groups.push_back(group);
    }
    accounts.whole = files.passwdListing == eListing::Whole && files.groupListing == eListing::Whole;
    accounts.sourcesListWhole = AccountSourcesListWhole(nsswitch != nullptr ? nsswitch : "",
                                                        HoldsPlusEntry(files.passwd) || HoldsPlusEntry(files.group));
    return accounts;
}

// What private_groups says: 0 judged, 1 a database not read whole, 2 the
// user not among those listed, 3 a source that may not list whole named.
enum eJudged { kJudged = 0, kNotRead = 1, kNotListed = 2, kDirectoryNamed = 3 };

const std::string kRoot = "root:x:0:0::/root:/bin/sh\n";
const std::string kDirectoryUsers = "ad1:x:70001:70000::/:/bin/sh\nad2:x:70002:70000::/:/bin/sh\n";
const std::string kDirectoryGroups = "domainusers:x:70000:\n";

const char* const kFilesSystemd = "passwd: files systemd\ngroup: files systemd\n";
// alice and her own group, without and with compat's "+" entry.
const sAccountFiles kHerOwn{kRoot + "alice:x:4242:4242::/:/bin/sh\n", "root:x:0:\nalice:x:4242:\n", "", ""};
const sAccountFiles kHerOwnPlus{kRoot + "alice:x:4242:4242::/:/bin/sh\n+::::::\n", "root:x:0:\nalice:x:4242:\n",
                                "", ""};
// The same with compat's "+" entry in the group file alone.
const sAccountFiles kHerOwnGroupPlus{kRoot + "alice:x:4242:4242::/:/bin/sh\n", "root:x:0:\nalice:x:4242:\n+:::\n"};

TEST(PrivateGroupRule, TheServerAndTheScriptsNameTheSameGroup)
{
    const struct {
        const char* what;
        const char* user;
        sAccountFiles files;
        std::optional<std::string> group;
        eJudged judged;
        const char* nsswitch = kFilesSystemd;   // nullptr: there is none
    } kCases[] = {
        {"her primary group, no member listed", "alice",
         kHerOwn, "alice", kJudged},
        {"her primary group shared, a listed group of her own", "alice",
         {kRoot + "alice:x:4242:4300::/:/bin/sh\nbob:x:4243:4300::/:/bin/sh\n",
          "root:x:0:\nstaff:x:4300:\nlab:x:4301:alice,bob\nalice-own:x:4302:alice\n"},
         "alice-own", kJudged},
        {"her primary group listing her, a group of her own after it", "alice",
         {kRoot + "alice:x:4242:4242::/:/bin/sh\n", "root:x:0:\nlab:x:4301:alice\nalice:x:4242:alice\n"}, "alice",
         kJudged},
        {"a group that lists her and another", "alice",
         {kRoot + "alice:x:4242:4300::/:/bin/sh\nbob:x:4243:4300::/:/bin/sh\n",
          "root:x:0:\nstaff:x:4300:\nlab:x:4301:alice,bob\n"},
         std::nullopt, kJudged},
        {"her own group, another name of its gid listing another", "alice",
         {kRoot + "alice:x:4242:4300::/:/bin/sh\nbob:x:4243:4300::/:/bin/sh\n",
          "root:x:0:\nstaff:x:4300:\nalice-own:x:4302:alice\nalias:x:4302:bob\n"},
         std::nullopt, kJudged},
        {"a group listing her alone that is another user's primary group", "alice",
         {kRoot + "alice:x:4242:4300::/:/bin/sh\nbob:x:4243:4300::/:/bin/sh\ncarol:x:4244:4302::/:/bin/sh\n",
          "root:x:0:\nstaff:x:4300:\nlab:x:4302:alice\n"},
         std::nullopt, kJudged},
        {"another login of her uid under another name shares her group", "alice",
         {kRoot + "alice:x:4242:4242::/:/bin/sh\nalias:x:4242:4242::/:/bin/sh\n", "root:x:0:\nalice:x:4242:\n"},
         std::nullopt, kJudged},
        {"her uid's first entry under another name", "alice",
         {kRoot + "alias:x:4242:4242::/:/bin/sh\nalice:x:4242:4242::/:/bin/sh\n", "root:x:0:\nalice:x:4242:\n"},
         std::nullopt, kNotListed},
        {"a user named by digits, another user's uid", "4243",
         {kRoot + "bob:x:4243:4300::/:/bin/sh\n4243:x:4250:4250::/:/bin/sh\n",
          "root:x:0:\nstaff:x:4300:\nn4250:x:4250:\n"},
         "n4250", kJudged},
        {"a directory user whose shared primary group is not listed", "ad1",
         {kRoot, "root:x:0:\n", kDirectoryUsers, kDirectoryGroups}, std::nullopt, kNotListed},
        {"a user listed locally, his primary group found by look-up alone", "ad1",
         {kRoot + "ad1:x:70001:70000::/:/bin/sh\n", "root:x:0:\n", "ad2:x:70002:70000::/:/bin/sh\n",
          kDirectoryGroups},
         std::nullopt, kJudged},
        {"a local user with a private group beside a directory", "alice",
         {kRoot + "alice:x:4242:4242::/:/bin/sh\n", "root:x:0:\nalice:x:4242:\n", kDirectoryUsers, kDirectoryGroups},
         "alice", kJudged},
        {"the group database's listing fails", "alice",
         {kRoot + "alice:x:4242:4242::/:/bin/sh\n", "root:x:0:\nalice:x:4242:\n", "", "", eListing::Whole,
          eListing::Fails},
         std::nullopt, kNotRead},
        {"the user database's listing prints, then fails", "alice",
         {kRoot + "alice:x:4242:4242::/:/bin/sh\n", "root:x:0:\nalice:x:4242:\n", "", "",
          eListing::PrintsThenFails},
         std::nullopt, kNotRead},
        {"her own group, a directory service named after the files", "alice", kHerOwn, std::nullopt,
         kDirectoryNamed, "passwd: files sss\ngroup: files sss\n"},
        {"her own group, files and systemd with actions between", "alice", kHerOwn, "alice", kJudged,
         "passwd: files [NOTFOUND=return] systemd\ngroup:files[ SUCCESS=merge ]systemd # sss\n"},
        {"her own group, an action before sss", "alice", kHerOwn, std::nullopt, kDirectoryNamed,
         "passwd: files [NOTFOUND=return] sss\ngroup: files\n"},
        {"her own group, compat and no + entry", "alice", kHerOwn, "alice", kJudged,
         "passwd: compat\ngroup: compat\n"},
        {"her own group, compat with a + entry", "alice", kHerOwnPlus, std::nullopt, kDirectoryNamed,
         "passwd: compat\ngroup: compat\n"},
        {"her own group, compat with a + entry in the group file alone", "alice", kHerOwnGroupPlus, std::nullopt,
         kDirectoryNamed, "passwd: compat\ngroup: compat\n"},
        {"her own group, no passwd line (compat), no + entry", "alice", kHerOwn, "alice", kJudged,
         "group: files\nhosts: files ldap\n"},
        {"her own group, no passwd line (compat) with a + entry", "alice", kHerOwnPlus, std::nullopt,
         kDirectoryNamed, "group: files\n"},
        {"her own group, no nsswitch.conf (compat)", "alice", kHerOwn, "alice", kJudged, nullptr},
        {"her own group, a second group line naming ldap", "alice", kHerOwn, std::nullopt, kDirectoryNamed,
         "passwd: files\ngroup: files\ngroup: files ldap\n"},
        {"her own group, initgroups naming sss beside files alone", "alice", kHerOwn, std::nullopt, kDirectoryNamed,
         "passwd: files\ngroup: files\ninitgroups: files sss\n"},
        {"her own group, an action's bracket left open", "alice", kHerOwn, std::nullopt, kDirectoryNamed,
         "passwd: files [NOTFOUND=return\ngroup: files\n"},
    };
    // The first group private_groups gives, by the name the scripts use,
    // over the case's files (an empty gshadow, where root reads it).
    const std::string script = ". \"$1\"\n"
                               "nsswitch_conf=$3 passwd_file=$4/passwd group_file=$4/group gshadow_file=$4/gshadow\n"
                               "own=$(private_groups \"$2\")\n"
                               "judged=$?\n"
                               "set -- $own\n"
                               "[ $# -eq 0 ] || judge_group_name \"$1\"\n"
                               "exit $judged\n";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("private-group-rule");
        ASSERT_TRUE(folder.Ok());
        const StandInGetent getent(folder.Path(), c.files);
        ASSERT_TRUE(getent.Ok());
        const std::string nsswitch = folder.Path() + "/nsswitch.conf";
        if (c.nsswitch != nullptr) {
            ASSERT_TRUE((std::ofstream(nsswitch) << c.nsswitch).good());
        }
        ASSERT_TRUE(std::ofstream(folder.Path() + "/gshadow").good());
        const sRunResult run =
            RunProgram({"/bin/bash", "-c", script, "bash", kPathJudge, c.user, nsswitch, folder.Path()}, 60s,
                       {"PATH=" + getent.Path()});
        ASSERT_EQ(run.status, eRunStatus::Exited) << run.output;
        EXPECT_EQ(run.exitCode, c.judged) << run.output;
        EXPECT_EQ(run.output, c.group ? *c.group + "\n" : "");

        const sAccounts accounts = Listed(c.files, c.nsswitch);
        const std::optional<uid_t> uid = [&]() -> std::optional<uid_t> {
            for (const auto& fields : Entries(c.files.passwd + c.files.directoryPasswd)) {
                if (fields[0] == c.user) {
                    return uid_t(std::stoul(fields[2]));
                }
            }
            return std::nullopt;
        }();
        ASSERT_TRUE(uid.has_value());
        EXPECT_EQ(PrivateGroupOf(*uid, accounts), c.group);
    }
}

// accounts_list_whole reads the local files itself, for compat's "+"
// entries: where one cannot be read it cannot tell, so nothing lists whole,
// whatever nsswitch.conf names (as the server, which needs both files to
// judge this machine). Root reads any file, so the unreadable one is
// missing or a folder.
TEST(PrivateGroupRule, TheScriptsCountNothingWholeWhereAnAccountFileCannotBeRead)
{
    const struct {
        const char* what;
        const char* missing;   // the file left out
        const char* folder;    // the file made a folder
        int listsWhole;        // accounts_list_whole's exit code
    } kCases[] = {
        {"both files read", nullptr, nullptr, 0},
        {"the passwd file missing", "passwd", nullptr, 1},
        {"the group file a folder", nullptr, "group", 1},
    };
    const std::string script = ". \"$1\"\n"
                               "nsswitch_conf=$2/nsswitch.conf passwd_file=$2/passwd group_file=$2/group\n"
                               "accounts_list_whole\n";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("account-files-read");
        ASSERT_TRUE(folder.Ok());
        ASSERT_TRUE((std::ofstream(folder.Path() + "/nsswitch.conf") << kFilesSystemd).good());
        for (const auto& [name, text] : {std::pair{"passwd", kHerOwn.passwd}, std::pair{"group", kHerOwn.group}}) {
            const std::string path = folder.Path() + "/" + name;
            if (c.folder != nullptr && std::string(c.folder) == name) {
                ASSERT_TRUE(std::filesystem::create_directory(path));
            } else if (c.missing == nullptr || std::string(c.missing) != name) {
                ASSERT_TRUE((std::ofstream(path) << text).good());
            }
        }
        const sRunResult run = RunProgram({"/bin/bash", "-c", script, "bash", kPathJudge, folder.Path()}, 60s);
        ASSERT_EQ(run.status, eRunStatus::Exited) << run.output;
        EXPECT_EQ(run.exitCode, c.listsWhole) << run.output;
    }
}

// The group made for a user with none of his own is named alike by the
// device server's texts (MadeGroupName) and the scripts' line
// (made_group_name): after him where groupadd takes that name as it stands,
// else after his uid.
TEST(PrivateGroupRule, TheServerAndTheScriptsNameTheGroupMadeForAUserAlike)
{
    const struct {
        const char* login;
        uid_t uid;
        const char* made;
    } kCases[] = {
        {"alice", 4242, "halvex-alice"},
        {"_svc-2", 4243, "halvex-_svc-2"},
        {"4243", 4250, "halvex-4243"},
        {"abcdefghijklmnopqrstuvwxy", 4244, "halvex-abcdefghijklmnopqrstuvwxy"},   // 32 in all
        {"abcdefghijklmnopqrstuvwxyz", 4245, "halvex-u4245"},                      // 33
        {"Alice", 4246, "halvex-u4246"},
        {"bob.smith", 4247, "halvex-u4247"},
        {"dir1@example.org", 71001, "halvex-u71001"},
        {"EXAMPLE\\dir1", 71002, "halvex-u71002"},
        {"a b", 4248, "halvex-u4248"},
        {"j\xc3\xb6rg", 4249, "halvex-u4249"},
        {"bob$", 4251, "halvex-u4251"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.login);
        EXPECT_EQ(MadeGroupName(c.login, c.uid), c.made);
        for (const char* locale : {"C", "C.UTF-8"}) {
            const sRunResult run =
                RunProgram({"/bin/bash", "-c", ". \"$1\" && made_group_name \"$2\" \"$3\"", "bash", kPathJudge,
                            c.login, std::to_string(c.uid)},
                           60s, {std::string("LC_ALL=") + locale});
            EXPECT_TRUE(run.Succeeded()) << run.output;
            EXPECT_EQ(run.output, std::string(c.made) + "\n") << locale;
        }
    }
}

} // namespace
