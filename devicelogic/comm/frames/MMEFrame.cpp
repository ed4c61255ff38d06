#include "devicelogic/comm/frames/MMEFrame.h"

#include <algorithm>

namespace mme {

std::optional<MMEHeader> ParseHeader(std::span<const uint8_t> frame)
{
    if (frame.size() < kHeaderLength) {
        return std::nullopt;
    }
    if (frame[kOffEtherType] != 0x88 || frame[kOffEtherType + 1] != 0xE1) {
        return std::nullopt;
    }
    MMEHeader h;
    h.destination = MacAt(frame, kOffDest);
    h.source = MacAt(frame, kOffSource);
    h.mmv = frame[kOffMmv];
    h.mmType = static_cast<uint16_t>(frame[kOffMmType] | (frame[kOffMmType + 1] << 8));
    return h;
}

std::vector<uint8_t> NewFrame(size_t length, const _MacAddress& source, const _MacAddress& destination,
                              uint8_t mmv, uint16_t mmType)
{
    std::vector<uint8_t> frame(std::max(length, kBodyV1), 0);
    PutMac(frame, kOffDest, destination);
    PutMac(frame, kOffSource, source);
    frame[kOffEtherType] = 0x88;
    frame[kOffEtherType + 1] = 0xE1;
    frame[kOffMmv] = mmv;
    PutU16(frame, kOffMmType, mmType);
    const size_t oui = mmv == 0 ? 17 : 19;
    std::copy(std::begin(kVendorOui), std::end(kVendorOui), frame.begin() + static_cast<std::ptrdiff_t>(oui));
    frame.resize(length); // every request is exactly its stated length
    return frame;
}

bool IsFragment(std::span<const uint8_t> frame)
{
    return frame.size() > kOffFragNumbers && frame[kOffMmv] == 1 && frame[kOffFragNumbers] > 0x0F;
}

_MacAddress MacAt(std::span<const uint8_t> frame, size_t offset)
{
    return _MacAddress(frame.data() + offset);
}

_MacAddress BroadcastMac()
{
    _MacAddress mac;
    std::fill(std::begin(mac.addr), std::end(mac.addr), uint8_t{0xFF});
    return mac;
}

_MacAddress LocalDeviceMac()
{
    _MacAddress mac;
    const uint8_t bytes[6] = {0x00, 0xB0, 0x52, 0x00, 0x00, 0x01};
    std::copy(std::begin(bytes), std::end(bytes), std::begin(mac.addr));
    return mac;
}

bool IsBroadcastMac(const _MacAddress& mac) { return mac == BroadcastMac(); }
bool IsLocalDeviceMac(const _MacAddress& mac) { return mac == LocalDeviceMac(); }

std::optional<uint8_t> FrameReader::U8(size_t off) const
{
    if (off >= m_frame.size()) {
        return std::nullopt;
    }
    return m_frame[off];
}

std::optional<uint16_t> FrameReader::U16(size_t off) const
{
    if (off > m_frame.size() || m_frame.size() - off < 2) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(m_frame[off] | (m_frame[off + 1] << 8));
}

std::optional<uint32_t> FrameReader::U32(size_t off) const
{
    if (off > m_frame.size() || m_frame.size() - off < 4) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(m_frame[off]) | (static_cast<uint32_t>(m_frame[off + 1]) << 8) |
           (static_cast<uint32_t>(m_frame[off + 2]) << 16) | (static_cast<uint32_t>(m_frame[off + 3]) << 24);
}

std::optional<std::span<const uint8_t>> FrameReader::Bytes(size_t off, size_t count) const
{
    if (off > m_frame.size() || m_frame.size() - off < count) {
        return std::nullopt;
    }
    return m_frame.subspan(off, count);
}

std::optional<_MacAddress> FrameReader::Mac(size_t off) const
{
    auto bytes = Bytes(off, 6);
    if (!bytes) {
        return std::nullopt;
    }
    return MacAt(*bytes, 0);
}

void PutU16(std::span<uint8_t> frame, size_t off, uint16_t v)
{
    frame[off] = static_cast<uint8_t>(v);
    frame[off + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::span<uint8_t> frame, size_t off, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) {
        frame[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void PutMac(std::span<uint8_t> frame, size_t off, const _MacAddress& mac)
{
    std::copy(std::begin(mac.addr), std::end(mac.addr), frame.begin() + static_cast<std::ptrdiff_t>(off));
}

} // namespace mme
