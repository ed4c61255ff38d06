#pragma once
// The access points' command protocol: the table that maps security modes to
// parameter paths and values, the get-line and set-block builder, and lookups.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devicelogic/logic/accesspoint/APConfigParam.h"

// Parameter identifiers of the table's rows.
enum eAPParamId : int {
    AP_PARAM_SSID = 1,
    AP_PARAM_KEY_PASSPHRASE = 2,
    AP_PARAM_BEACON_TYPE = 3,
    AP_PARAM_BASIC_AUTH_MODE = 4,
    AP_PARAM_WPA_AUTH_MODE = 5,
    AP_PARAM_IEEE11I_AUTH_MODE = 6,
    AP_PARAM_WAPI_AUTH_MODE = 7,
    AP_PARAM_WAPI_KEY = 8, // no row carries it: a WAPI key is never read
    AP_PARAM_WEP_KEY = 9,
    AP_PARAM_PRESHARED_KEY = 10,
};

// Which reply parser a parameter row hands its value to.
enum class eAPParser : uint8_t {
    None,
    SSID,
    BeaconType,
    AuthMode,
    KeyPassphrase,
    PreSharedKey,
};

// One row: a parameter row (no mode name, one command, a parser) or a mode
// row (a mode name, up to five commands, no parser). Unused texts are empty.
struct sAPCommandRow
{
    std::string_view modeName;
    std::array<std::string_view, 5> commands;
    std::string_view keyParameter;
    uint16_t paramId = 0;
    uint16_t keyParamId = 0;
    eAPParser parser = eAPParser::None;
};

inline constexpr std::string_view kAPGetPrefix = "get InternetGatewayDevice.LANDevice.1.WLANConfiguration.";
inline constexpr std::string_view kAPSetPrefix = "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.";
inline constexpr std::string_view kAPInstance = "1";

// Why a set block was not built.
enum class eAPBuildRefusal {
    None,
    UnknownMode,
    BadSSID, // outside 1-32 bytes, a byte outside 0x20-0x7E, or a blank at an edge
    BadKey,  // outside the mode's lengths, a byte outside 0x20-0x7E, or a blank at an edge
    UnknownParameter,
};

class CAPCommandTable {
public:
    static constexpr int kKindSet = 0;
    static constexpr int kKindGet = 1;

    // The rows, parameter rows first; every search runs in this order.
    static std::span<const sAPCommandRow> Rows();

    // kind 1: the get line of the row with `paramId` ("settings" unused).
    // kind 0: the set block for `settings` (lines RadioEnabled, SSID, mode
    // commands, key, "go "), `replyCount` its number of lines.
    // 0 with the text; 1 and no text when there is no row for the id or mode,
    // or a setting is refused (see eAPBuildRefusal). `replyCount` is 0 then.
    static int BuildAPCommand(int kind, int paramId, const sAPConfigParam* settings, std::string& command,
                              int& replyCount, eAPBuildRefusal* why = nullptr);

    // The paramId of the first mode row whose first command holds `beacon`
    // (and that has a second command); -1 when none does ("None").
    static int GetParamIdForBeaconType(std::string_view beacon);
    // The keyParamId of the first mode row whose name holds `mode` and whose
    // second command holds `authMode`; -1 when none or it has no key.
    static int GetKeyParamIdForMode(std::string_view mode, std::string_view authMode);
    // 0 with the name of the first mode row whose first command holds
    // `beacon` and whose second command holds `authMode` or is missing; 1.
    static int GetSecurityModeName(std::string_view beacon, std::string_view authMode, std::string& name);

    // The row of a parameter id, or null.
    static const sAPCommandRow* FindParameterRow(int paramId);
    // The path a get line of `row` asks for and its reply names:
    // "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1<command>".
    static std::string ReplyPath(const sAPCommandRow& row);

    // Setting checks of the set block.
    static bool IsValidSSID(std::string_view ssid);
    // `keyParamId` 9 (WEP): 5 or 13 characters, or 10 or 26 hexadecimal
    // digits; 2 (pass phrase): 8 to 63 characters, or 64 hexadecimal digits.
    static bool IsValidKey(int keyParamId, std::string_view key);
};
