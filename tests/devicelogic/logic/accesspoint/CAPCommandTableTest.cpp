#include "devicelogic/logic/accesspoint/CAPCommandTable.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr char kSet[] = "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1";
constexpr char kRadio[] = "queue set InternetGatewayDevice.X_VOR-COM_RadioConfiguration.1.RadioEnabled 1\n";
const std::string kKey12 = "pass phrase1";
const std::string kKey64(64, 'a');

std::vector<std::string> Lines(const std::string& block)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < block.size()) {
        const size_t end = block.find('\n', at);
        lines.push_back(block.substr(at, end + 1 - at));
        at = end + 1;
    }
    return lines;
}

enum class Key { None, Wep, Psk };

// Written from the mode table, not from the code's rows.
struct Mode
{
    const char* name;
    int commands;
    Key key;
};
constexpr Mode kModes[] = {
    {"Open", 1, Key::None},           {"WEP", 5, Key::Wep},
    {"802.1X", 4, Key::None},         {"WPA-PSK", 4, Key::Psk},
    {"WPA-Enterprise", 4, Key::None}, {"WPA2-PSK", 4, Key::Psk},
    {"WPA2-Enterprise", 4, Key::None}, {"WPA/WPA2-PSK", 4, Key::Psk},
    {"WPA/WPA2-Enterprise", 4, Key::None}, {"WAPI-PSK", 2, Key::None},
    {"WAPI-Certificate", 2, Key::None},
};

TEST(CAPCommandTableTest, SetBlocksOverEveryModeSSIDAndKey)
{
    for (const Mode& mode : kModes) {
        for (const bool withSsid : {false, true}) {
            for (const std::string& key : {std::string(), kKey12, kKey64}) {
                SCOPED_TRACE(std::string(mode.name) + (withSsid ? " ssid" : "") + " key " +
                             std::to_string(key.size()));
                const sAPConfigParam settings{withSsid ? "Lab Net" : "", key, mode.name};
                std::string block;
                int count = -5;
                const int rc = CAPCommandTable::BuildAPCommand(0, 0, &settings, block, count);

                if (mode.key == Key::Wep && !key.empty()) {
                    // 12 and 64 are no WEP key lengths.
                    EXPECT_EQ(rc, 1);
                    EXPECT_TRUE(block.empty());
                    EXPECT_EQ(count, 0);
                    continue;
                }
                ASSERT_EQ(rc, 0);
                const auto lines = Lines(block);
                int keyLines = 0;
                if (mode.key != Key::None && !key.empty()) {
                    keyLines = key.size() == 64 ? 2 : 1;
                }
                const int expected = 1 + (withSsid ? 1 : 0) + mode.commands + keyLines + 1;
                EXPECT_EQ(count, expected);
                ASSERT_EQ(static_cast<int>(lines.size()), expected);
                EXPECT_EQ(lines.front(), kRadio);
                EXPECT_EQ(lines.back(), "go \n");
                size_t at = 1;
                if (withSsid) {
                    EXPECT_EQ(lines[at++], std::string(kSet) + ".SSID Lab Net\n");
                }
                for (int c = 0; c < mode.commands; ++c, ++at) {
                    EXPECT_EQ(lines[at].rfind(std::string(kSet) + ".", 0), 0u) << lines[at];
                    // Commands 3 to 5 end in a blank before the line end.
                    EXPECT_EQ(lines[at].ends_with(" \n"), c >= 2) << lines[at];
                }
                if (keyLines == 2) {
                    EXPECT_EQ(lines[at++], std::string(kSet) + ".PreSharedKey.1.PreSharedKey " + key + " \n");
                    EXPECT_EQ(lines[at++], std::string(kSet) + ".X_VOR-COM_GroupReKeyPeriod 600\n");
                } else if (keyLines == 1) {
                    EXPECT_EQ(lines[at++], std::string(kSet) + ".KeyPassphrase " + key + " \n");
                }
                if (keyLines == 0 && !key.empty()) {
                    EXPECT_EQ(block.find(key), std::string::npos) << "a mode without a key sent one";
                }
            }
        }
    }
}

TEST(CAPCommandTableTest, GoldenBlocks)
{
    std::string block;
    int count = 0;

    // Mode names match regardless of case.
    const sAPConfigParam wpa2{"Net1", "abcdefghijkl", "wpa2-psk"};
    ASSERT_EQ(CAPCommandTable::BuildAPCommand(0, 0, &wpa2, block, count), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(block,
              std::string(kRadio) +
                  "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID Net1\n"
                  "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.BeaconType 11i\n"
                  "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.IEEE11iAuthenticationMode "
                  "PSKAuthentication\n"
                  "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.IEEE11iEncryptionMode "
                  "TKIPandAESEncryption \n"
                  "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.AuthenticationServiceMode None \n"
                  "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.KeyPassphrase abcdefghijkl \n"
                  "go \n");

    const sAPConfigParam open{"", "", "Open"};
    ASSERT_EQ(CAPCommandTable::BuildAPCommand(0, 0, &open, block, count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(block, std::string(kRadio) +
                         "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.BeaconType None\ngo \n");

    const sAPConfigParam wep{"", "1A2B3C4D5E", "WEP"};
    ASSERT_EQ(CAPCommandTable::BuildAPCommand(0, 0, &wep, block, count), 0);
    EXPECT_EQ(count, 8);
    EXPECT_NE(block.find(".WEPKeyIndex 1 \n"), std::string::npos);
    EXPECT_NE(block.find(".WEPKey.1.WEPKey 1A2B3C4D5E \n"), std::string::npos);
}

TEST(CAPCommandTableTest, RefusesTextThatCouldBreakTheBlock)
{
    const struct
    {
        const char* what;
        sAPConfigParam settings;
        eAPBuildRefusal why;
    } kCases[] = {
        {"line end in the SSID", {"a\nb", "", "Open"}, eAPBuildRefusal::BadSSID},
        {"carriage return in the SSID", {"a\rb", "", "Open"}, eAPBuildRefusal::BadSSID},
        {"tab in the SSID", {"a\tb", "", "Open"}, eAPBuildRefusal::BadSSID},
        {"DEL in the SSID", {"a\x7f" "b", "", "Open"}, eAPBuildRefusal::BadSSID},
        {"byte above 0x7E in the SSID", {"caf\xc3\xa9", "", "Open"}, eAPBuildRefusal::BadSSID},
        {"33-byte SSID", {std::string(33, 's'), "", "Open"}, eAPBuildRefusal::BadSSID},
        {"leading blank", {" net", "", "Open"}, eAPBuildRefusal::BadSSID},
        {"trailing blank", {"net ", "", "Open"}, eAPBuildRefusal::BadSSID},
        {"line end in the key", {"net", "12345678\ngo ", "WPA2-PSK"}, eAPBuildRefusal::BadKey},
        {"7-character pass phrase", {"net", "1234567", "WPA2-PSK"}, eAPBuildRefusal::BadKey},
        {"65-character pass phrase", {"net", std::string(65, 'a'), "WPA-PSK"}, eAPBuildRefusal::BadKey},
        {"64 characters, not hexadecimal", {"net", std::string(63, 'a') + "g", "WPA2-PSK"},
         eAPBuildRefusal::BadKey},
        {"trailing blank in the key", {"net", "12345678 ", "WPA2-PSK"}, eAPBuildRefusal::BadKey},
        {"WEP key of 12", {"net", "123456789012", "WEP"}, eAPBuildRefusal::BadKey},
        {"WEP key of 10, not hexadecimal", {"net", "12345678zz", "WEP"}, eAPBuildRefusal::BadKey},
        {"unknown mode", {"net", "", "WPA3-SAE"}, eAPBuildRefusal::UnknownMode},
        {"no mode", {"net", "", ""}, eAPBuildRefusal::UnknownMode},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string block = "left over";
        int count = 7;
        eAPBuildRefusal why = eAPBuildRefusal::None;
        EXPECT_EQ(CAPCommandTable::BuildAPCommand(0, 0, &c.settings, block, count, &why), 1);
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(block.empty());
        EXPECT_EQ(count, 0);
    }

    // The edges that pass: 32 bytes, 8 and 63 characters, WEP 5/13 and 10/26 hex.
    const sAPConfigParam good[] = {
        {std::string(32, 's'), "12345678", "WPA2-PSK"}, {"n e t", std::string(63, '~'), "WPA-PSK"},
        {"net", "a b c", "WEP"}, {"net", "abcdefghijklm", "WEP"}, {"net", std::string(26, 'F'), "WEP"},
    };
    for (const auto& settings : good) {
        std::string block;
        int count = 0;
        EXPECT_EQ(CAPCommandTable::BuildAPCommand(0, 0, &settings, block, count), 0) << settings.passPhrase;
    }
    std::string block;
    int count = 0;
    EXPECT_EQ(CAPCommandTable::BuildAPCommand(0, 0, nullptr, block, count), 1);
}

TEST(CAPCommandTableTest, GetLines)
{
    std::string line;
    int count = 3;
    ASSERT_EQ(CAPCommandTable::BuildAPCommand(1, AP_PARAM_SSID, nullptr, line, count), 0);
    EXPECT_EQ(line, "get InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.SSID\n");
    EXPECT_EQ(count, 0);
    ASSERT_EQ(CAPCommandTable::BuildAPCommand(1, AP_PARAM_PRESHARED_KEY, nullptr, line, count), 0);
    EXPECT_EQ(line, "get InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.PreSharedKey.1.PreSharedKey\n");
    ASSERT_EQ(CAPCommandTable::BuildAPCommand(1, AP_PARAM_IEEE11I_AUTH_MODE, nullptr, line, count), 0);
    EXPECT_EQ(line, "get InternetGatewayDevice.LANDevice.1.WLANConfiguration.1.IEEE11iAuthenticationMode\n");
    // The WAPI key has no row.
    EXPECT_EQ(CAPCommandTable::BuildAPCommand(1, AP_PARAM_WAPI_KEY, nullptr, line, count), 1);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(CAPCommandTable::BuildAPCommand(1, 0, nullptr, line, count), 1);
}

TEST(CAPCommandTableTest, Lookups)
{
    const struct
    {
        const char* beacon;
        int paramId;
    } kBeacons[] = {{"Basic", 4}, {"WPA", 5}, {"11i", 6}, {"WPAand11i", 6}, {"WAPI", 7}, {"None", -1}};
    for (const auto& b : kBeacons) {
        EXPECT_EQ(CAPCommandTable::GetParamIdForBeaconType(b.beacon), b.paramId) << b.beacon;
    }

    const struct
    {
        const char* beacon;
        const char* auth;
        const char* name;
    } kNames[] = {
        {"None", "", "Open"},
        {"Basic", "None", "WEP"},
        {"Basic", "EAPAuthentication", "802.1X"},
        {"WPA", "PSKAuthentication", "WPA-PSK"},
        {"11i", "PSKAuthentication", "WPA2-PSK"},
        {"WPAand11i", "EAPAuthentication", "WPA/WPA2-Enterprise"},
        {"WAPI", "CertAuthentication", "WAPI-Certificate"},
    };
    for (const auto& n : kNames) {
        std::string name;
        EXPECT_EQ(CAPCommandTable::GetSecurityModeName(n.beacon, n.auth, name), 0) << n.name;
        EXPECT_EQ(name, n.name);
    }
    std::string name = "kept";
    EXPECT_EQ(CAPCommandTable::GetSecurityModeName("Basic", "SharedKey", name), 1);
    EXPECT_EQ(name, "kept");

    EXPECT_EQ(CAPCommandTable::GetKeyParamIdForMode("WPA2-PSK", "PSKAuthentication"), AP_PARAM_KEY_PASSPHRASE);
    EXPECT_EQ(CAPCommandTable::GetKeyParamIdForMode("WEP", "None"), AP_PARAM_WEP_KEY);
    EXPECT_EQ(CAPCommandTable::GetKeyParamIdForMode("WAPI-PSK", "PSKAuthentication"), AP_PARAM_WAPI_KEY);
    EXPECT_EQ(CAPCommandTable::GetKeyParamIdForMode("WPA-Enterprise", "EAPAuthentication"), -1);
    EXPECT_EQ(CAPCommandTable::GetKeyParamIdForMode("Open", "None"), -1);
}

} // namespace
