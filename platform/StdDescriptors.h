#pragma once
// Start-up helper: keeps descriptors 0-2 open, because handle and socket
// value 0 means "none" throughout the system.

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so no
// pipe, socket or lock file can ever get one of them. Call first in main().
// False when one could not be opened.
bool KeepStandardDescriptorsOpen();

// `fd` itself when it is above 2 (or -1); else a close-on-exec copy above
// 2, `fd` closed: a descriptor the program opened while one of 0-2 was
// closed must not stay there, where a later stdio write or a child's
// standard stream would land on it. -1 when no copy can be made.
int MoveAboveStandardDescriptors(int fd);
