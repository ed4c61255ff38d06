#include "devicelogic/logic/accesspoint/CAPCommandLog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/CTimerManager.h"
#include "platform/FileIO.h"

namespace {

constexpr std::array<std::string_view, 3> kSecretNames = {"KeyPassphrase", "PreSharedKey", "WEPKey"};
constexpr std::string_view kMask = "****";

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail)
{
    if (text.size() < tail.size()) {
        return false;
    }
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool NamesSecret(std::string_view token)
{
    return std::any_of(kSecretNames.begin(), kSecretNames.end(),
                       [&](std::string_view name) { return EndsWithIgnoringCase(token, name); });
}

// One line without its line end: everything after the first key parameter
// path (and its " = " or blank) up to the trailing blanks becomes "****".
std::string MaskLine(std::string_view line)
{
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            break;
        }
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        std::string_view token = line.substr(start, end - start);
        // A reply may run the path into its "=".
        const size_t eq = token.find('=');
        if (NamesSecret(token.substr(0, eq))) {
            size_t value = start + (eq == std::string_view::npos ? token.size() : eq);
            value = line.find_first_not_of(' ', value);
            if (value != std::string_view::npos && line[value] == '=') {
                value = line.find_first_not_of(' ', value + 1);
            }
            if (value == std::string_view::npos) {
                return std::string(line); // no value to hide
            }
            const size_t valueEnd = line.find_last_not_of(' ') + 1;
            std::string masked(line.substr(0, value));
            masked += kMask;
            masked += line.substr(valueEnd);
            return masked;
        }
        at = end;
    }
    return std::string(line);
}

} // namespace

CAPCommandLog::CAPCommandLog(TimeStampFn stamp) : m_stamp(std::move(stamp))
{
    if (!m_stamp) {
        m_stamp = [] { return CTimerManager::GetTimeStamp(); };
    }
}

int CAPCommandLog::SetPath(const std::string& path)
{
    if (!path.empty()) {
        std::lock_guard lock(m_lock);
        m_path = path;
    }
    return 1;
}

std::string CAPCommandLog::Path() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}

std::string CAPCommandLog::MaskSecrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        size_t end = text.find('\n');
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > 0 && text[end - 1] == '\r') {
            --end;
        }
        out += MaskLine(text.substr(0, end));
        out += text.substr(end, next - end);
        text.remove_prefix(next);
    }
    return out;
}

std::string CAPCommandLog::IPToString(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
    return text;
}

std::string CAPCommandLog::FormatRecord(uint32_t apIp, uint16_t port, std::string_view text,
                                        eDirection direction) const
{
    std::string record = direction == eDirection::Sent ? "-->> Time: " : "<<-- Time: ";
    record += m_stamp();
    record += "\nAP Addr: ";
    record += IPToString(apIp);
    record += ", Port: ";
    record += std::to_string(port);
    record += direction == eDirection::Sent ? "\n" : " \n";
    record += MaskSecrets(text);
    record += "\n";
    return record;
}

void CAPCommandLog::LogAPTraffic(uint32_t apIp, uint16_t port, std::string_view text, eDirection direction)
{
    const std::string record = FormatRecord(apIp, port, text, direction);
    std::lock_guard lock(m_lock);
    if (m_path.empty()) {
        return;
    }
    // Never through a link planted in the log's place.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    (void)WriteAll(fd, record);  // a record that cannot be written is lost, never the session
    ::close(fd);
}
