#include "devicelogic/comm/families/CDeviceCaldra.h"

#include <algorithm>
#include <new>
#include <random>

#include "devicelogic/comm/families/ImageChecks.h"
#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/imagecore/ImageChecksum.h"

using namespace mme;

namespace {

constexpr size_t kStartLength = 167;
constexpr size_t kWriteLength = 1252;
constexpr size_t kCommitLength = 49;
constexpr size_t kReadLength = 47;
constexpr uint32_t kModuleChunk = 1200;

enum ModuleOpCode : uint16_t {
    kOpRead = 0x00,
    kOpStart = 0x10,
    kOpWrite = 0x11,
    kOpCommit = 0x12,
};

// A confirm puts its u16 status and u16 error code at 20 and repeats the
// request's body behind them: a request field at n stands at n + 4. Only a
// read's length differs: the confirm states there the length it sends.
constexpr size_t kEchoShift = 4;
constexpr size_t kOffOpCode = 25;      // u16
constexpr size_t kOffSession = 33;     // u32: start, chunk, commit
constexpr size_t kOffChunkModule = 38; // u16
constexpr size_t kOffChunkOffset = 44; // u32
constexpr size_t kOffReadModule = 33;  // u16
constexpr size_t kOffReadLength = 37;  // u16
constexpr size_t kOffReadOffset = 39;  // u32

// True when the confirm repeats the request's `width` bytes at `at`.
bool Echoes(const FrameReader& request, const FrameReader& confirm, size_t at, size_t width)
{
    const auto asked = request.Bytes(at, width);
    const auto echoed = confirm.Bytes(at + kEchoShift, width);
    return asked && echoed && std::equal(asked->begin(), asked->end(), echoed->begin());
}

void PutCommon(std::span<uint8_t> f, uint16_t opCode, uint16_t dataLength)
{
    f[24] = 1;
    PutU16(f, 25, opCode);
    PutU16(f, 27, dataLength);
}

// A read of `length` bytes of the PIB module from `offset`.
MMEFrameBuffer ModuleRead(const _MacAddress& source, const _MacAddress& destination, uint16_t length,
                          uint32_t offset)
{
    auto f = NewFrame(kReadLength, source, destination, 0, MMTYPE_MODULE_OPERATION_REQ);
    PutCommon(f, kOpRead, 18);
    PutU16(f, 33, kModulePib);
    PutU16(f, 37, length);
    PutU32(f, 39, offset);
    return f;
}

uint32_t NewSession()
{
    static thread_local std::mt19937 random{std::random_device{}()};
    return static_cast<uint32_t>(random() & 0x7FFFFFFF);
}

} // namespace

int CDeviceCaldra::ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const
{
    return ParseVersionByRule(frame, info, VersionRuleKind::Caldra);
}

int CDeviceCaldra::BuildWriteRequest(sMMEParams& params, MMEFrameBuffer& frame) const
{
    frame.clear();
    try {
        switch (params.operation) {
        case MME_OP_START_ALL:
        case MME_OP_START_PIB:
            return BuildSessionStart(params, frame);
        case MME_OP_WRITE_PIB:
        case MME_OP_WRITE_FIRMWARE: {
            const bool pib = params.operation == MME_OP_WRITE_PIB;
            const uint8_t* image = pib ? params.pibImage : params.firmwareImage;
            const uint32_t length = pib ? params.pibLength : params.firmwareLength;
            if (image == nullptr || params.moduleOffset > length) {
                return MME_FAIL;
            }
            const uint32_t chunk = std::min(kModuleChunk, length - params.moduleOffset);
            frame = NewFrame(kWriteLength, params.sourceMac, params.destinationMac, 0, MMTYPE_MODULE_OPERATION_REQ);
            PutCommon(frame, kOpWrite, static_cast<uint16_t>(chunk + 23));
            PutU32(frame, 33, static_cast<uint32_t>(params.session));
            frame[37] = pib ? 0 : 1;
            PutU16(frame, 38, pib ? kModulePib : kModuleFirmware);
            PutU16(frame, 42, static_cast<uint16_t>(chunk));
            PutU32(frame, 44, params.moduleOffset);
            std::copy_n(image + params.moduleOffset, chunk, frame.begin() + 48);
            params.chunkProgress = chunk;
            return MME_OK;
        }
        case MME_OP_COMMIT: {
            frame = NewFrame(kCommitLength, params.sourceMac, params.destinationMac, 0, MMTYPE_MODULE_OPERATION_REQ);
            PutCommon(frame, kOpCommit, 20);
            PutU32(frame, 33, static_cast<uint32_t>(params.session));
            uint32_t flags = 0;
            flags |= params.commitFlags[0] ? 1u : 0u;
            flags |= params.commitFlags[1] ? 2u : 0u;
            flags |= params.commitFlags[2] ? 0x80000000u : 0u;
            if (params.commitFlags[3] && IsAcceptedByRule(params.chipId, kRuleEttrin)) {
                flags |= 0x40000000u;
            }
            PutU32(frame, 37, flags);
            params.chunkProgress = 0;
            return MME_OK;
        }
        case MME_OP_READ_PIB:
            frame = ModuleRead(params.sourceMac, params.destinationMac, static_cast<uint16_t>(kModuleChunk),
                               params.readTotal);
            params.chunkProgress = kModuleChunk;
            return MME_OK;
        default:
            return MME_FAIL;
        }
    } catch (const std::bad_alloc&) {
        frame.clear();
        return MME_NO_MEMORY;
    }
}

int CDeviceCaldra::ParseWriteConfirm(std::span<const uint8_t> frame, sMMEParams& params) const
{
    FrameReader r(frame);
    auto status = r.U16(20);
    // A confirm of another type is a wrong confirm, never a success.
    if (!HasType(frame, MMTYPE_MODULE_OPERATION_REQ + 1) || !status) {
        return MME_WRONG_CONFIRM;
    }
    switch (params.operation) {
    case MME_OP_START_ALL:
    case MME_OP_START_PIB:
        return *status != 0 ? MME_SESSION_FAILED : MME_OK;
    case MME_OP_COMMIT:
        return *status != 0 ? MME_COMMIT_FAILED : MME_OK;
    case MME_OP_WRITE_PIB:
    case MME_OP_WRITE_FIRMWARE: {
        const bool pib = params.operation == MME_OP_WRITE_PIB;
        if (*status != 0) {
            return pib ? MME_PIB_WRITE_FAILED : MME_FW_WRITE_FAILED;
        }
        const uint32_t length = pib ? params.pibLength : params.firmwareLength;
        params.moduleOffset += params.chunkProgress;
        return params.moduleOffset < length ? MME_MORE : MME_OK;
    }
    case MME_OP_READ_PIB: {
        if (*status != 0) {
            return *status; // refused: the adapter's status, as a read-module read gives it
        }
        auto length = r.U16(41);
        if (!length) {
            return MME_WRONG_CONFIRM;
        }
        if (*length == 0) {
            return MME_OK; // end of the PIB
        }
        return AppendReadData(frame, 47, *length, params, params.readTotal) ? MME_MORE : MME_FAIL;
    }
    default:
        return MME_FAIL;
    }
}

int CDeviceCaldra::BuildFenceRequest(const _MacAddress& source, const _MacAddress& destination, uint32_t serial,
                                     MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return ModuleRead(source, destination, kFenceLength, FenceOffset(serial)); });
}

bool CDeviceCaldra::AnswersRequest(std::span<const uint8_t> request, std::span<const uint8_t> confirm) const
{
    if (!HasType(request, MMTYPE_MODULE_OPERATION_REQ)) {
        return CDeviceBrivo::AnswersRequest(request, confirm);
    }
    const FrameReader q(request);
    const FrameReader c(confirm);
    const auto op = q.U16(kOffOpCode);
    if (!op || !Echoes(q, c, kOffOpCode, 2)) {
        return false;
    }
    switch (*op) {
    case kOpStart:
    case kOpCommit:
        return Echoes(q, c, kOffSession, 4);
    case kOpWrite:
        return Echoes(q, c, kOffSession, 4) && Echoes(q, c, kOffChunkModule, 2) && Echoes(q, c, kOffChunkOffset, 4);
    case kOpRead: {
        const auto asked = q.U16(kOffReadLength);
        const auto sent = c.U16(kOffReadLength + kEchoShift);
        return Echoes(q, c, kOffReadModule, 2) && Echoes(q, c, kOffReadOffset, 4) && asked && sent && *sent <= *asked;
    }
    default:
        return false;
    }
}

bool CDeviceCaldra::IsWholeBlock(std::span<const uint8_t> image) const
{
    const auto pib = halvex::CNvmImageView(image).FindFirst(halvex::NvmImageType::Pib);
    return pib && GetPIBLength() > 0 && pib->header.imageLength == static_cast<uint32_t>(GetPIBLength()) &&
           NvmChainEnd(image) == image.size();
}

int CDeviceCaldra::BuildSessionStart(sMMEParams& params, MMEFrameBuffer& frame) const
{
    const bool all = params.operation == MME_OP_START_ALL;
    if (params.pibImage == nullptr || (all && params.firmwareImage == nullptr)) {
        return MME_FAIL;
    }
    const std::span<const uint8_t> pib(params.pibImage, params.pibLength);
    if (!halvex::CNvmImageView(pib).FindFirst(halvex::NvmImageType::Pib)) {
        return MME_IMAGE_INVALID;
    }
    frame = NewFrame(kStartLength, params.sourceMac, params.destinationMac, 0, MMTYPE_MODULE_OPERATION_REQ);
    PutCommon(frame, kOpStart, 133);
    params.session = static_cast<int32_t>(NewSession());
    PutU32(frame, 33, static_cast<uint32_t>(params.session));
    frame[37] = all ? 2 : 1;
    PutU16(frame, 38, kModulePib);
    PutU32(frame, 42, params.pibLength);
    const uint32_t pibSum = halvex::ComputeImageChecksum(pib);
    PutU32(frame, 46, pibSum);
    if (all) {
        PutU16(frame, 50, kModuleFirmware);
        PutU32(frame, 54, params.firmwareLength);
        PutU32(frame, 58, halvex::ComputeImageChecksum(params.firmwareImage, params.firmwareLength / 4));
    } else {
        params.pibChecksum = pibSum;
    }
    params.chunkProgress = 0;
    return MME_OK;
}

int CDeviceCaldra::SetPIBChecksum(std::span<uint8_t> image) const
{
    return FinalizeNvmPIBHeader(image) == MME_OK ? MME_OK : MME_FAIL;
}

int CDeviceCaldra::VerifyPIBImage(DeviceChipId chip, std::span<const uint8_t> image, uint8_t& type) const
{
    return VerifyNvmChain(chip, image, type);
}

int CDeviceCaldra::VerifyFirmwareImage(DeviceChipId chip, std::span<const uint8_t> image, uint8_t& type) const
{
    return VerifyNvmChain(chip, image, type);
}
