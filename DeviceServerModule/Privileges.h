#pragma once
// Raw-frame rights of the device server: kept to the one capability that
// opening capture needs (CAP_NET_RAW), everything else dropped at start, and
// that one once the interfaces are open. The only place that does so.

#include <string>

#include "DeviceServerModule/ProgramFile.h"
#include "DeviceServerModule/RawFrameRights.h"

// True when the program runs setuid or setgid (its effective user or group is
// not the real one). Checked first, before anything is made or opened, so
// such a start never acts as another user.
[[nodiscard]] bool StartedSetuidOrSetgid();

// Keeps CAP_NET_RAW where held, drops every other capability (CAP_NET_ADMIN
// too, which a file given the rights by an earlier version carries) and
// clears the ambient set. False, with the reason, when the program must not
// go on. Called once StartedSetuidOrSetgid has refused a setuid or setgid
// start.
[[nodiscard]] bool RestrictPrivileges(std::string& error);

// Gives up every capability of the calling thread, the raw-frame right
// included; threads started afterwards have none either. False, with the
// reason, when it could not.
[[nodiscard]] bool DropRawFrameRights(std::string& error);

// True when the calling thread holds the raw-frame right (CAP_NET_RAW) in
// its effective set.
[[nodiscard]] bool HoldsRawFrameRights();

// The facts JudgeRawFrameRights rests on, read from this process and the
// file it runs (`program`, as ReadProgramFile read it: its inode, not a
// path, which could name another file by now). Read before
// RestrictPrivileges, which clears the ambient set.
[[nodiscard]] sRawFrameRightsFacts ReadRawFrameRightsFacts(const sProgramFile& program);
