#include "devicelogic/comm/families/CDeviceOskel.h"

#include <algorithm>
#include <new>

#include "devicelogic/comm/families/ImageChecks.h"
#include "devicelogic/comm/frames/StationEntries.h"
#include "devicelogic/imagecore/CKeyDerivation.h"
#include "devicelogic/imagecore/ImageChecksum.h"

using namespace mme;

namespace {

constexpr size_t kVersionRequestLength = 24;
constexpr size_t kBareRequestLength = 20;
constexpr size_t kNetworkInfoV0Length = 20;
constexpr size_t kStationListV0Length = 21;
constexpr size_t kSetLocalKeyLength = 60;
constexpr size_t kSetRemoteKeyLength = 64;
constexpr size_t kPropertyFixedLength = 41;

constexpr size_t kOffVersionLength = 22;
constexpr size_t kOffVersionText = 23;
constexpr size_t kVersionTextMax = 255;

} // namespace

std::optional<MMEHeader> CDeviceOskel::ParseMMEHeader(std::span<const uint8_t> frame) const
{
    return ParseHeader(frame);
}

int CDeviceOskel::BuildGetVersionRequest(const _MacAddress& source, const _MacAddress& destination,
                                         MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(Length(kVersionRequestLength, 164), source, destination, 0, MMTYPE_GET_VERSION_REQ); });
}

int CDeviceOskel::ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const
{
    return ParseVersionByRule(frame, info, VersionRuleKind::Oskel);
}

int CDeviceOskel::ParseVersionByRule(std::span<const uint8_t> frame, sDeviceInfo& info, VersionRuleKind rule) const
{
    auto header = ParseHeader(frame);
    if (!header || header->mmType != MMTYPE_GET_VERSION_CNF) {
        return 1;
    }
    FrameReader r(frame);
    auto length = r.U8(kOffVersionLength);
    auto id = ChipIdFromVersionConfirm(frame, rule);
    if (!length || !id) {
        return MME_WRONG_CONFIRM;
    }
    // The stated text length is clamped to what the frame holds.
    const size_t available = frame.size() > kOffVersionText ? frame.size() - kOffVersionText : 0;
    const size_t copied = std::min<size_t>({*length, available, kVersionTextMax});
    std::fill(std::begin(info.version), std::end(info.version), '\0');
    std::copy_n(frame.begin() + kOffVersionText, copied, std::begin(info.version));
    info.versionLength = static_cast<int32_t>(copied);
    info.deviceId = *id;
    info.deviceMac = header->source;
    return MME_OK;
}

int CDeviceOskel::BuildNetworkInfoRequest(const _MacAddress& source, const _MacAddress& destination,
                                          MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(Length(kNetworkInfoV0Length, 1509), source, destination, 0, MMTYPE_NETWORK_INFO_REQ); });
}

int CDeviceOskel::BuildStationListRequest(const _MacAddress& source, const _MacAddress& destination,
                                          uint8_t startIndex, MMEFrameBuffer& frame) const
{
    return Build(frame, [&] {
        auto f = NewFrame(kStationListV0Length, source, destination, 0, MMTYPE_STATION_LIST_REQ);
        f[20] = startIndex;
        return f;
    });
}

int CDeviceOskel::BuildSetLocalKeyRequest(const _MacAddress& source, const _MacAddress& destination,
                                          NetworkKeyView nmk, MMEFrameBuffer& frame) const
{
    return Build(frame, [&] {
        auto f = NewFrame(kSetLocalKeyLength, source, destination, 0, MMTYPE_SET_KEY_REQ);
        f[20] = 1;
        std::copy(nmk.begin(), nmk.end(), f.begin() + 21);
        f[37] = 0x0F;
        return f;
    });
}

int CDeviceOskel::BuildSetRemoteKeyRequest(const _MacAddress& source, const _MacAddress& destination,
                                           NetworkKeyView nmk, const _MacAddress& remote, NetworkKeyView dak,
                                           MMEFrameBuffer& frame) const
{
    return Build(frame, [&] {
        auto f = NewFrame(kSetRemoteKeyLength, source, destination, 0, MMTYPE_SET_KEY_REQ);
        f[20] = 1;
        std::copy(nmk.begin(), nmk.end(), f.begin() + 21);
        f[37] = 0;
        PutMac(f, 38, remote);
        std::copy(dak.begin(), dak.end(), f.begin() + 44);
        return f;
    });
}

int CDeviceOskel::ParseSetKeyConfirm(std::span<const uint8_t> frame) const
{
    return ParseStatusConfirm(frame, MMTYPE_SET_KEY_REQ + 1);
}

int CDeviceOskel::ParseStatusConfirm(std::span<const uint8_t> frame, uint16_t confirmType) const
{
    auto status = FrameReader(frame).U8(20);
    if (!HasType(frame, confirmType) || !status) {
        return MME_WRONG_CONFIRM;
    }
    return *status;
}

int CDeviceOskel::BuildResetRequest(const _MacAddress& source, const _MacAddress& destination,
                                    MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(Length(kBareRequestLength, 21), source, destination, 0, MMTYPE_RESET_REQ); });
}

int CDeviceOskel::BuildFactoryDefaultsRequest(const _MacAddress& source, const _MacAddress& destination,
                                              MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(Length(kBareRequestLength, 21), source, destination, 0, MMTYPE_FACTORY_DEFAULTS_REQ); });
}

int CDeviceOskel::BuildSetPropertyRequest(const _MacAddress& source, const _MacAddress& destination,
                                          const sDeviceProperty& property, MMEFrameBuffer& frame) const
{
    if (property.payloadLength > kPropertyPayloadMax) {
        frame.clear();
        return MME_BAD_ARGUMENT;
    }
    return Build(frame, [&] {
        auto f = NewFrame(kPropertyFixedLength + property.payloadLength, source, destination, 0,
                          MMTYPE_SET_PROPERTY_REQ);
        if (property.kind == kPropertyKindPriority) {
            f[24] = static_cast<uint8_t>(property.option);
            PutU32(f, 28, property.value);
            PutU32(f, 32, property.kind);
            PutU32(f, 36, property.payloadLength);
            std::copy_n(std::begin(property.payload), property.payloadLength, f.begin() + 40);
        }
        return f; // the last byte stays 0
    });
}

namespace {

constexpr size_t kReadModuleLength = 28;
constexpr size_t kCommitLength = 1056;
constexpr uint8_t kReadStatusEnd = 0x20;

// The fields a read-module, write-module or commit request states and its
// confirm repeats. Request: module (commit: what to commit) 20, length u16
// 22, offset u32 24.
constexpr size_t kReqModule = 20;
constexpr size_t kReqLength = 22;
constexpr size_t kReqOffset = 24;
// Write-module confirm: status 20, module 21, count written u16 23, offset u32 25.
constexpr size_t kWriteCnfStatus = 20;
constexpr size_t kWriteCnfModule = 21;
constexpr size_t kWriteCnfCount = 23;
constexpr size_t kWriteCnfOffset = 25;
// Read-module confirm, from its body (20; 22 in version 1): status +0,
// module +4, length sent u16 +6, offset u32 +8, data +16.
constexpr size_t kReadCnfModule = 4;
constexpr size_t kReadCnfLength = 6;
constexpr size_t kReadCnfOffset = 8;
// Commit confirm: status 20, the request's commit byte 21.
constexpr size_t kCommitCnfEcho = 21;

bool WriteModuleAnswered(std::span<const uint8_t> request, std::span<const uint8_t> confirm)
{
    const FrameReader q(request);
    const FrameReader c(confirm);
    const auto module = q.U8(kReqModule);
    const auto count = q.U16(kReqLength);
    const auto offset = q.U32(kReqOffset);
    const auto status = c.U8(kWriteCnfStatus);
    const auto echoedModule = c.U8(kWriteCnfModule);
    const auto written = c.U16(kWriteCnfCount);
    const auto echoedOffset = c.U32(kWriteCnfOffset);
    if (!module || !count || !offset || !status || !echoedModule || !written || !echoedOffset) {
        return false;
    }
    // A refused chunk may count nothing written.
    return *echoedModule == *module && *echoedOffset == *offset &&
           (*written == *count || (*status != 0 && *written == 0));
}

bool ReadModuleAnswered(std::span<const uint8_t> request, std::span<const uint8_t> confirm)
{
    const FrameReader q(request);
    const FrameReader c(confirm);
    const auto mmv = c.U8(kOffMmv);
    const size_t body = mmv && *mmv != 0 ? kBodyV1 : kBodyV0;
    const auto module = q.U8(kReqModule);
    const auto asked = q.U16(kReqLength);
    const auto offset = q.U32(kReqOffset);
    const auto echoedModule = c.U8(body + kReadCnfModule);
    const auto sent = c.U16(body + kReadCnfLength);
    const auto echoedOffset = c.U32(body + kReadCnfOffset);
    if (!module || !asked || !offset || !echoedModule || !sent || !echoedOffset) {
        return false;
    }
    return *echoedModule == *module && *echoedOffset == *offset && *sent <= *asked;
}

bool CommitAnswered(std::span<const uint8_t> request, std::span<const uint8_t> confirm)
{
    const auto what = FrameReader(request).U8(kReqModule);
    const auto echoed = FrameReader(confirm).U8(kCommitCnfEcho);
    return what && echoed && *what == *echoed;
}

constexpr NetworkBlockLayout kStationListV0Block{22, 29, 30, 31, 32, 40};
constexpr NetworkBlockLayout kNetworkInfoV0Block{21, 28, 29, 30, 31, 37};
constexpr size_t kNetworkInfoV0Networks = 20;

} // namespace

bool CDeviceOskel::ReadNetworkBlock(std::span<const uint8_t> frame, const NetworkBlockLayout& at,
                                    sNetworkInfo& info)
{
    FrameReader r(frame);
    auto nid = r.Bytes(at.nid, 7);
    auto snid = r.U8(at.snid);
    auto tei = r.U8(at.tei);
    auto role = r.U8(at.role);
    auto mac = r.Mac(at.mac);
    auto ccoTei = r.U8(at.ccoTei);
    if (!nid || !snid || !tei || !role || !mac || !ccoTei) {
        return false;
    }
    std::copy(nid->begin(), nid->end(), std::begin(info.nid));
    info.snid = *snid;
    info.tei = *tei;
    info.role = *role;
    info.mac = *mac;
    info.ccoTei = *ccoTei;
    return true;
}

int CDeviceOskel::ParseStationListConfirm(std::span<const uint8_t> frame, sNetworkInfo& info,
                                          uint8_t& nextIndex) const
{
    nextIndex = 0; // one page only
    if (!HasType(frame, MMTYPE_STATION_LIST_REQ + 1)) {
        return MME_FAIL;
    }
    // The count is the last fixed field: every byte read below lies before it.
    auto count = FrameReader(frame).U8(41);
    if (!count || !ReadNetworkBlock(frame, kStationListV0Block, info)) {
        return MME_WRONG_CONFIRM;
    }
    info.netField1 = frame[38];
    info.netField2 = frame[39];
    info.netField3 = frame[20];
    info.netField4 = frame[21];
    info.stationCount = static_cast<uint32_t>(AppendStationsV0(frame, 42, *count, false, info.stations));
    return MME_OK;
}

std::optional<uint8_t> CDeviceOskel::NetworkCount(std::span<const uint8_t> frame, size_t offset)
{
    if (!HasType(frame, MMTYPE_NETWORK_INFO_REQ + 1)) {
        return std::nullopt;
    }
    return FrameReader(frame).U8(offset);
}

int CDeviceOskel::ParseNetworkInfoConfirm(std::span<const uint8_t> frame, sNetworkInfo& info) const
{
    const auto networks = NetworkCount(frame, kNetworkInfoV0Networks);
    if (!networks) {
        return MME_WRONG_CONFIRM;
    }
    if (*networks == 0) {
        return MME_OK; // in no network: nothing follows the count, no station to list
    }
    auto count = FrameReader(frame).U8(38);
    if (!count || !ReadNetworkBlock(frame, kNetworkInfoV0Block, info)) {
        return MME_WRONG_CONFIRM;
    }
    AppendStationsV0(frame, 39, *count, true, info.stations);
    return *count == 0 ? MME_FAIL : MME_OK;
}

int CDeviceOskel::BuildReadModuleRequest(sMMEParams& params, uint32_t total, MMEFrameBuffer& frame) const
{
    if (params.readOffset > total) {
        frame.clear();
        return MME_BAD_ARGUMENT;
    }
    return Build(frame, [&] {
        auto f = NewFrame(Length(kReadModuleLength, 1060), params.sourceMac, params.destinationMac, 0, MMTYPE_READ_MODULE_REQ);
        params.readChunk = std::min<uint32_t>(static_cast<uint32_t>(GetMaxReadChunk()), total - params.readOffset);
        f[20] = 2;
        PutU16(f, 22, static_cast<uint16_t>(params.readChunk));
        PutU32(f, 24, params.readOffset);
        return f;
    });
}

int CDeviceOskel::ParseReadModuleConfirm(std::span<const uint8_t> frame, sMMEParams& params, uint32_t total) const
{
    FrameReader r(frame);
    auto status = r.U8(20);
    if (!HasType(frame, MMTYPE_READ_MODULE_REQ + 1) || !status) {
        return MME_WRONG_CONFIRM;
    }
    if (params.operation != MME_OP_READ_PIB) {
        return *status;
    }
    if (*status == kReadStatusEnd) {
        params.readChunk = 0;
        return MME_OK;
    }
    if (*status != 0) {
        return *status;
    }
    auto length = r.U16(26);
    if (!length || *length == 0) {
        return MME_FAIL; // no progress: the caller would ask for the same chunk forever
    }
    if (params.readOffset > total || *length > total - params.readOffset) {
        return MME_FAIL; // data past the block's end
    }
    if (!AppendReadData(frame, 36, *length, params, params.readOffset)) {
        return MME_FAIL;
    }
    return params.readOffset < total ? MME_MORE : MME_OK;
}

uint32_t CDeviceOskel::FenceOffset(uint32_t serial) const
{
    const uint32_t block = static_cast<uint32_t>(std::max(GetPIBLength(), 0));
    const uint32_t places = block > kFenceLength + 1u ? (block - kFenceLength - 1u) / 2u + 1u : 1u;
    return 1u + 2u * (serial % places);
}

int CDeviceOskel::BuildFenceRequest(const _MacAddress& source, const _MacAddress& destination, uint32_t serial,
                                    MMEFrameBuffer& frame) const
{
    sMMEParams params;
    params.sourceMac = source;
    params.destinationMac = destination;
    params.readOffset = FenceOffset(serial);
    return BuildReadModuleRequest(params, params.readOffset + kFenceLength, frame);
}

bool CDeviceOskel::AnswersRequest(std::span<const uint8_t> request, std::span<const uint8_t> confirm) const
{
    const auto header = ParseHeader(request);
    if (!header) {
        return false;
    }
    switch (header->mmType) {
    case MMTYPE_WRITE_MODULE_REQ:
        return WriteModuleAnswered(request, confirm);
    case MMTYPE_READ_MODULE_REQ:
        return ReadModuleAnswered(request, confirm);
    case MMTYPE_COMMIT_MODULE_REQ:
        return CommitAnswered(request, confirm);
    default:
        return true; // nothing echoed: its type and its sender decide
    }
}

bool CDeviceOskel::IsWholeBlock(std::span<const uint8_t> block) const
{
    return GetPIBLength() > 0 && block.size() == static_cast<size_t>(GetPIBLength());
}

bool CDeviceOskel::AppendReadData(std::span<const uint8_t> frame, size_t offset, size_t length, sMMEParams& params,
                                  uint32_t& at)
{
    auto data = FrameReader(frame).Bytes(offset, length);
    if (!data || params.readBuffer == nullptr || at > params.readCapacity || length > params.readCapacity - at) {
        return false;
    }
    std::copy(data->begin(), data->end(), params.readBuffer + at);
    at += static_cast<uint32_t>(length);
    return true;
}

int CDeviceOskel::ParseWriteConfirm(std::span<const uint8_t> frame, sMMEParams& params) const
{
    FrameReader r(frame);
    auto status = r.U8(20);
    auto written = r.U16(23);
    if (!HasType(frame, MMTYPE_WRITE_MODULE_REQ + 1) || !status || !written) {
        return MME_WRONG_CONFIRM;
    }
    if (*status != 0) {
        return MME_FAIL;
    }
    const uint32_t length = params.operation == MME_OP_WRITE_FIRMWARE ? params.firmwareLength : params.pibLength;
    // A written count of 0 or past the image would stall or overrun the next chunk.
    if (*written == 0 || params.chunkProgress > length || *written > length - params.chunkProgress) {
        return MME_FAIL;
    }
    params.chunkProgress += *written;
    return params.chunkProgress < length ? MME_MORE : MME_OK;
}

int CDeviceOskel::BuildCommitRequest(const sMMEParams& params, MMEFrameBuffer& frame) const
{
    try {
        frame = NewFrame(kCommitLength, params.sourceMac, params.destinationMac, 0, MMTYPE_COMMIT_MODULE_REQ);
    } catch (const std::bad_alloc&) {
        frame.clear();
        return MME_FAIL;
    }
    uint8_t what = params.operation == MME_OP_COMMIT_PIB ? 2 : 3;
    what |= params.commitFlags[0] ? 0x10 : 0;
    what |= params.commitFlags[1] ? 0x20 : 0;
    frame[20] = what;
    PutU32(frame, 21, params.commitFlags[3] ? 1 : 0);
    return MME_OK;
}

int CDeviceOskel::ParseCommitConfirm(std::span<const uint8_t> frame) const
{
    return ParseStatusConfirm(frame, MMTYPE_COMMIT_MODULE_REQ + 1);
}

int CDeviceOskel::BuildWriteRequest(sMMEParams& params, MMEFrameBuffer& frame) const
{
    constexpr size_t kWriteModuleLength = 1056;
    constexpr uint32_t kWriteChunk = 1024;
    frame.clear();
    if (params.operation != MME_OP_WRITE_PIB && params.operation != MME_OP_WRITE_FIRMWARE) {
        return MME_FAIL;
    }
    const bool firmware = params.operation == MME_OP_WRITE_FIRMWARE;
    const uint8_t* image = firmware ? params.firmwareImage : params.pibImage;
    const uint32_t length = firmware ? params.firmwareLength : params.pibLength;
    if (image == nullptr) {
        return MME_FAIL;
    }
    if (params.chunkProgress >= length) {
        return MME_MORE; // nothing left to write
    }
    const uint32_t chunk = std::min(kWriteChunk, length - params.chunkProgress);
    try {
        frame = NewFrame(kWriteModuleLength, params.sourceMac, params.destinationMac, 0, MMTYPE_WRITE_MODULE_REQ);
    } catch (const std::bad_alloc&) {
        frame.clear();
        return MME_FAIL;
    }
    frame[20] = firmware ? 1 : 2;
    PutU16(frame, 22, static_cast<uint16_t>(chunk));
    PutU32(frame, 24, params.chunkProgress);
    PutU32(frame, 28, halvex::ComputeImageChecksum(image + params.chunkProgress, chunk / 4));
    std::copy_n(image + params.chunkProgress, chunk, frame.begin() + 32);
    return MME_OK;
}

int CDeviceOskel::SetPIBChecksum(std::span<uint8_t> image) const
{
    return SetPlainPibChecksum(image);
}

int CDeviceOskel::VerifyPIBImage(DeviceChipId, std::span<const uint8_t> image, uint8_t&) const
{
    return VerifyPlainPib(image);
}

int CDeviceOskel::VerifyFirmwareImage(DeviceChipId, std::span<const uint8_t> image, uint8_t& type) const
{
    return VerifyOldFirmwareChain(image, type);
}

std::array<uint8_t, 16> CDeviceOskel::GetNMKFromPassword(const std::string& text) const
{
    return halvex::CKeyDerivation::NMKOf(text.c_str());
}

std::array<uint8_t, 16> CDeviceOskel::GetDAKFromPassword(const std::string& text) const
{
    return halvex::CKeyDerivation::DAKOf(text.c_str());
}

bool CDeviceOskel::IsNMKDefault(NetworkKeyView nmk) const
{
    // 1000 hashings: derived once per process.
    static const std::array<uint8_t, 16> kDefaultNmk = halvex::CKeyDerivation::NMKOf(kDefaultNetworkPassword);
    return std::equal(nmk.begin(), nmk.end(), kDefaultNmk.begin());
}

std::string CDeviceOskel::GetDefaultNetworkName() const
{
    return kDefaultNetworkPassword;
}
