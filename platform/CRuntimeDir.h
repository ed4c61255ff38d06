#pragma once
// The private runtime folder that holds the pipe sockets, the named-mutex
// lock files and the device server's log: $XDG_RUNTIME_DIR/halvex when
// XDG_RUNTIME_DIR is the user's own folder closed to others, else
// /tmp/halvex-<uid>; mode 0700.

#include <optional>
#include <string>

class CRuntimeDir
{
public:
    // The folder, created 0700 on first use. Empty when it cannot be made
    // safe: not a directory (a symlink counts as not), or not owned by us.
    static std::optional<std::string> Get();

    // Uses `dir` in place of the default from now on (tests give each run its
    // own folder). The same creation and checks apply; XDG_RUNTIME_DIR is
    // not looked at.
    static void SetOverride(const std::string& dir);

    // Creates `dir` 0700 when missing, then checks it is a real directory
    // owned by the effective user and tightens it to 0700. True when usable;
    // else `why` (when given) says why, in words with what mends it ("it
    // belongs to another user (uid 1001); ...").
    static bool Prepare(const std::string& dir, std::string* why = nullptr);

    // The default folder for this user, before any check of the folder
    // itself: "$XDG_RUNTIME_DIR/halvex" when XDG_RUNTIME_DIR is an absolute
    // path to a folder of the effective user's own, closed to group and
    // others; else "/tmp/halvex-<uid>", and, when XDG_RUNTIME_DIR is set,
    // one line on standard error saying why it is not used ("<program>:
    // XDG_RUNTIME_DIR (<dir>) is not used: <why>; the runtime folder is
    // <fallback>"), said once however often the folder is chosen.
    static std::string DefaultPath();

    // A program whose standard error goes into a log in the runtime folder
    // holds that line until the log is open (HoldNote, before the folder is
    // first chosen), then says it (SayHeldNote), so the log has it too.
    static void HoldNote();
    static void SayHeldNote();

    // The folder Get() uses or would use (the override, else the default),
    // before any check.
    static std::string Chosen();

    // Why the last Get() found no usable folder, as Prepare says it; empty
    // once one is in use, or before any Get().
    static std::string Problem();
};
