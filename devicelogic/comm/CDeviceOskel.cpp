#include "devicelogic/comm/CDeviceOskel.h"

#include <algorithm>
#include <new>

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

// Builds into `out`; a failed allocation gives 2 and leaves `out` empty.
template <typename Fn>
int Build(MMEFrameBuffer& out, Fn&& fill)
{
    try {
        out = fill();
        return MME_OK;
    } catch (const std::bad_alloc&) {
        out.clear();
        return 2;
    }
}

} // namespace

std::optional<MMEHeader> CDeviceOskel::ParseMMEHeader(std::span<const uint8_t> frame) const
{
    return ParseHeader(frame);
}

int CDeviceOskel::BuildGetVersionRequest(const _MacAddress& source, const _MacAddress& destination,
                                         MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(kVersionRequestLength, source, destination, 0, MMTYPE_GET_VERSION_REQ); });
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
    return Build(frame, [&] { return NewFrame(kNetworkInfoV0Length, source, destination, 0, MMTYPE_NETWORK_INFO_REQ); });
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
    auto header = ParseHeader(frame);
    auto status = FrameReader(frame).U8(20);
    if (!header || header->mmType != MMTYPE_SET_KEY_REQ + 1 || !status) {
        return MME_WRONG_CONFIRM;
    }
    return *status;
}

int CDeviceOskel::BuildResetRequest(const _MacAddress& source, const _MacAddress& destination,
                                    MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(kBareRequestLength, source, destination, 0, MMTYPE_RESET_REQ); });
}

int CDeviceOskel::BuildFactoryDefaultsRequest(const _MacAddress& source, const _MacAddress& destination,
                                              MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(kBareRequestLength, source, destination, 0, MMTYPE_FACTORY_DEFAULTS_REQ); });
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
