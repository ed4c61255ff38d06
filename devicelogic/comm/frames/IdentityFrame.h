#pragma once
// The LLDP identity frame this client broadcasts on each interface: chassis
// text with the LAN MAC and process id, port "ZEM ", TTL, addresses, description.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devicelogic/comm/frames/CommRecords.h"

inline constexpr size_t kIdentityFrameLength = 1514;
inline constexpr uint16_t kEtherTypeLldp = 0x88CC;
// Longest description an LLDP TLV length can state.
inline constexpr size_t kIdentityTextMax = 255;

// One interface as the identity send sees it: the address the device server
// issued to this client there, and its IPv4 addresses (host order, 0 = none).
struct sIdentityInterface
{
    _MacAddress spoofedMac;
    std::vector<uint32_t> addresses;
};

struct IdentityFields
{
    _MacAddress destination;
    _MacAddress source;
    _MacAddress lanMac;                // named in the chassis text
    uint32_t processId = 0;
    std::span<const uint32_t> addresses; // one management-address TLV each, zeros included
    std::string_view text;            // system description
};

// True when any address is non-zero.
bool HasIPAddress(std::span<const uint32_t> addresses);

// The frame, zero-filled to its 1514 bytes. The description is cut to 255
// bytes and the address list to the TLVs that still fit before the end TLV.
std::vector<uint8_t> BuildIdentityFrameBytes(const IdentityFields& fields);

// How many management-address TLVs fit beside a description of `textLength` bytes.
size_t IdentityAddressCapacity(size_t textLength);
