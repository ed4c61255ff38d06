#pragma once
// The suite's test cases with their titles (also the console headers) and
// descriptions, in the order a run meets them.

#include <array>
#include <cstddef>
#include <string_view>

enum class eTestCase : size_t {
    InitializeAllEngines,
    GetNICList,
    ListenOnNICs,
    PollForLocalDevice,
    PollForAPDevice,
    LocalDeviceList,
    RemoteDeviceList,
    GetLocalNMK,
    SetLocalNMK,
    FactoryDefaults,
    UpgradeFirmware,
    SetMulticastAddress,
    ResetDevice,
    SetTOS,
    SetVLAN,
    SetShortLocalNMK,
    SetLongLocalNMK,
    UpgradeInvalidFW,
    UpgradeInvalidPIB,
    UpgradeInvalidPIBAndFW,
    Count,
};

struct sTestCaseText {
    eTestCase id;
    std::string_view title;
    std::string_view description; // the remote list's holds "%s" twice: device MAC, interface MAC
};

inline constexpr std::string_view kUpgradeDescription =
    "This call upgrades the firmware. Both firmware and PIB are supplied to the device.";

inline constexpr std::array<sTestCaseText, static_cast<size_t>(eTestCase::Count)> kTestCaseTexts = {{
    {eTestCase::InitializeAllEngines, "Initialize All Engines", "This call will call the init operation required."},
    {eTestCase::GetNICList, "Get NIC list", "This call will retrieve the list of all NICs connected to the system."},
    {eTestCase::ListenOnNICs, "Listen On NICs",
     "This call will instruct the device server to what all NICs it needs to listen on."},
    {eTestCase::PollForLocalDevice, "Poll for Local Device", "This call initiates the local device polling thread."},
    {eTestCase::PollForAPDevice, "Poll for AP Device", "This call initiates the AP device polling thread."},
    {eTestCase::LocalDeviceList, "Local Device List",
     "This call retrieves the local device list which is being cached by the communications module."},
    {eTestCase::RemoteDeviceList, "Remote Device List",
     "This call retrieves the remote device list of Local Device: %s connected to NIC: %s"},
    {eTestCase::GetLocalNMK, "Get Local NMK", "This call retrieves the NMK of the selected local device."},
    {eTestCase::SetLocalNMK, "Set Local NMK", "This call sets the NMK of the selected local device."},
    {eTestCase::FactoryDefaults, "Reset Device to factory defaults.", "This call resets the device to factory defaults."},
    {eTestCase::UpgradeFirmware, "Upgrade Firmware", kUpgradeDescription},
    {eTestCase::SetMulticastAddress, "Set Multicast Address", "This call sets the multicast address to default."},
    {eTestCase::ResetDevice, "Reset Device", "This call resets the device."},
    {eTestCase::SetTOS, "Set TOS", "This call sets the TOS fields."},
    {eTestCase::SetVLAN, "Set VLAN", "This call sets the VLAN fields."},
    {eTestCase::SetShortLocalNMK, "[Negative Test]Set short Local NMK",
     "This call sets the invalid NMK of the selected local device."},
    {eTestCase::SetLongLocalNMK, "[Negative Test]Set long Local NMK",
     "This call sets the invalid NMK of the selected local device."},
    {eTestCase::UpgradeInvalidFW, "[Negative Test]Upgrade Firmware with invalid FW", kUpgradeDescription},
    {eTestCase::UpgradeInvalidPIB, "[Negative Test]Upgrade Firmware with invalid PIB", kUpgradeDescription},
    {eTestCase::UpgradeInvalidPIBAndFW, "[Negative Test]Upgrade Firmware with invalid PIB & FW", kUpgradeDescription},
}};

// The table is indexed by the enumeration.
constexpr bool TestCaseTextsInOrder()
{
    for (size_t i = 0; i < kTestCaseTexts.size(); ++i) {
        if (static_cast<size_t>(kTestCaseTexts[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(TestCaseTextsInOrder(), "test case texts must follow eTestCase");

constexpr const sTestCaseText& TestCaseText(eTestCase id) { return kTestCaseTexts[static_cast<size_t>(id)]; }
