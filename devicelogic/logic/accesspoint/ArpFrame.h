#pragma once
// The 42-byte ARP and RARP frames of access-point address assignment: built
// from their fields and read back, all numbers big-endian.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/MacAddress.h"

inline constexpr uint16_t kEtherTypeARP = 0x0806;
inline constexpr uint16_t kEtherTypeRARP = 0x8035;
inline constexpr size_t kArpFrameLength = 42;

enum eArpOperation : uint16_t {
    ARP_REQUEST = 1,
    ARP_REPLY = 2,
    RARP_REQUEST = 3,
    RARP_REPLY = 4,
};

struct sArpFrame
{
    _MacAddress destination;
    _MacAddress source;
    uint16_t etherType = kEtherTypeARP;
    uint16_t operation = ARP_REQUEST;
    _MacAddress senderMac;
    uint32_t senderIp = 0; // host order
    _MacAddress targetMac;
    uint32_t targetIp = 0; // host order
};

// Ethernet IPv4-over-Ethernet ARP or RARP frame (hardware type 1, protocol
// 0x0800, lengths 6 and 4).
std::array<uint8_t, kArpFrameLength> BuildArpFrame(const sArpFrame& fields);
// The fields of an Ethernet ARP or RARP frame for IPv4; nothing when it is
// shorter than 42 bytes or carries another type or address format.
std::optional<sArpFrame> ParseArpFrame(std::span<const uint8_t> frame);
// The 16-bit EtherType at bytes 12-13; 0 for a frame too short to hold one.
uint16_t FrameEtherType(std::span<const uint8_t> frame);
