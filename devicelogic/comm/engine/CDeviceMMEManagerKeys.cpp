// CDeviceMMEManager: network names and device passwords turned into keys,
// and the keys set on a local device or through it on a remote one.
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <string.h>

namespace {

constexpr size_t kTextMax = 24;

// Only the first 24 characters of a name or password count (up to a NUL).
std::string CutText(const std::string& text)
{
    const size_t end = std::min({text.size(), text.find('\0'), kTextMax});
    return text.substr(0, end);
}

// Keys are wiped once sent, so no copy outlives the operation.
void Wipe(std::array<uint8_t, 16>& key) { ::explicit_bzero(key.data(), key.size()); }

void Wipe(std::string& text)
{
    if (!text.empty()) {
        ::explicit_bzero(text.data(), text.size());
    }
}

} // namespace

int CDeviceMMEManager::ValidatePassword(const std::string& text) const
{
    const std::string cut = CutText(text);
    const bool testRunner = m_timings.profile == CommProfile::TestRunner;
    const char* why = nullptr;
    if (cut.size() < 4) { // CutText already capped it at kTextMax
        why = cut.empty() ? "No password was entered...exiting\n" : "Password length illegal, use 4-24 chars\n";
    } else if (!std::all_of(cut.begin(), cut.end(), [](char c) { return static_cast<signed char>(c) >= 0x20; })) {
        // Bytes from 0x20 to 0x7F; 0x80 and above count as negative and are refused.
        why = "Illegal character in password, CTRL and ALT characters not allowed.\n";
    }
    if (!testRunner) {
        return why == nullptr ? 0 : 1;
    }
    // The console runner's form: 1 for an acceptable text, and why it is not on the console.
    if (why != nullptr) {
        std::fputs(why, stdout);
    }
    return why == nullptr ? 1 : 0;
}

bool CDeviceMMEManager::NameRefused(const std::string& text) const
{
    const int verdict = ValidatePassword(text);
    return m_timings.profile == CommProfile::TestRunner ? verdict == 0 : verdict != 0;
}

int CDeviceMMEManager::SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName)
{
    auto nmk = NMKFromName(networkName);
    if (!nmk) {
        return MME_BAD_PASSWORD;
    }
    const int result = SetNMK(selection, *nmk);
    Wipe(*nmk);
    return result;
}

std::optional<std::array<uint8_t, 16>> CDeviceMMEManager::NMKFromName(const std::string& networkName) const
{
    std::string cut = CutText(networkName);
    std::optional<std::array<uint8_t, 16>> nmk;
    if (!NameRefused(cut)) {
        nmk = m_families.Default().GetNMKFromPassword(cut);
    }
    Wipe(cut);
    return nmk;
}

int CDeviceMMEManager::SetNMK(const sDeviceSelection& selection, NetworkKeyView nmk)
{
    // The text goes out only once the interface has an issued MAC.
    return Transact(
        selection.nicMac, selection.deviceMac, selection.deviceId, "Setting network name...", m_timings.shortWindow,
        [nmk](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst, MMEFrameBuffer& frame) {
            return family.BuildSetLocalKeyRequest(src, dst, nmk, frame);
        },
        [](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
            return family.ParseSetKeyConfirm(confirm);
        });
}

int CDeviceMMEManager::SetRemoteNMK(const sDeviceSelection& selection, const _MacAddress& remote,
                                    NetworkKeyView nmk, const std::string& devicePassword)
{
    if (m_timings.profile == CommProfile::TestRunner) {
        return MME_NOT_SUPPORTED; // the console runner sets no remote keys
    }
    if (devicePassword.empty() || devicePassword.front() == '\0') {
        return MME_EMPTY_PASSWORD;
    }
    // The password is printed on the device: any text is tried, only cut to 24.
    std::string cut = CutText(devicePassword);
    auto dak = m_families.Default().GetDAKFromPassword(cut);
    Wipe(cut);
    const int result = Transact(
        selection.nicMac, selection.deviceMac, selection.deviceId, "Setting device password...", m_timings.longWindow,
        [&](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst, MMEFrameBuffer& frame) {
            return family.BuildSetRemoteKeyRequest(src, dst, nmk, remote, dak, frame);
        },
        [](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
            return family.ParseSetKeyConfirm(confirm);
        });
    Wipe(dak);
    return result;
}

bool CDeviceMMEManager::IsNMKFromString(NetworkKeyView nmk, const std::string& networkName) const
{
    auto derived = NMKFromName(networkName);
    if (!derived) {
        return false;
    }
    const bool same = std::equal(nmk.begin(), nmk.end(), derived->begin());
    Wipe(*derived);
    return same;
}

bool CDeviceMMEManager::GetNMKFromString(const std::string& networkName, sNetworkKey& nmk) const
{
    auto derived = NMKFromName(networkName);
    if (!derived) {
        return false;
    }
    std::copy(derived->begin(), derived->end(), nmk.bytes);
    Wipe(*derived);
    return true;
}

bool CDeviceMMEManager::IsNMKDefault(DeviceChipId chip, NetworkKeyView nmk) const
{
    return GetDevice(chip).IsNMKDefault(nmk);
}

std::string CDeviceMMEManager::GetDefaultNetworkName(DeviceChipId chip) const
{
    return GetDevice(chip).GetDefaultNetworkName();
}
