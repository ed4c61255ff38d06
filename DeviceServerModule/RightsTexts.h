#pragma once
// What the device server says about its raw-frame rights: why a start is
// refused or holds none, and the commands for root that mend it. Commands
// name only the program's own file, at the path it still has, where no user
// but root can change what it names, quoted for a POSIX shell; any other
// start says why no command is given. Paths and names a terminal would act
// on are shown escaped.

#include <string>
#include <string_view>

#include <sys/types.h>

#include "DeviceServerModule/ProgramFile.h"
#include "DeviceServerModule/RawFrameRights.h"
#include "platform/PrivateGroup.h"

// The user a command gives the program file to, as the texts name him.
struct sRightsUser {
    // Where his name comes from. Only a login name that the account
    // databases, read whole, show naming him alone goes with a group of his
    // own; a name a look-up finds (a directory's user, say) is shown to tell
    // who he is, and decides nothing.
    enum class eName {
        Number,     // none names him: `name` is his uid
        LookedUp,
        Login,
    };
    std::string name;
    eName from = eName::Number;
    std::string privateGroup;   // the group that holds him alone; empty where none is shown to
    uid_t uid = 0;              // names the group made for him where his name cannot (MadeGroupName)
};

// User `uid` as the texts name him: his login name and private group from
// the user and group databases read whole, else the name a look-up finds.
[[nodiscard]] sRightsUser RightsUserOf(uid_t uid, const sAccounts& accounts);

// The names a text gives: the program file, the user who runs it, and the
// running file's owner and group.
struct sRightsNames {
    sProgramFile program;
    sRightsUser user;
    std::string owner;
    std::string group;
};

// The real and effective user and group of this process.
struct sSetIdFacts {
    uid_t user = 0;
    uid_t effectiveUser = 0;
    gid_t group = 0;
    gid_t effectiveGroup = 0;
};

// `word` as one word for a POSIX shell: in single quotes, each quote in it
// closed, escaped and opened again.
[[nodiscard]] std::string QuoteForShell(std::string_view word);

// The commands, as root, that make the program file root's, open to `user`'s
// private group alone (0750), with its rights, handed over in a folder only
// root can reach so that no user can touch it before it holds them; or give
// it to another group. Where no group is shown to be his own, the steps by
// which root makes one and gives the file to it: for a login name, one line
// to paste, with a system group named after him (MadeGroupName); for a name
// found by look-up alone or none, with no command to paste.
// Where its path may not be named, or a user other than root can change
// it, why no command is given, and what to do instead.
[[nodiscard]] std::string RootMend(const sProgramFile& program, const sRightsUser& user);

// "Halvex lacks the raw-frame rights; " and the mend for `user`; where the
// program file lies on a mount made nosuid, where the kernel ignores file
// capabilities, that instead (its mount point, and to keep the build
// elsewhere), with no command: rights given there would serve no one.
[[nodiscard]] std::string LacksRightsReason(const sProgramFile& program, const sRightsUser& user);

// The warning of a start served by a file that carries the rights and is
// the user `owner`'s: its owner can change what it holds, through a shared
// mapping, and keep them; and the mend that makes it root's. It begins with
// CDeviceServerLog::kWarningLine, which clients never take for a reason.
[[nodiscard]] std::string OwnedFileWarning(const sProgramFile& program, const sRightsUser& owner);

// The line of a start refused for its raw-frame rights (any verdict but
// Served, which gives nothing): why, and the mend; for a copy that serves
// another user or a group, that giving it to this user's group takes it
// from them, and how both can have one. It begins with
// CDeviceServerLog::kRefusedLine, where clients find it in the log.
[[nodiscard]] std::string RightsRefusal(eRawFrameRightsVerdict verdict, const sRightsNames& names);

// The line of a start whose effective user or group is not the real one:
// the file's own setuid or setgid bits, with every step that leaves a file
// the user is served by; or a caller that changed them, and how to start
// the program instead.
[[nodiscard]] std::string SetIdRefusal(const sSetIdFacts& ids, const sRightsNames& names);
