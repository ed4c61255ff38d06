#pragma once
// The main program's log: one UTF-8 file with CR LF line ends, truncated at
// each start; a line is written when its level is at most the configured one.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/LocalTime.h"

class CWinLog
{
public:
    using Clock = std::function<sLocalTime()>;

    // The process-wide log, built on first use.
    static CWinLog& GetInstance();

    // `clock` gives the local time of each line (the system's by default).
    explicit CWinLog(Clock clock = {});
    ~CWinLog();
    CWinLog(const CWinLog&) = delete;
    CWinLog& operator=(const CWinLog&) = delete;

    // Creates or truncates the log (0600, never through a symlink, only a
    // regular file) and takes the level from key "LEVEL" of section "LOG" of
    // the options file (0 when the file, section or key is missing). False
    // when the log could not be opened; nothing is written then.
    bool Open(const std::string& logPath, const std::string& optionsPath);
    // Nothing is written after it.
    void Close();

    // One line: time stamp, the level's tag, the text, CR LF. Write errors
    // lose the line and are not reported.
    void Log(int level, std::string_view text);
    void Log(int level, int value);

    [[nodiscard]] bool IsOpen() const { return m_fd.load() >= 0; }
    [[nodiscard]] int Level() const { return m_level.load(); }

    // The line as written, without taking the time (for the tests too).
    static std::string FormatLine(const sLocalTime& time, int level, std::string_view text);
    // The level an options-file value gives: its leading signed decimal
    // number, 0 when it has none.
    static int ParseLevel(const std::string& value);

private:
    Clock m_clock;
    std::mutex m_writeLock;     // one line's write at a time
    std::atomic<int> m_fd{-1};  // written under m_writeLock
    std::atomic<int> m_level{0};
};
