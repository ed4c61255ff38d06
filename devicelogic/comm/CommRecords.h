#pragma once
// Shared records the comm module uses. Stand-ins until the platform records
// land; then this header just includes them.

#include <array>
#include <cstdint>
#include <cstring>

struct _MacAddress {
    uint8_t addr[6] = {};
    bool operator==(const _MacAddress& o) const { return std::memcmp(addr, o.addr, 6) == 0; }
};

struct sDeviceInfo {
    char version[255] = {};
    _MacAddress deviceMac;
    _MacAddress nicMac;
    int32_t versionLength = 0;
    int32_t deviceId = -1;
};

struct sNICInfo {
    _MacAddress nicMac;
    _MacAddress spoofedMac;
    int32_t index = -1;
    char description[255] = {};
    char name[255] = {};
};
