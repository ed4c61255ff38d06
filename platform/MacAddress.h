#pragma once
// One Ethernet MAC address in wire order, with its one text form
// "%02X:%02X:%02X:%02X:%02X:%02X" that logs, screens and map keys use.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

struct _MacAddress
{
    uint8_t addr[6] = {};  // first byte is the first on the wire

    _MacAddress() = default;
    // Copies the first six bytes of `bytes` (the caller guarantees six).
    explicit _MacAddress(const uint8_t* bytes) { std::memcpy(addr, bytes, sizeof addr); }
    explicit _MacAddress(std::span<const uint8_t, 6> bytes) { std::memcpy(addr, bytes.data(), sizeof addr); }

    // Byte-wise equality; there is deliberately no ordering.
    bool operator==(const _MacAddress&) const = default;

    bool IsZero() const { return *this == _MacAddress(); }

    // Upper-case, colon-separated text, first byte first ("00:B0:52:00:00:01").
    std::string ToString() const
    {
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X",
                      addr[0], addr[1], addr[2], addr[3], addr[4], addr[5]);
        return text;
    }
};
