#pragma once
// Files of the programs' own: whole-file reads that are bounded and never
// follow a symlink, saves by temporary file and rename, private new files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

enum class eFileRead
{
    Ok,
    Missing,   // no such file: not an error for the callers
    Refused,   // not a regular file, a symlink, or larger than the bound
    Failed,    // open or read error
};

struct sFileBytes
{
    eFileRead status = eFileRead::Failed;
    std::vector<uint8_t> bytes;
};

// Writes all of `bytes` to `fd`, again after an interrupted or short write.
// False once a write fails or writes nothing.
[[nodiscard]] bool WriteAll(int fd, std::span<const uint8_t> bytes);
[[nodiscard]] bool WriteAll(int fd, std::string_view text);

// The whole regular file at `path`, at most `maxBytes` of it.
sFileBytes ReadWholeFile(const std::string& path, size_t maxBytes);

// Writes `bytes` to a new hidden temporary file (0600) beside `path`,
// flushes it to disk and renames it over `path`, so a crash never leaves
// half a file. False, with `path` untouched and no temporary file left,
// when any step fails (a missing or read-only folder among them).
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

// Creates or truncates `path` for writing, 0600, never through a symlink
// and only as a regular file (a FIFO in its place fails at once). The open
// descriptor, which the caller closes, or -1.
[[nodiscard]] int OpenPrivateFile(const std::string& path);
// The same, closed again: an empty private file.
[[nodiscard]] bool CreateEmptyPrivateFile(const std::string& path);

enum class eNewFile
{
    Created,
    Exists,  // something is at the path already; it is left alone
    Failed,
};
// Writes `bytes` to `path` as a new private file (0600, flushed to disk),
// never replacing or following anything already there. A failed write
// leaves no file.
[[nodiscard]] eNewFile CreateNewPrivateFile(const std::string& path, std::span<const uint8_t> bytes);
// Renames `from` to `to` unless something is at `to` already (Exists, both
// left alone). A rename needs no right to read the file.
[[nodiscard]] eNewFile RenameToNewName(const std::string& from, const std::string& to);

// Whether `st` (from fstat of an open file) is the effective user's own
// regular file with no other name: a file that no other user can have
// planted, nor reach through a hard link of his.
[[nodiscard]] bool IsOwnSoleFile(const struct stat& st);

// Opens `path` for appending (O_APPEND, non-blocking, close-on-exec) only as
// the effective user's own regular file with one link, as IsOwnSoleFile
// says. Anything else at the name (another user's file, a hard link, a
// FIFO, a socket, a symbolic link) is never opened: the name is unlinked,
// which the owner of the folder may do, and a new private file (0600) made
// in its place with O_EXCL, a bounded number of times. `fresh` replaces
// the user's own file as well, so the file opened is always a new, empty
// one. The open descriptor, which the caller closes, or -1 (a folder at
// the name, a folder that cannot be written, no descriptor left).
[[nodiscard]] int OpenOwnFileForAppend(const std::string& path, bool fresh = false);
