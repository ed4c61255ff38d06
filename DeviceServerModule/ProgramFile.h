#pragma once
// The file this program runs, as a command for root may name it: only the
// program's own file, at the path it still has. A start through another
// program that loaded it (the dynamic loader run by hand), or a file
// removed or replaced since the start, has no path a command may name.

#include <string>

#include <sys/types.h>

struct sProgramFile {
    enum class eStanding {
        Own,              // `path` names the running file now
        StartedThrough,   // the kernel started `path`, which loaded this program
        Removed,          // the running file was removed since the start; `path` was its name
        Replaced,         // `path` names another file than the running one now
        Unnamed,          // no path could be read, or it holds a control character
    };
    eStanding standing = eStanding::Unnamed;
    std::string path;
    // Own: the nearest folder on `path` that a user other than root can
    // write (and so put another program at that path); empty when none.
    std::string othersCanWrite;
    // The running file (the started one: the loader where it loaded this program).
    bool known = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// Reads the running file of this process and where its path stands now.
[[nodiscard]] sProgramFile ReadProgramFile();

// The nearest folder holding `file` (its own folder, then each one above)
// that a user other than root can write: one not root's, one its group
// may write where that group is not root's (or an ACL may let others), or
// one all may write, unless its sticky bit keeps entries to their owners
// and the entry below is root's. Empty when only root can.
[[nodiscard]] std::string FolderOthersCanWrite(const std::string& file);
