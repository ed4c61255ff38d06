#pragma once
// The requests the pages and the frame's timers post to CUIThread, as values:
// each carries what its page collected, nothing to free.

#include <string>
#include <variant>

namespace ui {

struct SetLocalNetworkName
{
    std::string networkName;  // secret
};
struct SetAllNetworkName
{
    std::string networkName;  // secret
};
struct UpgradeFirmware
{
    std::string firmwarePath;  // .nvm
    std::string pibPath;       // .pib
};
struct EnterPassword
{
    std::string remoteMac;
    std::string password;  // secret
};
struct AddDevice
{
    std::string deviceName;
    std::string password;  // secret
};
struct SetMulticast
{
};
struct ResetDevice
{
};
struct FactoryDefaults
{
};
struct Scan
{
    // False right after the device server's own start-up poll, whose
    // answers the lists still hold: the scan reads them without a second
    // discovery window.
    bool poll = true;
};
struct SetVLANTags
{
};
struct SetTOSBits
{
};
struct ReadAPConfig
{
};
struct SaveAPConfig
{
    std::string ssid;
    std::string passPhrase;  // secret
    std::string authType;
};
struct PollAPDevices
{
};
struct SetNNIConfig
{
    std::string enable;  // "0" or "1"
    std::string sir;     // threshold text, set only with "1"
};

} // namespace ui

using UIRequest = std::variant<ui::SetLocalNetworkName, ui::SetAllNetworkName, ui::UpgradeFirmware,
                               ui::EnterPassword, ui::AddDevice, ui::SetMulticast, ui::ResetDevice,
                               ui::FactoryDefaults, ui::Scan, ui::SetVLANTags, ui::SetTOSBits, ui::ReadAPConfig,
                               ui::SaveAPConfig, ui::PollAPDevices, ui::SetNNIConfig>;
