#pragma once
// The names of local users and groups, for the texts the programs show:
// looked up through the system's user and group databases (which may be a
// directory service, so only where a text needs one).

#include <string>

#include <sys/types.h>

// The login name of user `uid`, or its number where it has none.
[[nodiscard]] std::string UserName(uid_t uid);
// The name of group `gid`, or its number where it has none.
[[nodiscard]] std::string GroupName(gid_t gid);
