#pragma once
// The device server's log, "Halvex.log" in the runtime folder: what the
// server reports, one timed line each, kept across its runs within a bound
// (the runtime folder is often a small memory-backed file system); and what
// a client reads back: why the run of the server it talks to could open no
// network interface, and the reason line in what a start of it wrote on its
// standard error.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class CDeviceServerLog
{
public:
    static constexpr const char* kFileName = "Halvex.log";
    // Beyond this the server in charge keeps the log as "Halvex.log.old"
    // (in place of the older copy) and starts a new one.
    static constexpr std::size_t kMaxBytes = 1024 * 1024;
    // How much of the log's end a client reads for the latest run.
    static constexpr std::size_t kTailBytes = 64 * 1024;

    // The line that opens each run of a server in charge, and the one that
    // says it could open no network interface (the reason follows it).
    static constexpr std::string_view kStartedLine = "Halvex: started";
    static constexpr std::string_view kNoInterfaceLine = "Halvex: no network interface could be opened: ";
    // A start that refused to serve says so in one line, a run of its own
    // whose reason is the whole line (why, and the command that mends it).
    static constexpr std::string_view kRefusedLine = "Halvex refuses to serve: ";
    // A server that cannot make its pipe says so in one line after its start
    // line; it is the reason of its run, whole, as a refusal is.
    static constexpr std::string_view kCannotServeLine = "Halvex cannot serve: ";
    // A start refused for its setuid or setgid bits, or one whose runtime
    // folder cannot hold the instance lock: lines of a start that ends
    // before its log is open, so only its standard error has them.
    static constexpr std::string_view kSetIdLine = "Halvex: Halvex must not run ";
    static constexpr std::string_view kRuntimeFolderLine = "Halvex: the runtime folder ";
    // A start that serves and warns (its program file is a user's, who can
    // change it and keep its rights): never a start's reason.
    static constexpr std::string_view kWarningLine = "Halvex: warning: ";

    CDeviceServerLog() = default;
    ~CDeviceServerLog();
    CDeviceServerLog(const CDeviceServerLog&) = delete;
    CDeviceServerLog& operator=(const CDeviceServerLog&) = delete;

    // The log's path in this user's runtime folder; empty when there is none.
    static std::string Path();

    // Opens `path` for appending when it is the user's own regular file with
    // one link; anything else there but a folder (another user's file, a
    // hard link, a FIFO, a symlink) is replaced by a new file (0600), never
    // written into. False when it cannot be opened; writes then go nowhere.
    bool Open(const std::string& path);
    // When the open log is beyond kMaxBytes: renames it to "<path>.old" and
    // opens a new one; from then on the same follows every write that ends a
    // line beyond kMaxBytes, so the log and its copy stay within about twice
    // the bound however long the server runs. The new log is made first, a
    // new file at "<path>.new" whatever was there, before anything is
    // renamed: where it cannot be (no descriptor left) the older copy stays
    // and the open log keeps its name, to be started anew at a later line.
    // Only the server in charge calls it: one giving way never renames the
    // log under it.
    void StartAnewWhenLarge();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }

    // Appends `text` with the local time in front of each line it starts
    // ("21:20:46.092 "); `atLineStart` tells whether the last write ended a
    // line, and is updated. One write per call, so lines of writers that
    // serialise their calls never mix.
    void Write(std::string_view text, bool& atLineStart);

    // The reason of the latest run in a log's text (after its last
    // kStartedLine or kRefusedLine) when that run could open no interface,
    // refused to serve or could not serve; nothing otherwise. A refusal or
    // a kCannotServeLine is the reason over a missing interface.
    static std::optional<std::string> NoInterfaceReason(std::string_view logText);
    // The same read from the end of the log file at `path` (nothing for an
    // empty path, as Path() gives without a runtime folder, nor for a file
    // that is not the reader's own regular file with one link).
    static std::optional<std::string> ReadNoInterfaceReason(const std::string& path);

    // Why the run of the server with process id `pid` could open no network
    // interface: the reason on the first kNoInterfaceLine after the last
    // "Halvex: started (pid <pid>)" line, before another server's start
    // line; nothing when that run opened one or is not in the text. Lines
    // of other starts (a refusal among them) are never its reason.
    static std::optional<std::string> NoInterfaceReasonOfRun(std::string_view logText, long pid);
    // The same read from the log file at `path`, as ReadNoInterfaceReason
    // trusts it, and from its older copy when the run began there.
    static std::optional<std::string> ReadNoInterfaceReasonOfRun(const std::string& path, long pid);

    // The reason in what one start of the server wrote on its standard error
    // (lines without times): its last refusal, "cannot serve", setuid or
    // setgid, or runtime-folder line; once it `endedWithFailure`, else its
    // last "Halvex: " line that is no start, note, warning or interface line.
    // Nothing for a start that said none of these.
    static std::optional<std::string> StartReason(std::string_view standardError, bool endedWithFailure);

private:
    void StartAnewWhenBeyondBound();

    std::string m_path;
    int m_fd = -1;
    bool m_inCharge = false;   // set by StartAnewWhenLarge
};
