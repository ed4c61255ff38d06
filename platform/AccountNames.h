#pragma once
// The names of local users and groups, for the texts the programs show:
// looked up through the system's user and group databases (which may be a
// directory service, so only where a text needs one).

#include <optional>
#include <string>

#include <sys/types.h>

// The login name of user `uid`, or its number where it has none.
[[nodiscard]] std::string UserName(uid_t uid);
// The name of group `gid`, or its number where it has none.
[[nodiscard]] std::string GroupName(gid_t gid);

// The name a look-up finds for user `uid` (a directory's user too, whom no
// listing shows), where a look-up of that name finds him again; nothing
// where none is found, or where the name finds another user first: said or
// typed, it would name that one.
[[nodiscard]] std::optional<std::string> LookedUpUserName(uid_t uid);

// The home folder a look-up of user `uid` names; nothing where none is found.
[[nodiscard]] std::optional<std::string> HomeFolderOf(uid_t uid);
