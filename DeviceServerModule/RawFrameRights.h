#pragma once
// Who may use the raw-frame rights a start of the device server holds: the
// facts read at start, and the verdict drawn from them alone.

#include <vector>

#include <sys/types.h>

// What the verdict rests on. Every fact is fixed at exec or changes only with
// a step that also takes the rights off the file (a chown or chgrp clears
// file capabilities), so neither the file's mode, nor an ACL, nor the moment
// the facts are read can turn a refusal into a start that serves.
struct sRawFrameRightsFacts {
    uid_t user = 0;              // the real user who runs the program
    std::vector<gid_t> groups;   // the real group, then the supplementary ones
    bool rightsKnown = false;    // the process's capabilities could be read
    bool rightsHeld = false;     // CAP_NET_RAW in the permitted set
    // The raw-frame right held is also ambient: it came from the user's own
    // session (a service manager, a capability-aware login), not from the
    // file; an exec of a file with file capabilities clears the ambient set.
    bool rightsFromSession = false;
    bool fileKnown = false;      // the running file (its inode) could be looked at
    uid_t fileOwner = 0;
    gid_t fileGroup = 0;
    bool fileCarriesRights = false;   // the running file has file capabilities now
};

enum class eRawFrameRightsVerdict {
    Served,
    // The rights came from a file that is neither the user's nor his group's.
    NotTheUsersFile,
    // The rights came from the file, and it carries none now: a chown,
    // chgrp or setcap since the start took them away.
    FileChangedSinceStart,
    // The capabilities or the running file could not be read.
    Unknown,
};

// Root is served; so is a start without the rights, or with rights from the
// user's own session. Rights from the file serve only its owner and the
// members of its group (a group the administrator chose).
[[nodiscard]] eRawFrameRightsVerdict JudgeRawFrameRights(const sRawFrameRightsFacts& facts);
