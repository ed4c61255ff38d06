#pragma once
// What the device server in charge says of itself beside the instance lock:
// its process id, its process's start time and whether it serves or is
// ending, in "DeviceServerMutex.holder" in the runtime folder. A server that
// finds the lock held reads it to tell a server in charge, which it gives
// way to, from one that is ending and frees the lock soon, which it waits for.

#include <optional>
#include <string>
#include <string_view>

class CHolderRecord {
public:
    static constexpr const char* kFileName = "DeviceServerMutex.holder";
    // The process flag of a process tearing down, killed or not (PF_EXITING).
    static constexpr unsigned long kExitingFlag = 0x4;

    enum class eState {
        Serving,
        Ending,
    };
    struct sEntry {
        long pid = 0;
        unsigned long long startTime = 0;   // clock ticks after boot, as /proc/<pid>/stat has it
        eState state = eState::Serving;
        bool operator==(const sEntry&) const = default;
    };
    // What /proc/<pid>/stat tells of a process.
    struct sProcess {
        long pid = 0;
        char state = '?';                   // 'Z' a zombie, 'X' dead
        unsigned long flags = 0;
        unsigned long long startTime = 0;
    };

    // The record in the runtime folder `folder`.
    explicit CHolderRecord(const std::string& folder);

    // Records this process, in `state`, in place of whatever is at the name
    // (never written through). Where its start time cannot be read, or the
    // record cannot be written, no record of another process is left.
    bool Write(eState state) const;
    // The process id of the holder the record names, when it is ending: the
    // record's process (same pid, same start time) says so, is a zombie, or
    // is tearing down. Nothing when it serves or when anything is unclear:
    // no record, or one that is not this user's own file or does not parse,
    // or its process is not seen here (gone, another process with its pid,
    // a pid of another namespace).
    [[nodiscard]] std::optional<long> EndingHolder() const;

    // The record's text ("<pid> <start time> serving|ending\n") and its
    // reading; nothing for any other text.
    [[nodiscard]] static std::string Text(const sEntry& entry);
    [[nodiscard]] static std::optional<sEntry> ParseEntry(std::string_view text);
    // The fields of a /proc/<pid>/stat text that tell who a process is and
    // whether it is ending; nothing when the text is not one.
    [[nodiscard]] static std::optional<sProcess> ParseStat(std::string_view text);
    // Whether the record's holder is ending, by the record and by what
    // /proc says of its process (nothing: no such process).
    [[nodiscard]] static bool IsEnding(const sEntry& entry, const std::optional<sProcess>& process);

private:
    std::string m_path;
};
