#pragma once
// Shared records the comm module uses. Stand-ins until the platform records
// land; then this header just includes them.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

struct sRemoteDeviceInfo {
    _MacAddress stationMac;
    _MacAddress localMac;
    _MacAddress spareMac;
    _MacAddress bridgedMac;
    int32_t chipId = -1;
    int32_t tei = 0;
    int32_t txRate = 0;
    int32_t rxRate = 0;
    int32_t nibbleLow = 0;
    int32_t nibbleHigh = 0;
    std::string firmware;
};

struct sNetworkInfo {
    _MacAddress mac;
    uint32_t stationCount = 0;
    uint8_t nid[7] = {};
    uint8_t snid = 0;
    uint8_t tei = 0;
    uint8_t role = 0;
    uint8_t ccoTei = 0;
    uint8_t netField1 = 0;
    uint8_t netField2 = 0;
    uint8_t netField3 = 0;
    uint8_t netField4 = 0;
    std::vector<sRemoteDeviceInfo> stations;
};

struct sMMEParams {
    const uint8_t* pibImage = nullptr;
    uint32_t pibLength = 0;
    const uint8_t* firmwareImage = nullptr;
    uint32_t firmwareLength = 0;
    uint32_t moduleOffset = 0;
    uint32_t pibChecksum = 0;
    uint8_t commitFlags[4] = {};
    uint8_t* readBuffer = nullptr;
    uint32_t readCapacity = 0;
    uint32_t readTotal = 0;
    uint32_t readChunk = 0;
    uint32_t readOffset = 0;
    int32_t operation = -1;
    int32_t session = -1;
    uint32_t chunkProgress = 0;
    _MacAddress destinationMac;
    _MacAddress sourceMac;
    int32_t chipId = -1;
};
