#pragma once
// The file this program runs, as a command for root may name it: only the
// program's own file, at the path it still has, where no user but root can
// change what that path names. A start through another program that loaded
// it (the dynamic loader run by hand), a file removed or replaced since the
// start, or a start in a user namespace of its own has no path a command
// may name.

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

// The judge of who else can change a path, shared with the clients.
#include "platform/PathChanger.h"

struct sProgramFile {
    enum class eStanding {
        Own,              // `path` names the running file now
        StartedThrough,   // the kernel started `path`, which loaded this program
        Removed,          // the running file was removed since the start; `path` was its name
        Replaced,         // `path` names another file than the running one now
        InUserNamespace,  // it runs in a user namespace of its own, whose paths root outside may not share
        Unnamed,          // no path could be read, or it holds a character a terminal may act on
    };
    eStanding standing = eStanding::Unnamed;
    std::string path;
    // Own: who besides root can change what `path` names (the file first,
    // then its folder and each one above).
    sPathChanger changer;
    // The running file (the started one: the loader where it loaded this program).
    bool known = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    // The running file lies on a mount made nosuid, where the kernel ignores
    // file capabilities: no rights given to it can serve. `nosuidMount` is
    // its mount point (empty where it cannot be found); `nosuidHome` the
    // running user's home folder where it lies on a mount made nosuid too,
    // so that it is no place for the build (empty where it does not, or
    // cannot be looked at).
    bool onNosuidMount = false;
    std::string nosuidMount;
    std::string nosuidHome;
};

// Reads the running file of this process and where its path stands now.
[[nodiscard]] sProgramFile ReadProgramFile();

// Where `path` stands taken as the running file (the file it names now, as
// if started from it), in a process whose /proc/self/uid_map reads `uidMap`.
[[nodiscard]] sProgramFile ProgramFileAt(const std::string& path, std::string_view uidMap);

// True for the uid_map of the initial user namespace: the one line
// "0 0 4294967295", every user the same inside as outside.
[[nodiscard]] bool IsInitialUserNamespace(std::string_view uidMap);
