#pragma once
// A user's private group: the one group that holds him alone, which a file
// meant for him alone may be given to while root keeps owning it. Judged
// over the user and group databases as a whole, since a group also holds
// every user whose primary group it is.

#include <optional>
#include <string>
#include <vector>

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
};

// The login name of user `uid` where it names him and no one else: his
// first entry has one, and the first entry of that name is his.
[[nodiscard]] std::optional<std::string> LoginNameOf(uid_t uid, const sAccounts& accounts);

// True where group `gid` holds user `uid` and no one else: he has a login
// name, and it is his primary group or an entry of it lists him; no entry of
// that gid, under any of its names, lists another member; and it is no
// other user's primary group (nor that of another login of his uid). What
// such a group may do, he alone may.
[[nodiscard]] bool HoldsUserAlone(gid_t gid, uid_t uid, const sAccounts& accounts);

// The name of the group that holds user `uid` alone (HoldsUserAlone): his
// primary group, or else the first group that lists him; its name names it
// alone. Nothing where he has no name or no such group.
[[nodiscard]] std::optional<std::string> PrivateGroupOf(uid_t uid, const sAccounts& accounts);

// The system's user and group databases, read whole (getpwent, getgrent):
// only where a text needs them, as a directory service may be slow.
[[nodiscard]] sAccounts ReadAccounts();
