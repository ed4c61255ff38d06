#pragma once
// sDeviceProperty: one device-property write (VLAN and TOS priorities); only
// kind 103 carries its fields into the request.

#include <cstdint>

inline constexpr uint32_t kPropertyKindPriority = 103;
inline constexpr uint32_t kPropertyPayloadMax = 300;

struct sDeviceProperty {
    uint32_t reserved = 0;
    uint32_t option = 0;
    uint32_t value = 0;
    uint32_t kind = 0;
    uint32_t payloadLength = 0;
    uint8_t payload[kPropertyPayloadMax] = {};
};
