#include "devicelogic/logic/accesspoint/ArpFrame.h"

#include <algorithm>

namespace {

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, static_cast<uint16_t>(v >> 16));
    Put16(p + 2, static_cast<uint16_t>(v));
}

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Get32(const uint8_t* p)
{
    return (static_cast<uint32_t>(Get16(p)) << 16) | Get16(p + 2);
}

void PutMac(uint8_t* p, const _MacAddress& mac)
{
    std::copy(std::begin(mac.addr), std::end(mac.addr), p);
}

} // namespace

std::array<uint8_t, kArpFrameLength> BuildArpFrame(const sArpFrame& f)
{
    std::array<uint8_t, kArpFrameLength> frame{};
    uint8_t* p = frame.data();
    PutMac(p, f.destination);
    PutMac(p + 6, f.source);
    Put16(p + 12, f.etherType);
    Put16(p + 14, 1);      // Ethernet
    Put16(p + 16, 0x0800); // IPv4
    p[18] = 6;
    p[19] = 4;
    Put16(p + 20, f.operation);
    PutMac(p + 22, f.senderMac);
    Put32(p + 28, f.senderIp);
    PutMac(p + 32, f.targetMac);
    Put32(p + 38, f.targetIp);
    return frame;
}

uint16_t FrameEtherType(std::span<const uint8_t> frame)
{
    return frame.size() < 14 ? 0 : Get16(frame.data() + 12);
}

std::optional<sArpFrame> ParseArpFrame(std::span<const uint8_t> frame)
{
    if (frame.size() < kArpFrameLength) {
        return std::nullopt;
    }
    const uint8_t* p = frame.data();
    const uint16_t type = Get16(p + 12);
    if ((type != kEtherTypeARP && type != kEtherTypeRARP) || Get16(p + 14) != 1 || Get16(p + 16) != 0x0800 ||
        p[18] != 6 || p[19] != 4) {
        return std::nullopt;
    }
    sArpFrame f;
    f.destination = _MacAddress(p);
    f.source = _MacAddress(p + 6);
    f.etherType = type;
    f.operation = Get16(p + 20);
    f.senderMac = _MacAddress(p + 22);
    f.senderIp = Get32(p + 28);
    f.targetMac = _MacAddress(p + 32);
    f.targetIp = Get32(p + 38);
    return f;
}
