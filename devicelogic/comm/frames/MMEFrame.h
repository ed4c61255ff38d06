#pragma once
// Byte layout of HomePlug AV management-message frames: header, vendor OUI,
// message types, and bounded little-endian access for builders and parsers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devicelogic/comm/frames/CommRecords.h"

namespace mme {

// Request types; the confirm of each is the request type plus one.
enum MMType : uint16_t {
    MMTYPE_GET_VERSION_REQ = 0xA000,
    MMTYPE_GET_VERSION_CNF = 0xA001,
    MMTYPE_RESET_REQ = 0xA01C,
    MMTYPE_WRITE_MODULE_REQ = 0xA020,
    MMTYPE_READ_MODULE_REQ = 0xA024,
    MMTYPE_COMMIT_MODULE_REQ = 0xA028,
    MMTYPE_NETWORK_INFO_REQ = 0xA038,
    MMTYPE_SET_KEY_REQ = 0xA050,
    MMTYPE_STATION_LIST_REQ = 0xA074,
    MMTYPE_FACTORY_DEFAULTS_REQ = 0xA07C,
    MMTYPE_MODULE_OPERATION_REQ = 0xA0B0,
    MMTYPE_SET_PROPERTY_REQ = 0xA100,
};

inline constexpr uint16_t kEtherTypeHomePlug = 0x88E1;
inline constexpr uint8_t kVendorOui[3] = {0x00, 0xB0, 0x52};
inline constexpr uint16_t kModulePib = 0x7002;
inline constexpr uint16_t kModuleFirmware = 0x7001;

// Header offsets.
inline constexpr size_t kOffDest = 0;
inline constexpr size_t kOffSource = 6;
inline constexpr size_t kOffEtherType = 12;
inline constexpr size_t kOffMmv = 14;
inline constexpr size_t kOffMmType = 15;
inline constexpr size_t kHeaderLength = 17;      // up to and with the MMTYPE
inline constexpr size_t kBodyV0 = 20;            // OUI at 17-19
inline constexpr size_t kBodyV1 = 22;            // fragment bytes 17-18, OUI at 19-21
// Fragment fields of a version-1 frame, as HomePlug AV lays them out (and
// real adapters send them): byte 17 the fragment information, byte 18 the
// message's fragment sequence number.
inline constexpr size_t kOffFragNumbers = 17;    // high nibble last fragment's number, low nibble own number
inline constexpr size_t kOffFragSequence = 18;
inline constexpr size_t kFragHeaderLength = 19;  // repeated by every later fragment
inline constexpr size_t kMaxFrameLength = 1520;

// What the header parser yields.
struct MMEHeader {
    _MacAddress destination;
    _MacAddress source;
    uint8_t mmv = 0;
    uint16_t mmType = 0;
};

// nullopt when the frame is too short for a header or is not 88 E1.
std::optional<MMEHeader> ParseHeader(std::span<const uint8_t> frame);

// A zero-filled frame of `length` bytes with header and OUI written
// (OUI at 17 for version 0, at 19 for version 1).
std::vector<uint8_t> NewFrame(size_t length, const _MacAddress& source, const _MacAddress& destination,
                              uint8_t mmv, uint16_t mmType);

// True for a version-1 frame whose last-fragment number is not 0.
bool IsFragment(std::span<const uint8_t> frame);

_MacAddress MacAt(std::span<const uint8_t> frame, size_t offset); // caller checked the bounds
bool IsBroadcastMac(const _MacAddress& mac);
bool IsLocalDeviceMac(const _MacAddress& mac);
_MacAddress BroadcastMac();
_MacAddress LocalDeviceMac();

// Bounded reads over a received frame: nullopt when the field lies outside it.
class FrameReader {
public:
    explicit FrameReader(std::span<const uint8_t> frame) : m_frame(frame) {}
    size_t Size() const { return m_frame.size(); }
    std::optional<uint8_t> U8(size_t off) const;
    std::optional<uint16_t> U16(size_t off) const;
    std::optional<uint32_t> U32(size_t off) const;
    std::optional<std::span<const uint8_t>> Bytes(size_t off, size_t count) const;
    std::optional<_MacAddress> Mac(size_t off) const;

private:
    std::span<const uint8_t> m_frame;
};

// Little-endian stores into a frame being built (the builder sized it).
void PutU16(std::span<uint8_t> frame, size_t off, uint16_t v);
void PutU32(std::span<uint8_t> frame, size_t off, uint32_t v);
void PutMac(std::span<uint8_t> frame, size_t off, const _MacAddress& mac);

} // namespace mme
