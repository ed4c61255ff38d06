#pragma once
// Raw-frame rights of the device server: kept to the two capabilities that
// opening capture needs, everything else dropped at start, and those two once
// the interfaces are open. The only place that does so.

#include <string>

// Refuses a setuid or setgid start, keeps CAP_NET_RAW and CAP_NET_ADMIN
// where held, drops every other capability. False, with the reason, when
// the program must not go on.
[[nodiscard]] bool RestrictPrivileges(std::string& error);

// Gives up every capability of the calling thread, the two raw-frame rights
// included; threads started afterwards have none either. False, with the
// reason, when it could not.
[[nodiscard]] bool DropRawFrameRights(std::string& error);

// True when the calling thread holds both raw-frame rights (CAP_NET_RAW and
// CAP_NET_ADMIN) in its effective set.
[[nodiscard]] bool HoldsRawFrameRights();

// True when an ordinary user (real uid not 0) holds a raw-frame right
// (CAP_NET_RAW or CAP_NET_ADMIN in the permitted set) from a program file
// that every user may run: the program must then refuse to serve, or any
// local user could capture and send frames through it, and receive another
// user's answers. The file is the one running (its open inode, not a path);
// one executable only by its owner and its group, a group the administrator
// chose, passes; one that cannot be looked at counts as open to all.
[[nodiscard]] bool RawFrameRightsOpenToEveryUser();
