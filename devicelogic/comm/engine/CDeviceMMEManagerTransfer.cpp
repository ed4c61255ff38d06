// CDeviceMMEManager: firmware and parameter blocks written to a device on
// either transfer path, and a device's parameter block read back.
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

#include <algorithm>
#include <new>

#include "devicelogic/imagecore/ImageChecksum.h"

namespace {

// A firmware chunk of a module-operation upgrade is sent again this often
// when its window closes without a confirm.
constexpr int kChunkRetries = 3;

// Which protocol the chip takes: the table's path, and only when the family
// object chosen for the chip speaks it; nullopt for an unknown chip.
std::optional<TransferPath> RouteFor(const CDeviceOskel& family, DeviceChipId chip)
{
    const ChipTraits* row = FindChipTraits(chip);
    if (row == nullptr || chip == CHIP_DEFAULT || row->transfer != family.GetTransferPath()) {
        return std::nullopt;
    }
    return row->transfer;
}

// A PIB buffer with a length it really holds, of one whole block of the
// family: a block of another size is refused, never given the family's
// length field and checksums.
bool HoldsWholeBlock(const CDeviceOskel& family, const sPIBBuffer& pib)
{
    return pib.length > 0 && static_cast<size_t>(pib.length) <= pib.data.size() &&
           family.IsWholeBlock(std::span(pib.data).first(static_cast<size_t>(pib.length)));
}

} // namespace

void CDeviceMMEManager::ReportPhase(const std::string& text, bool first)
{
    if (first || m_timings.profile != CommProfile::TestRunner) {
        ReportStatus(0, text);
    }
}

int CDeviceMMEManager::CheckRoute(const sDeviceSelection& selection, TransferPath path) const
{
    _MacAddress spoofed;
    if (!GetSpoofedMac(selection.nicMac, spoofed)) {
        return MME_UNKNOWN_NIC;
    }
    auto route = RouteFor(GetDevice(selection.deviceId), selection.deviceId);
    return route && *route == path ? MME_OK : MME_NOT_SUPPORTED;
}

int CDeviceMMEManager::TransferStep(const sDeviceSelection& selection, sMMEParams& params, TransferStepKind kind)
{
    return Transact(
        selection.nicMac, selection.deviceMac, selection.deviceId, "", m_timings.longWindow,
        [&](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst, MMEFrameBuffer& frame) {
            params.sourceMac = src;
            params.destinationMac = dst;
            switch (kind) {
            case TransferStepKind::Write:
                return family.BuildWriteRequest(params, frame);
            case TransferStepKind::Commit:
                return family.BuildCommitRequest(params, frame);
            case TransferStepKind::ReadModule:
                return family.BuildReadModuleRequest(params, static_cast<uint32_t>(family.GetPIBLength()), frame);
            }
            return static_cast<int>(MME_FAIL);
        },
        [&](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
            switch (kind) {
            case TransferStepKind::Write:
                return family.ParseWriteConfirm(confirm, params);
            case TransferStepKind::Commit:
                return family.ParseCommitConfirm(confirm);
            case TransferStepKind::ReadModule:
                return family.ParseReadModuleConfirm(confirm, params,
                                                     static_cast<uint32_t>(family.GetPIBLength()));
            }
            return static_cast<int>(MME_FAIL);
        });
}

int CDeviceMMEManager::RunChunks(const sDeviceSelection& selection, sMMEParams& params, TransferStepKind kind,
                                 ProgressField progress, int retries)
{
    int missed = 0; // fresh for every image
    for (;;) {
        const uint32_t before = params.*progress;
        const int result = TransferStep(selection, params, kind);
        if (result == MME_TIMEOUT && missed < retries) {
            ++missed; // the offset moves only on a confirm: the same chunk goes again
            continue;
        }
        if (result != MME_MORE) {
            return result;
        }
        missed = 0;
        if (params.*progress <= before) {
            return MME_FAIL; // a device or builder that makes no progress would loop forever
        }
    }
}

int CDeviceMMEManager::UpgradeDevice(const sDeviceSelection& selection, sMMEParams& params)
{
    auto route = RouteFor(GetDevice(selection.deviceId), selection.deviceId);
    if (!route) {
        return MME_NOT_SUPPORTED;
    }
    return *route == TransferPath::ModuleOperation ? UpgradeWithModuleOperation(selection, params)
                                                   : UpgradeWithWriteModule(selection, params);
}

int CDeviceMMEManager::UpgradeWithWriteModule(const sDeviceSelection& selection, sMMEParams& params)
{
    if (int routed = CheckRoute(selection, TransferPath::WriteModule); routed != MME_OK) {
        return routed;
    }
    if (params.firmwareImage == nullptr || params.pibImage == nullptr || params.firmwareLength == 0 ||
        params.pibLength == 0) {
        return MME_BAD_ARGUMENT;
    }
    // The PIB's checksum fields are set on a copy before any byte goes out: a
    // block that cannot take them stops the upgrade before the firmware is written.
    std::vector<uint8_t> pib;
    try {
        pib.assign(params.pibImage, params.pibImage + params.pibLength);
    } catch (const std::bad_alloc&) {
        return MME_NO_MEMORY;
    }
    if (int set = GetDevice(selection.deviceId).SetPIBChecksum(pib); set != MME_OK) {
        return set;
    }
    const uint8_t* callerPib = params.pibImage;
    params.pibImage = pib.data();
    params.chipId = selection.deviceId;

    ReportPhase("Writing firmware to device...", true);
    params.operation = MME_OP_WRITE_FIRMWARE;
    params.chunkProgress = 0;
    int result = RunChunks(selection, params, TransferStepKind::Write, &sMMEParams::chunkProgress, 0);
    if (result == MME_OK) {
        ReportPhase("Writing PIB to device...", false);
        params.operation = MME_OP_WRITE_PIB;
        params.chunkProgress = 0;
        result = RunChunks(selection, params, TransferStepKind::Write, &sMMEParams::chunkProgress, 0);
    }
    // A partly written image is never committed.
    if (result == MME_OK) {
        ReportPhase("Committing Firmware and PIB...", false);
        params.operation = MME_OP_COMMIT;
        result = TransferStep(selection, params, TransferStepKind::Commit);
    }
    params.pibImage = callerPib;
    return result;
}

int CDeviceMMEManager::UpgradeWithModuleOperation(const sDeviceSelection& selection, sMMEParams& params)
{
    if (int routed = CheckRoute(selection, TransferPath::ModuleOperation); routed != MME_OK) {
        return routed;
    }
    params.chipId = selection.deviceId;
    ReportPhase("Writing firmware to device...", true);
    params.operation = MME_OP_START_ALL;
    params.moduleOffset = 0;
    if (int started = TransferStep(selection, params, TransferStepKind::Write); started != MME_OK) {
        return started;
    }
    ReportPhase("Writing PIB to device...", false);
    params.operation = MME_OP_WRITE_PIB;
    params.moduleOffset = 0;
    if (int written = RunChunks(selection, params, TransferStepKind::Write, &sMMEParams::moduleOffset, 0);
        written != MME_OK) {
        return written;
    }
    ReportPhase("Writing firmware to device...", false);
    params.operation = MME_OP_WRITE_FIRMWARE;
    params.moduleOffset = 0;
    if (int written = RunChunks(selection, params, TransferStepKind::Write, &sMMEParams::moduleOffset,
                                    kChunkRetries);
        written != MME_OK) {
        return written;
    }
    ReportPhase("Committing firmware and PIB to device...", false);
    params.operation = MME_OP_COMMIT;
    params.moduleOffset = 0;
    return TransferStep(selection, params, TransferStepKind::Write);
}

int CDeviceMMEManager::WritePIB(const sDeviceSelection& selection, sPIBBuffer& pib, uint8_t option1,
                                uint8_t option2, int unused)
{
    (void)unused;
    auto route = RouteFor(GetDevice(selection.deviceId), selection.deviceId);
    if (!route) {
        return MME_NOT_SUPPORTED;
    }
    return *route == TransferPath::ModuleOperation ? WritePIBWithModuleOperation(selection, pib, option1, option2)
                                                   : WritePIBWithWriteModule(selection, pib);
}

int CDeviceMMEManager::WritePIBWithWriteModule(const sDeviceSelection& selection, sPIBBuffer& pib)
{
    if (int routed = CheckRoute(selection, TransferPath::WriteModule); routed != MME_OK) {
        return routed;
    }
    if (!HoldsWholeBlock(GetDevice(selection.deviceId), pib)) {
        return MME_BAD_ARGUMENT;
    }
    ReportStatus(0, "Writing PIB to device...");
    const std::span<uint8_t> block(pib.data.data(), static_cast<size_t>(pib.length));
    if (int set = GetDevice(selection.deviceId).SetPIBChecksum(block); set != MME_OK) {
        return set;
    }
    sMMEParams params;
    params.pibImage = block.data();
    params.pibLength = static_cast<uint32_t>(block.size());
    params.pibChecksum = halvex::ComputeImageChecksum(block.data(), block.size() / 4);
    params.chipId = selection.deviceId;
    params.operation = MME_OP_WRITE_PIB;
    params.chunkProgress = 0;
    // A partly written block is never committed.
    if (int written = RunChunks(selection, params, TransferStepKind::Write, &sMMEParams::chunkProgress, 0);
        written != MME_OK) {
        return written;
    }
    ReportPhase("Committing PIB to device...", false);
    params.operation = MME_OP_COMMIT_PIB;
    return TransferStep(selection, params, TransferStepKind::Commit);
}

int CDeviceMMEManager::WritePIBWithModuleOperation(const sDeviceSelection& selection, sPIBBuffer& pib,
                                                   uint8_t option1, uint8_t option2)
{
    if (int routed = CheckRoute(selection, TransferPath::ModuleOperation); routed != MME_OK) {
        return routed;
    }
    if (!HoldsWholeBlock(GetDevice(selection.deviceId), pib)) {
        return MME_BAD_ARGUMENT;
    }
    sMMEParams params;
    params.pibImage = pib.data.data();
    params.pibLength = static_cast<uint32_t>(pib.length);
    params.chipId = selection.deviceId;
    params.pibChecksum = halvex::ComputeImageChecksum(params.pibImage, params.pibLength / 4);
    ReportStatus(0, "Writing PIB to device...");
    params.operation = MME_OP_START_PIB;
    if (int started = TransferStep(selection, params, TransferStepKind::Write); started != MME_OK) {
        return started;
    }
    params.operation = MME_OP_WRITE_PIB;
    params.moduleOffset = 0;
    if (int written = RunChunks(selection, params, TransferStepKind::Write, &sMMEParams::moduleOffset, 0);
        written != MME_OK) {
        return written;
    }
    params.operation = MME_OP_COMMIT;
    params.commitFlags[1] = option1;
    params.commitFlags[3] = option2;
    return TransferStep(selection, params, TransferStepKind::Write);
}

int CDeviceMMEManager::ReadPIB(const sDeviceSelection& selection, sPIBBuffer& pib)
{
    const CDeviceOskel& family = GetDevice(selection.deviceId);
    auto route = RouteFor(family, selection.deviceId);
    if (!route) {
        return MME_NOT_SUPPORTED;
    }
    const int n = family.GetPIBLength();
    if (n < 1) {
        return MME_INIT_FAILED;
    }
    try {
        pib.data.assign(static_cast<size_t>(n) * 2, 0);
    } catch (const std::bad_alloc&) {
        return MME_NO_MEMORY;
    }
    pib.chipId = selection.deviceId;
    pib.capacity = n * 2;
    pib.length = 0;
    return *route == TransferPath::ModuleOperation ? ReadPIBWithModuleOperation(selection, pib)
                                                   : ReadPIBWithReadModule(selection, pib);
}

int CDeviceMMEManager::ReadPIBWithReadModule(const sDeviceSelection& selection, sPIBBuffer& pib)
{
    return ReadPIBOn(selection, pib, TransferPath::WriteModule);
}

int CDeviceMMEManager::ReadPIBWithModuleOperation(const sDeviceSelection& selection, sPIBBuffer& pib)
{
    return ReadPIBOn(selection, pib, TransferPath::ModuleOperation);
}

int CDeviceMMEManager::ReadPIBOn(const sDeviceSelection& selection, sPIBBuffer& pib, TransferPath path)
{
    if (int routed = CheckRoute(selection, path); routed != MME_OK) {
        return routed;
    }
    ReportStatus(0, "Reading PIB from device...");
    sMMEParams params;
    params.chipId = selection.deviceId;
    params.operation = MME_OP_READ_PIB;
    params.readBuffer = pib.data.data();
    params.readCapacity = static_cast<uint32_t>(pib.data.size());
    // Read-module chunks go by offset; module-operation reads go on until a
    // confirm without data.
    const bool module = path == TransferPath::ModuleOperation;
    const ProgressField progress = module ? &sMMEParams::readTotal : &sMMEParams::readOffset;
    int result =
        RunChunks(selection, params, module ? TransferStepKind::Write : TransferStepKind::ReadModule, progress, 0);
    // A read ends exactly at the block's end: one that stops short of it, or
    // runs past it, read no block of this family.
    if (result == MME_OK &&
        !GetDevice(selection.deviceId).IsWholeBlock(std::span(pib.data).first(params.*progress))) {
        result = MME_READ_FAILED;
    }
    pib.length = result == MME_OK ? static_cast<int32_t>(params.*progress) : 0;
    return result;
}

int CDeviceMMEManager::SetImageChecksum(const sDeviceSelection& selection, std::span<uint8_t> image) const
{
    return GetDevice(selection.deviceId).SetPIBChecksum(image);
}

int CDeviceMMEManager::VerifyPIBImage(const sDeviceSelection& selection, std::span<const uint8_t> image,
                                      uint8_t& type) const
{
    return GetDevice(selection.deviceId).VerifyPIBImage(selection.deviceId, image, type);
}

int CDeviceMMEManager::VerifyFirmwareImage(const sDeviceSelection& selection, std::span<const uint8_t> image,
                                           uint8_t& type) const
{
    return GetDevice(selection.deviceId).VerifyFirmwareImage(selection.deviceId, image, type);
}
