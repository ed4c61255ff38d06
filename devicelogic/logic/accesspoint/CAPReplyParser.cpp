#include "devicelogic/logic/accesspoint/CAPReplyParser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "devicelogic/logic/accesspoint/CAPCommandTable.h"
#include "devicelogic/logic/accesspoint/CAPReplyStream.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"

namespace {

// Copies `value` cut to leave the field's last byte zero.
template <size_t N> void Store(char (&field)[N], std::string_view value)
{
    const size_t n = std::min(value.size(), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), n);
}

std::string_view Text(const char* field, size_t size)
{
    return std::string_view(field, strnlen(field, size));
}

// The value of "<path> = <value>" when `line` starts with `path`.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view path)
{
    if (!line.starts_with(path)) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(path.size());
    const size_t eq = rest.find_first_not_of(' ');
    if (eq == std::string_view::npos || rest[eq] != '=') {
        return std::nullopt;
    }
    rest.remove_prefix(eq + 1);
    if (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return rest;
}

} // namespace

int CAPReplyParser::Stop(sDeviceInfoEx& record)
{
    m_sessions.EndSession(record.apMac);
    return 1;
}

int CAPReplyParser::AskNext(sDeviceInfoEx& record, int paramId)
{
    std::string line;
    int count = 0;
    if (CAPCommandTable::BuildAPCommand(CAPCommandTable::kKindGet, paramId, nullptr, line, count) != 0) {
        return Stop(record);
    }
    sAPRequest request;
    request.apMac = record.apMac;
    request.mode = AP_MODE_GET;
    const int result = m_sessions.GetTelnetSocketDataFrmDevice(request, std::move(line), nullptr);
    return result == 0 ? 0 : Stop(record);
}

int CAPReplyParser::ProcessAPResponse(sDeviceInfoEx* record, std::string_view block)
{
    if (record == nullptr || block.empty()) {
        return 1;
    }
    if (m_sessions.IsAPCommandFailed(*record, block) != 0) {
        m_sessions.CloseSocket(*record);
        return 1;
    }
    for (const sAPCommandRow& row : CAPCommandTable::Rows()) {
        if (row.parser == eAPParser::None) {
            continue;
        }
        const std::string path = CAPCommandTable::ReplyPath(row);
        std::optional<std::string_view> value;
        CAPReplyStream::ForEachLine(block, [&](std::string_view line) {
            if (!value) {
                value = ValueOf(line, path);
            }
        });
        if (!value) {
            continue;
        }
        switch (row.parser) {
        case eAPParser::SSID:
            return ParseSSIDResponse(record, *value);
        case eAPParser::BeaconType:
            return ParseBeaconTypeResponse(record, *value);
        case eAPParser::AuthMode:
            return ParseAuthModeResponse(record, *value);
        case eAPParser::KeyPassphrase:
            return ParseKeyPassphraseResponse(record, *value);
        case eAPParser::PreSharedKey:
            return ParsePreSharedKeyResponse(record, *value);
        case eAPParser::None:
            break;
        }
    }
    // No question of ours is answered here: the read cannot go on.
    return Stop(*record);
}

int CAPReplyParser::ParseSSIDResponse(sDeviceInfoEx* record, std::string_view value)
{
    if (record == nullptr) {
        return 1;
    }
    if (value.empty()) {
        return Stop(*record);
    }
    record->config.Clear();
    Store(record->config.ssid, value);
    return AskNext(*record, AP_PARAM_BEACON_TYPE);
}

int CAPReplyParser::ParseBeaconTypeResponse(sDeviceInfoEx* record, std::string_view value)
{
    if (record == nullptr) {
        return 1;
    }
    if (value.empty()) {
        return Stop(*record);
    }
    Store(record->config.authType, value);
    const int paramId = CAPCommandTable::GetParamIdForBeaconType(value);
    if (paramId != -1 && CAPCommandTable::FindParameterRow(paramId) != nullptr) {
        return AskNext(*record, paramId);
    }
    // No authentication mode to ask for ("None"): the beacon names the mode.
    std::string name;
    const int result = CAPCommandTable::GetSecurityModeName(value, value, name);
    if (result == 0) {
        Store(record->config.authType, name);
    }
    m_sessions.CloseSocket(*record);
    return result;
}

int CAPReplyParser::ParseAuthModeResponse(sDeviceInfoEx* record, std::string_view value)
{
    if (record == nullptr) {
        return 1;
    }
    if (value.empty()) {
        return Stop(*record);
    }
    Store(record->config.authParameter, value);
    const std::string beacon(Text(record->config.authType, sizeof record->config.authType));
    std::string name;
    if (CAPCommandTable::GetSecurityModeName(beacon, value, name) == 0) {
        Store(record->config.authType, name);
        const int keyId = CAPCommandTable::GetKeyParamIdForMode(name, value);
        if (keyId != -1 && CAPCommandTable::FindParameterRow(keyId) != nullptr) {
            return AskNext(*record, keyId);
        }
    }
    // A mode without a key to read (or none known): the read is complete.
    m_sessions.CloseSocket(*record);
    return 1;
}

int CAPReplyParser::ParseKeyPassphraseResponse(sDeviceInfoEx* record, std::string_view value)
{
    if (record == nullptr) {
        return 1;
    }
    if (value.empty()) {
        return AskNext(*record, AP_PARAM_PRESHARED_KEY);
    }
    Store(record->config.passPhrase, value);
    m_sessions.CloseSocket(*record);
    return 1;
}

int CAPReplyParser::ParsePreSharedKeyResponse(sDeviceInfoEx* record, std::string_view value)
{
    if (record == nullptr) {
        return 1;
    }
    if (!value.empty()) {
        Store(record->config.passPhrase, value);
    }
    m_sessions.CloseSocket(*record);
    return 1;
}
