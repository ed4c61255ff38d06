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
    // False where a read of either database failed part way: what was read
    // may lack the very entries that would show a group shared, so it
    // proves nothing (no login name, no group held alone).
    bool whole = true;
};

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

// The system's user and group databases, read whole (getpwent_r,
// getgrent_r): only where a text needs them, as a directory service may be
// slow. A read that fails leaves `whole` false.
[[nodiscard]] sAccounts ReadAccounts();
