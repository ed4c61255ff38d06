#include "devicelogic/comm/engine/CDeviceMMEManager_ZEM.h"

#include <algorithm>

#include "devicelogic/comm/families/CDeviceBrivo_ZEM.h"
#include "devicelogic/comm/families/CDeviceCaldra_ZEM.h"
#include "devicelogic/comm/families/CDeviceEttrin_ZEM.h"

namespace {

size_t Index(ZemFamily family)
{
    return static_cast<size_t>(family);
}

bool IsNNIChip(DeviceChipId chip)
{
    const ChipTraits* row = FindChipTraits(chip);
    return chip != CHIP_DEFAULT && row != nullptr && row->family == ChipFamily::Ettrin;
}

// The block's bytes; empty (no data) when the length does not fit the buffer.
std::span<uint8_t> Bytes(sPIBBuffer& pib)
{
    if (pib.length <= 0 || static_cast<size_t>(pib.length) > pib.data.size()) {
        return {};
    }
    return std::span(pib.data).first(static_cast<size_t>(pib.length));
}

} // namespace

CDeviceMMEManager_ZEM& CDeviceMMEManager_ZEM::GetInstance()
{
    static CDeviceMMEManager_ZEM manager(CDeviceMMEManager::GetInstance());
    return manager;
}

CDeviceMMEManager_ZEM::CDeviceMMEManager_ZEM(CDeviceMMEManager& engine) : m_engine(engine)
{
    m_devices[Index(ZemFamily::Oskel)] = std::make_unique<CDeviceOskel_ZEM>();
    m_devices[Index(ZemFamily::Brivo)] = std::make_unique<CDeviceBrivo_ZEM>();
    m_devices[Index(ZemFamily::Caldra)] = std::make_unique<CDeviceCaldra_ZEM>();
    m_devices[Index(ZemFamily::Ettrin)] = std::make_unique<CDeviceEttrin_ZEM>();
}

CDeviceMMEManager_ZEM::~CDeviceMMEManager_ZEM() = default;

const CDeviceOskel_ZEM& CDeviceMMEManager_ZEM::GetZEMDevice(DeviceChipId chip) const
{
    return *m_devices[Index(ZemFamilyForChip(chip))];
}

const CDeviceOskel_ZEM* CDeviceMMEManager_ZEM::GetPIBDevice(DeviceChipId chip) const
{
    const ChipTraits* row = FindChipTraits(chip);
    if (chip == CHIP_DEFAULT || row == nullptr) {
        return nullptr;
    }
    // The PIB comes back on the chip's own transfer path, so the confirm form
    // and the block form follow from the path and the family.
    if (row->transfer == TransferPath::ModuleOperation) {
        return m_devices[Index(row->family == ChipFamily::Ettrin ? ZemFamily::Ettrin : ZemFamily::Caldra)].get();
    }
    switch (row->family) {
    case ChipFamily::Oskel:
        return m_devices[Index(ZemFamily::Oskel)].get();
    case ChipFamily::Brivo:
    case ChipFamily::Denmor:
        return m_devices[Index(ZemFamily::Brivo)].get();
    default:
        return nullptr;
    }
}

int CDeviceMMEManager_ZEM::GetNMKFromPIB(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk)
{
    const CDeviceOskel_ZEM* zem = GetPIBDevice(selection.deviceId);
    if (zem == nullptr) {
        return MME_NOT_SUPPORTED;
    }
    return TransferPathForChip(selection.deviceId) == TransferPath::ModuleOperation
               ? ReadNMKWithModuleOperation(selection, *zem, nmk)
               : ReadNMKWithReadModule(selection, *zem, nmk);
}

int CDeviceMMEManager_ZEM::ReadNMKWithReadModule(const sDeviceSelection& selection, const CDeviceOskel_ZEM& zem,
                                                 std::span<uint8_t, 16> nmk)
{
    const auto build = [](const CDeviceOskel& family, const _MacAddress& source, const _MacAddress& destination,
                          MMEFrameBuffer& frame) {
        sMMEParams params;
        params.sourceMac = source;
        params.destinationMac = destination;
        params.readChunk = static_cast<uint32_t>(family.GetMaxReadChunk());
        params.readOffset = 0;
        return family.BuildReadModuleRequest(params, static_cast<uint32_t>(family.GetPIBLength()), frame);
    };
    const auto parse = [&](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
        // The family's own parser checks type and status first.
        const auto total = static_cast<uint32_t>(std::max(family.GetPIBLength(), 0));
        std::vector<uint8_t> chunk(total);
        sMMEParams params;
        params.operation = MME_OP_READ_PIB;
        params.readBuffer = chunk.data();
        params.readCapacity = total;
        if (int parsed = family.ParseReadModuleConfirm(confirm, params, total);
            parsed != MME_OK && parsed != MME_MORE) {
            return parsed;
        }
        return zem.GetNMKFromPIB(confirm, nmk);
    };
    return m_engine.Transact(selection.nicMac, selection.deviceMac, selection.deviceId, "",
                             m_engine.Timings().shortWindow, build, parse);
}

int CDeviceMMEManager_ZEM::ReadNMKWithModuleOperation(const sDeviceSelection& selection,
                                                      const CDeviceOskel_ZEM& zem, std::span<uint8_t, 16> nmk)
{
    const auto build = [](const CDeviceOskel& family, const _MacAddress& source, const _MacAddress& destination,
                          MMEFrameBuffer& frame) {
        sMMEParams params;
        params.sourceMac = source;
        params.destinationMac = destination;
        params.operation = MME_OP_READ_PIB;
        params.readTotal = 0;
        return family.BuildWriteRequest(params, frame);
    };
    const auto parse = [&](const CDeviceOskel&, std::span<const uint8_t> confirm) {
        return zem.GetNMKFromPIB(confirm, nmk);
    };
    // The whole window is waited: a device slower than a fraction of it
    // still gives its key.
    return m_engine.Transact(selection.nicMac, selection.deviceMac, selection.deviceId, "",
                             m_engine.Timings().shortWindow, build, parse);
}

int CDeviceMMEManager_ZEM::UpdateMulticastList(const sDeviceSelection& selection, std::span<uint8_t> pib,
                                               std::span<const PibAddress> addresses)
{
    const CDeviceOskel_ZEM* zem = GetPIBDevice(selection.deviceId);
    if (zem == nullptr) {
        return MME_NOT_SUPPORTED;
    }
    m_engine.ReportStatus(0, "Updating multicast addresses in the PIB...");
    return zem->UpdateMulticastList(pib, addresses);
}

int CDeviceMMEManager_ZEM::GetNNIConfig(const sDeviceSelection& selection, std::span<uint8_t> pib, int& enable,
                                        int& threshold)
{
    if (!IsNNIChip(selection.deviceId)) {
        return MME_NOT_SUPPORTED;
    }
    return GetZEMDevice(selection.deviceId).GetNNIConfig(pib, enable, threshold);
}

int CDeviceMMEManager_ZEM::SetNNIConfig(const sDeviceSelection& selection, std::span<uint8_t> pib, int enable,
                                        int threshold)
{
    if (!IsNNIChip(selection.deviceId)) {
        return MME_NOT_SUPPORTED;
    }
    m_engine.ReportStatus(0, "Setting the NNI Configuration to the Device...");
    return GetZEMDevice(selection.deviceId).SetNNIConfig(pib, enable, threshold);
}

int CDeviceMMEManager_ZEM::UpdateMulticastList(const sDeviceSelection& selection, sPIBBuffer& pib,
                                               std::span<const PibAddress> addresses)
{
    return UpdateMulticastList(selection, Bytes(pib), addresses);
}

int CDeviceMMEManager_ZEM::GetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int& enable,
                                        int& threshold)
{
    return GetNNIConfig(selection, Bytes(pib), enable, threshold);
}

int CDeviceMMEManager_ZEM::SetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int enable,
                                        int threshold)
{
    return SetNNIConfig(selection, Bytes(pib), enable, threshold);
}
