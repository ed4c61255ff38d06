#pragma once
// A user's private group: the one group that holds him alone, which a file
// meant for him alone may be given to while root keeps owning it. Judged
// over the user and group databases as a whole, since a group also holds
// every user whose primary group it is.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

struct sAccountUser {
    std::string name;
    uid_t uid = 0;
    gid_t group = 0;   // the primary group
};

struct sAccountGroup {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;   // as the group database lists them
};

struct sAccounts {
    std::vector<sAccountUser> users;
    std::vector<sAccountGroup> groups;
    // False where a read of either database failed part way: what was read
    // may lack the very entries that would show a group shared, so it
    // proves nothing (no login name, no group held alone).
    bool whole = true;
    // False where nsswitch.conf names a source for them that may not list
    // every entry (AccountSourcesListWhole): a directory service may list
    // no one and give a local gid to its own users unseen, so no listing
    // shows who a group holds (no login name, no group held alone).
    bool sourcesListWhole = true;
};

// Whether every source that nsswitch.conf (its text; empty where there is
// none) names for the user and group databases (passwd, group, and
// initgroups, which gives a login its groups) lists them whole: the local
// files, systemd's, and compat where the local files hold no "+" entry
// (`plusEntries`, which would draw on NIS). A database without a line takes
// the C library's default, compat. Read as the C library reads it ("db:
// sources" lines, "#" comments, "[...]" actions after a source), and
// cautiously where the text is odd: every line of a database counts, and a
// bracket left open counts as a source that may not list whole.
[[nodiscard]] bool AccountSourcesListWhole(std::string_view nsswitchConf, bool plusEntries);

// Whether a passwd or group file's text holds a "+" entry, by which compat
// takes entries from NIS (leading blanks skipped, as compat skips them).
[[nodiscard]] bool HoldsPlusEntry(std::string_view accountFile);

// The login name of user `uid` where it names him and no one else: his
// first entry has one, and the first entry of that name is his. Only users
// the databases list count: a directory service's user found by look-up
// alone has none here.
[[nodiscard]] std::optional<std::string> LoginNameOf(uid_t uid, const sAccounts& accounts);

// True where group `gid` holds user `uid` and no one else: he has a login
// name, the gid is among the groups listed, and it is his primary group or
// an entry of it lists him; no entry of that gid, under any of its names,
// lists another member; and it is no other user's primary group (nor that
// of another login of his uid). What such a group may do, he alone may.
[[nodiscard]] bool HoldsUserAlone(gid_t gid, uid_t uid, const sAccounts& accounts);

// The name of the group that holds user `uid` alone (HoldsUserAlone): his
// primary group, or else the first group that lists him; its name names it
// alone. Nothing where he has no name or no such group.
[[nodiscard]] std::optional<std::string> PrivateGroupOf(uid_t uid, const sAccounts& accounts);

// The name of the group made to hold user `uid`, named `login`, alone where
// he has none of his own: halvex-<login> where groupadd takes it as it
// stands (a lower-case letter or _ first, then lower-case letters, digits, _
// and -, at most 32 characters, as Debian's groupadd checks a name), else
// halvex-u<uid>. The same rule as made_group_name in scripts/path-judge.
[[nodiscard]] std::string MadeGroupName(std::string_view login, uid_t uid);

// The system's user and group databases, read whole (getpwent_r,
// getgrent_r): only where a text needs them. Where nsswitch.conf names a
// source that may not list whole (or it, /etc/passwd or /etc/group cannot
// be read), `sourcesListWhole` is false and nothing is listed. A read that
// fails leaves `whole` false.
[[nodiscard]] sAccounts ReadAccounts();

// One entry of the user or group database, read into the caller's buffer
// as getpwent_r and getgrent_r read it: 0 with the entry, ENOENT (or no
// entry) at the end, ERANGE where the buffer is too small for it, another
// error where the read failed.
using UserEntryReader = std::function<int(passwd*, char*, std::size_t, passwd**)>;
using GroupEntryReader = std::function<int(group*, char*, std::size_t, group**)>;

// The entries the readers give, each read to its end; a read that fails
// (anything but the end, or an entry too large even for a grown buffer)
// leaves `whole` false.
[[nodiscard]] sAccounts ReadAccounts(const UserEntryReader& nextUser, const GroupEntryReader& nextGroup);
