#pragma once
// The access-point command log "APConfigCmdLog.log": one record per command
// sent and per reply block received, with every key shown as "****".

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class CAPCommandLog {
public:
    enum class eDirection {
        Sent = 0,
        Received = 1,
    };
    // The record's time text ("%Y:%m:%d-%H:%M:%S").
    using TimeStampFn = std::function<std::string()>;

    // `stamp` defaults to the timer manager's local time stamp.
    explicit CAPCommandLog(TimeStampFn stamp = {});

    // Stores the path; an empty path is ignored. Nothing is logged before a
    // path is set. Always 1.
    int SetPath(const std::string& path);
    [[nodiscard]] std::string Path() const;

    // Appends one record; a file that cannot be opened (or is a link) is
    // skipped. The file is created 0600 and opened for each record.
    void LogAPTraffic(uint32_t apIp, uint16_t port, std::string_view text, eDirection direction);

    // The record text as written: the time, the address, the port and the
    // text with its secrets masked.
    std::string FormatRecord(uint32_t apIp, uint16_t port, std::string_view text, eDirection direction) const;

    // `text` with the value of every key parameter (KeyPassphrase,
    // PreSharedKey, WEPKey) replaced by "****", in set lines and in replies.
    static std::string MaskSecrets(std::string_view text);
    // Dotted decimal of a host-order address.
    static std::string IPToString(uint32_t address);

private:
    TimeStampFn m_stamp;
    mutable std::mutex m_lock;
    std::string m_path; // guarded by m_lock; records are written under it, in order
};
