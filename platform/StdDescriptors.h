#pragma once
// Start-up helper: keeps descriptors 0-2 open, because handle and socket
// value 0 means "none" throughout the system.

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so no
// pipe, socket or lock file can ever get one of them. Call first in main().
// False when one could not be opened.
bool KeepStandardDescriptorsOpen();
