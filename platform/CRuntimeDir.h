#pragma once
// The private runtime folder that holds the pipe sockets and the named-mutex
// lock files: $XDG_RUNTIME_DIR/halvex, else /tmp/halvex-<uid>, mode 0700.

#include <optional>
#include <string>

class CRuntimeDir
{
public:
    // The folder, created 0700 on first use. Empty when it cannot be made
    // safe: not a directory (a symlink counts as not), or not owned by us.
    static std::optional<std::string> Get();

    // Uses `dir` in place of the default from now on (tests give each run its
    // own folder). The same creation and checks apply.
    static void SetOverride(const std::string& dir);

    // Creates `dir` 0700 when missing, then checks it is a real directory
    // owned by the effective user and tightens it to 0700. True when usable;
    // else `why` (when given) says why, in words with what mends it ("it
    // belongs to another user (uid 1001); ...").
    static bool Prepare(const std::string& dir, std::string* why = nullptr);

    // The default folder for this user, before any check.
    static std::string DefaultPath();

    // The folder Get() uses or would use (the override, else the default),
    // before any check.
    static std::string Chosen();

    // Why the last Get() found no usable folder, as Prepare says it; empty
    // once one is in use, or before any Get().
    static std::string Problem();
};
