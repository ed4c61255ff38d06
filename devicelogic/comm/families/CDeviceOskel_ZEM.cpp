#include "devicelogic/comm/families/CDeviceOskel_ZEM.h"

#include <algorithm>
#include <vector>

#include "devicelogic/comm/frames/MMEFrame.h"
#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/CPIBMgr_Oskel.h"

using halvex::PIBStatus;

namespace {

constexpr size_t kBodyMmv0 = 17;
constexpr size_t kBodyMmv1 = 19;
constexpr size_t kReadStatus = 3;
constexpr size_t kReadLength = 9;
constexpr size_t kReadData = 19;

constexpr size_t kModuleStatus = 20;
constexpr size_t kModuleLength = 41;
constexpr size_t kModuleData = 47;

// Hands the stated data to the manager in a buffer of its own (the managers
// take mutable blocks); 1 when the length leaves the frame.
int KeyFromChunk(std::span<const uint8_t> confirm, size_t dataOff, size_t length, std::span<uint8_t, 16> nmk,
                 PIBStatus (*read)(std::span<uint8_t>, std::span<uint8_t, 16>))
{
    if (dataOff > confirm.size() || length > confirm.size() - dataOff) {
        return MME_FAIL;
    }
    std::vector<uint8_t> chunk(confirm.begin() + static_cast<std::ptrdiff_t>(dataOff),
                               confirm.begin() + static_cast<std::ptrdiff_t>(dataOff + length));
    std::array<uint8_t, 16> key{};
    const PIBStatus status = read(chunk, key);
    if (status == PIBStatus::PIB_OK) {
        std::copy(key.begin(), key.end(), nmk.begin());
    }
    return halvex::ToInt(status);
}

} // namespace

int CDeviceOskel_ZEM::ReadModuleKey(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk, KeyReader read)
{
    if (confirm.empty()) {
        return MME_BAD_ARGUMENT;
    }
    if (confirm.size() <= mme::kOffMmv) {
        return MME_WRONG_CONFIRM;
    }
    const size_t body = confirm[mme::kOffMmv] == 0 ? kBodyMmv0 : kBodyMmv1;
    if (confirm.size() < body + kReadData) {
        return MME_WRONG_CONFIRM;
    }
    if (const uint8_t status = confirm[body + kReadStatus]; status != 0) {
        return status;
    }
    return KeyFromChunk(confirm, body + kReadData, halvex::LoadLe16(&confirm[body + kReadLength]), nmk, read);
}

int CDeviceOskel_ZEM::ModuleOperationKey(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk,
                                         KeyReader read)
{
    if (confirm.empty()) {
        return MME_BAD_ARGUMENT;
    }
    const auto header = mme::ParseHeader(confirm);
    if (!header || header->mmType != mme::MMTYPE_MODULE_OPERATION_REQ + 1 || confirm.size() < kModuleData) {
        return MME_WRONG_CONFIRM;
    }
    if (const uint16_t status = halvex::LoadLe16(&confirm[kModuleStatus]); status != 0) {
        return status;
    }
    return KeyFromChunk(confirm, kModuleData, halvex::LoadLe16(&confirm[kModuleLength]), nmk, read);
}

int CDeviceOskel_ZEM::AddMulticast(std::span<uint8_t> pib, std::span<const PibAddress> addresses,
                                   MulticastUpdater update)
{
    if (pib.empty() || addresses.empty()) {
        return MME_BAD_ARGUMENT;
    }
    return halvex::ToInt(update(pib, addresses));
}

int CDeviceOskel_ZEM::GetNMKFromPIB(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk) const
{
    return ReadModuleKey(confirm, nmk, [](std::span<uint8_t> pib, std::span<uint8_t, 16> key) {
        return halvex::CPIBMgr_Oskel::GetInstance().GetNMK(pib, key);
    });
}

int CDeviceOskel_ZEM::UpdateMulticastList(std::span<uint8_t> pib, std::span<const PibAddress> addresses) const
{
    return AddMulticast(pib, addresses, [](std::span<uint8_t> block, std::span<const PibAddress> list) {
        return halvex::CPIBMgr_Oskel::GetInstance().UpdateMulticastList(block, list);
    });
}

int CDeviceOskel_ZEM::GetNNIConfig(std::span<uint8_t>, int&, int&) const
{
    return MME_OK;
}

int CDeviceOskel_ZEM::SetNNIConfig(std::span<uint8_t>, int, int) const
{
    return MME_OK;
}
