#include "devicelogic/logic/accesspoint/CAPCommandTable.h"

#include <algorithm>
#include <cctype>

namespace {

using P = eAPParser;

// Parameter rows first, then the mode rows; order matters to every search.
constexpr std::array kRows = {
    sAPCommandRow{{}, {".SSID"}, {}, AP_PARAM_SSID, 0, P::SSID},
    sAPCommandRow{{}, {".BeaconType"}, {}, AP_PARAM_BEACON_TYPE, 0, P::BeaconType},
    sAPCommandRow{{}, {".BasicAuthenticationMode"}, {}, AP_PARAM_BASIC_AUTH_MODE, 0, P::AuthMode},
    sAPCommandRow{{}, {".WPAAuthenticationMode"}, {}, AP_PARAM_WPA_AUTH_MODE, 0, P::AuthMode},
    sAPCommandRow{{}, {".IEEE11iAuthenticationMode"}, {}, AP_PARAM_IEEE11I_AUTH_MODE, 0, P::AuthMode},
    sAPCommandRow{{}, {".WAPIAuthenticationMode"}, {}, AP_PARAM_WAPI_AUTH_MODE, 0, P::AuthMode},
    sAPCommandRow{{}, {".KeyPassphrase"}, {}, AP_PARAM_KEY_PASSPHRASE, AP_PARAM_KEY_PASSPHRASE, P::KeyPassphrase},
    sAPCommandRow{{}, {".PreSharedKey.1.PreSharedKey"}, {}, AP_PARAM_PRESHARED_KEY, AP_PARAM_PRESHARED_KEY,
                  P::PreSharedKey},
    sAPCommandRow{{}, {".WEPKey.1.WEPKey"}, {}, AP_PARAM_WEP_KEY, AP_PARAM_WEP_KEY, P::KeyPassphrase},

    sAPCommandRow{"Open", {".BeaconType None"}, {}, 0, 0, P::None},
    sAPCommandRow{"WEP",
                  {".BeaconType Basic", ".BasicAuthenticationMode None", ".AuthenticationServiceMode None",
                   ".BasicEncryptionModes WEPEncryption", ".WEPKeyIndex 1"},
                  ".WEPKey.1.WEPKey", AP_PARAM_BASIC_AUTH_MODE, AP_PARAM_WEP_KEY, P::None},
    sAPCommandRow{"802.1X",
                  {".BeaconType Basic", ".BasicAuthenticationMode EAPAuthentication",
                   ".AuthenticationServiceMode RadiusClient", ".BasicEncryptionModes WEPEncryption"},
                  {}, AP_PARAM_BASIC_AUTH_MODE, 0, P::None},
    sAPCommandRow{"WPA-PSK",
                  {".BeaconType WPA", ".WPAAuthenticationMode PSKAuthentication",
                   ".WPAEncryptionMode TKIPandAESEncryption", ".AuthenticationServiceMode None"},
                  ".KeyPassphrase", AP_PARAM_WPA_AUTH_MODE, AP_PARAM_KEY_PASSPHRASE, P::None},
    sAPCommandRow{"WPA-Enterprise",
                  {".BeaconType WPA", ".WPAAuthenticationMode EAPAuthentication",
                   ".WPAEncryptionMode TKIPandAESEncryption", ".AuthenticationServiceMode RadiusClient"},
                  {}, AP_PARAM_WPA_AUTH_MODE, 0, P::None},
    sAPCommandRow{"WPA2-PSK",
                  {".BeaconType 11i", ".IEEE11iAuthenticationMode PSKAuthentication",
                   ".IEEE11iEncryptionMode TKIPandAESEncryption", ".AuthenticationServiceMode None"},
                  ".KeyPassphrase", AP_PARAM_IEEE11I_AUTH_MODE, AP_PARAM_KEY_PASSPHRASE, P::None},
    sAPCommandRow{"WPA2-Enterprise",
                  {".BeaconType 11i", ".IEEE11iAuthenticationMode EAPAuthentication",
                   ".IEEE11iEncryptionMode TKIPandAESEncryption", ".AuthenticationServiceMode RadiusClient"},
                  {}, AP_PARAM_IEEE11I_AUTH_MODE, 0, P::None},
    sAPCommandRow{"WPA/WPA2-PSK",
                  {".BeaconType WPAand11i", ".IEEE11iAuthenticationMode PSKAuthentication",
                   ".IEEE11iEncryptionMode TKIPandAESEncryption", ".AuthenticationServiceMode None"},
                  ".KeyPassphrase", AP_PARAM_IEEE11I_AUTH_MODE, AP_PARAM_KEY_PASSPHRASE, P::None},
    sAPCommandRow{"WPA/WPA2-Enterprise",
                  {".BeaconType WPAand11i", ".IEEE11iAuthenticationMode EAPAuthentication",
                   ".IEEE11iEncryptionMode TKIPandAESEncryption", ".AuthenticationServiceMode RadiusClient"},
                  {}, AP_PARAM_IEEE11I_AUTH_MODE, 0, P::None},
    sAPCommandRow{"WAPI-PSK", {".BeaconType WAPI", ".WAPIAuthenticationMode PSKAuthentication"}, {},
                  AP_PARAM_WAPI_AUTH_MODE, AP_PARAM_WAPI_KEY, P::None},
    sAPCommandRow{"WAPI-Certificate", {".BeaconType WAPI", ".WAPIAuthenticationMode CertAuthentication"}, {},
                  AP_PARAM_WAPI_AUTH_MODE, AP_PARAM_WAPI_KEY, P::None},
};

constexpr std::string_view kRadioEnabled =
    "queue set InternetGatewayDevice.X_VOR-COM_RadioConfiguration.1.RadioEnabled 1\n";
constexpr std::string_view kGroupReKey = ".X_VOR-COM_GroupReKeyPeriod 600\n";
constexpr std::string_view kPreSharedKey = ".PreSharedKey.1.PreSharedKey ";
constexpr size_t kHexKeyLength = 64;

bool Holds(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Printable ASCII only, no blank at either edge: nothing that can end the
// line, start another command or be lost by the access point's tokeniser.
bool IsPlainText(std::string_view text)
{
    if (text.empty() || text.front() == ' ' || text.back() == ' ') {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool IsHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

const sAPCommandRow* FindModeRow(std::string_view mode)
{
    for (const auto& row : kRows) {
        if (!row.modeName.empty() && EqualsIgnoringCase(row.modeName, mode)) {
            return &row;
        }
    }
    return nullptr;
}

// "<set prefix>1<command><tail>"
void AddSetLine(std::string& block, int& count, std::string_view command, std::string_view value,
                std::string_view tail)
{
    block += kAPSetPrefix;
    block += kAPInstance;
    block += command;
    block += value;
    block += tail;
    ++count;
}

int Refuse(eAPBuildRefusal reason, eAPBuildRefusal* why)
{
    if (why != nullptr) {
        *why = reason;
    }
    return 1;
}

} // namespace

std::span<const sAPCommandRow> CAPCommandTable::Rows()
{
    return kRows;
}

const sAPCommandRow* CAPCommandTable::FindParameterRow(int paramId)
{
    for (const auto& row : kRows) {
        if (row.paramId == paramId && row.modeName.empty()) {
            return &row;
        }
    }
    return nullptr;
}

std::string CAPCommandTable::ReplyPath(const sAPCommandRow& row)
{
    std::string path(kAPGetPrefix.substr(std::string_view("get ").size()));
    path += kAPInstance;
    path += row.commands[0];
    return path;
}

bool CAPCommandTable::IsValidSSID(std::string_view ssid)
{
    return ssid.size() <= 32 && IsPlainText(ssid);
}

bool CAPCommandTable::IsValidKey(int keyParamId, std::string_view key)
{
    if (!IsPlainText(key)) {
        return false;
    }
    const size_t n = key.size();
    if (keyParamId == AP_PARAM_WEP_KEY) {
        return n == 5 || n == 13 || ((n == 10 || n == 26) && IsHex(key));
    }
    return (n >= 8 && n <= 63) || (n == kHexKeyLength && IsHex(key));
}

int CAPCommandTable::BuildAPCommand(int kind, int paramId, const sAPConfigParam* settings, std::string& command,
                                    int& replyCount, eAPBuildRefusal* why)
{
    replyCount = 0;
    command.clear();
    if (why != nullptr) {
        *why = eAPBuildRefusal::None;
    }

    if (kind == kKindGet) {
        const sAPCommandRow* row = FindParameterRow(paramId);
        if (row == nullptr) {
            return Refuse(eAPBuildRefusal::UnknownParameter, why);
        }
        command = std::string(kAPGetPrefix) + std::string(kAPInstance) + std::string(row->commands[0]) + "\n";
        return 0;
    }

    if (settings == nullptr) {
        return Refuse(eAPBuildRefusal::UnknownMode, why);
    }
    const sAPCommandRow* row = FindModeRow(settings->authType);
    if (row == nullptr) {
        return Refuse(eAPBuildRefusal::UnknownMode, why);
    }
    if (!settings->ssid.empty() && !IsValidSSID(settings->ssid)) {
        return Refuse(eAPBuildRefusal::BadSSID, why);
    }
    const bool withKey = !row->keyParameter.empty() && !settings->passPhrase.empty();
    if (withKey && !IsValidKey(row->keyParamId, settings->passPhrase)) {
        return Refuse(eAPBuildRefusal::BadKey, why);
    }

    std::string block(kRadioEnabled);
    int count = 1;
    if (!settings->ssid.empty()) {
        AddSetLine(block, count, ".SSID ", settings->ssid, "\n");
    }
    for (size_t i = 0; i < row->commands.size() && !row->commands[i].empty(); ++i) {
        // The third to fifth commands end in a blank before the line end.
        AddSetLine(block, count, row->commands[i], {}, i < 2 ? "\n" : " \n");
    }
    if (withKey) {
        if (settings->passPhrase.size() == kHexKeyLength) {
            AddSetLine(block, count, kPreSharedKey, settings->passPhrase, " \n");
            AddSetLine(block, count, kGroupReKey, {}, {});
        } else {
            AddSetLine(block, count, row->keyParameter, " " + settings->passPhrase, " \n");
        }
    }
    block += "go \n";
    ++count;

    command = std::move(block);
    replyCount = count;
    return 0;
}

int CAPCommandTable::GetParamIdForBeaconType(std::string_view beacon)
{
    for (const auto& row : kRows) {
        if (!row.modeName.empty() && !row.commands[1].empty() && Holds(row.commands[0], beacon)) {
            return row.paramId;
        }
    }
    return -1;
}

int CAPCommandTable::GetKeyParamIdForMode(std::string_view mode, std::string_view authMode)
{
    for (const auto& row : kRows) {
        if (!row.modeName.empty() && Holds(row.modeName, mode) && !row.commands[1].empty() &&
            Holds(row.commands[1], authMode)) {
            return row.keyParamId != 0 ? row.keyParamId : -1;
        }
    }
    return -1;
}

int CAPCommandTable::GetSecurityModeName(std::string_view beacon, std::string_view authMode, std::string& name)
{
    for (const auto& row : kRows) {
        if (!row.modeName.empty() && Holds(row.commands[0], beacon) &&
            (row.commands[1].empty() || Holds(row.commands[1], authMode))) {
            name = row.modeName;
            return 0;
        }
    }
    return 1;
}
