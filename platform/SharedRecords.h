#pragma once
// The plain records the device layers, the device server and the user
// interface pass between them by value, with their construct/copy/reset rules.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MacAddress.h"

// Every text record field is a fixed byte array, zero-padded; it is
// zero-terminated only when the text is shorter than the array.
inline constexpr int kRecordTextSize = 255;
using RecordTextField = char[kRecordTextSize];

// The text of a field: at most `length` bytes (kept within 0..255), cut at
// the first zero byte.
std::string RecordText(const RecordTextField& field, int32_t length = kRecordTextSize);
// Copies the first `length` bytes (kept within 0..255) of `from` into `to`
// and zeroes the rest.
void CopyRecordText(RecordTextField& to, const RecordTextField& from, int32_t length);
// Stores up to 255 bytes of `text`, zero-padded; the number of bytes stored.
int32_t StoreRecordText(RecordTextField& field, std::string_view text);

// One local powerline device as its version confirm reports it.
struct sDeviceInfo
{
    char version[kRecordTextSize] = {};  // valid for versionLength bytes
    _MacAddress deviceMac;               // the device's own MAC
    _MacAddress nicMac;                  // host interface it answered on
    int32_t versionLength = 0;           // 0..255
    int32_t deviceId = -1;               // DeviceChipId, -1 for none

    sDeviceInfo() = default;
    // Copies carry only versionLength bytes of text; the rest is zero.
    sDeviceInfo(const sDeviceInfo& other);
    sDeviceInfo& operator=(const sDeviceInfo& other);

    // The version as text, bounded by versionLength (255 has no terminator).
    std::string VersionText() const;
    // Stores up to 255 bytes of `text` and sets versionLength.
    void SetVersion(const std::string& text);
};

// One host network interface as the device server lists it to a client.
// sNICInfoEx of the device logic begins with this record.
struct sNICInfo
{
    _MacAddress nicMac;                      // the interface's own MAC
    _MacAddress spoofedMac;                  // MAC the server issued to this client there
    int32_t index = -1;                      // -1 when unset; server and client fill it differently
    char description[kRecordTextSize] = {};  // whole 255 bytes are copied
    char name[kRecordTextSize] = {};         // capture name of the interface

    // Bounded reads of the two texts (no terminator needed).
    std::string DescriptionText() const;
    std::string NameText() const;
};

// One remote station seen across the power line. Other names used for these
// fields: localMac = mac2, spareMac = mac3, chipId = value1, tei = value2,
// txRate = value3, rxRate = value4, nibbleLow = value5, nibbleHigh = value6,
// firmware = text.
struct sRemoteDeviceInfo
{
    _MacAddress stationMac;
    _MacAddress localMac;    // local device the station was listed through
    _MacAddress spareMac;    // stays zero
    _MacAddress bridgedMac;  // equipment behind the station
    int32_t chipId = -1;     // DeviceChipId once a version request answered
    int32_t tei = 0;
    int32_t txRate = 0;      // Mbit/s
    int32_t rxRate = 0;      // Mbit/s
    int32_t nibbleLow = 0;   // newer 24-byte station entries only
    int32_t nibbleHigh = 0;
    std::string firmware;    // firmware version text, empty until known
};

// The network of one local device and its stations. Other names: the eight
// single bytes snid, tei, role, ccoTei, netField1..netField4 are also called
// netByte1..netByte8, in this order.
struct sNetworkInfo
{
    _MacAddress mac;            // the network block's MAC (central coordinator)
    uint32_t stationCount = 0;  // stations reported, summed over pages
    uint8_t nid[7] = {};        // network identifier
    uint8_t snid = 0;
    uint8_t tei = 0;
    uint8_t role = 0;
    uint8_t ccoTei = 0;
    uint8_t netField1 = 0;
    uint8_t netField2 = 0;
    uint8_t netField3 = 0;
    uint8_t netField4 = 0;
    std::vector<sRemoteDeviceInfo> stations;  // in confirm order
};

// The device an operation is for; passed by value. Other name:
// tagStations = markStationsWithDevice.
struct sDeviceSelection
{
    _MacAddress nicMac;       // host interface to send on
    _MacAddress deviceMac;    // selected local device
    _MacAddress remoteMac;    // selected remote station, zero unless set
    int32_t deviceId = -1;    // DeviceChipId
    bool tagStations = true;  // station lists get deviceMac as localMac
};

// The access point an access-point operation is for. Other name:
// repliesExpected = expectedReplies.
struct sAPRequest
{
    _MacAddress nicMac;           // interface the access point was heard on
    _MacAddress apMac;
    int32_t deviceId = -1;
    int32_t mode = 0;             // eAPCommandMode: 1 get, 2 set
    int32_t repliesExpected = 0;  // reply blocks the operation waits for
};

// Parameters and running state of one firmware or parameter-block transfer,
// handed to a device family's message builders. The images belong to the
// caller and must outlive the transfer. Other names: session = sessionId,
// chunkProgress = writeOffset.
struct sMMEParams
{
    const uint8_t* pibImage = nullptr;
    uint32_t pibLength = 0;
    const uint8_t* firmwareImage = nullptr;
    uint32_t firmwareLength = 0;
    uint32_t moduleOffset = 0;    // progress of a module-operation write
    uint32_t pibChecksum = 0;     // checksum of pibImage
    uint8_t commitFlags[4] = {};  // boolean options of the commit request
    uint8_t* readBuffer = nullptr;
    uint32_t readCapacity = 0;    // size of readBuffer
    uint32_t readTotal = 0;       // bytes read so far
    uint32_t readChunk = 0;       // largest read-module request
    uint32_t readOffset = 0;      // offset of the next read-module request
    int32_t operation = -1;       // MMEOperation, -1 none
    int32_t session = -1;         // module-operation session number, -1 none
    uint32_t chunkProgress = 0;   // write offset, or last module chunk length
    _MacAddress destinationMac;
    _MacAddress sourceMac;        // client's issued MAC on the interface
    int32_t chipId = -1;          // DeviceChipId

    // Back to the initial values (all zero; operation, session, chipId -1).
    void Init() { *this = sMMEParams(); }
};

// A 16-byte key (NMK or DAK). No constructor: it is also a view of key bytes.
struct sNetworkKey
{
    uint8_t bytes[16];

    uint8_t* GetBytes() { return bytes; }
    const uint8_t* GetBytes() const { return bytes; }
};
