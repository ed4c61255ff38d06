#pragma once
// The header every parameter block begins with (bytes 0-283): its field
// table, the reserved device addresses and the shared value functions.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/PibField.h"

namespace halvex {

// Bytes 0-11 (version, length, checksum) belong to the model, not to fields.
#define HALVEX_PIB_HEADER_FIELDS(X)                        \
    X(MacAddress, PibBytes(12, 6))                         \
    X(DAK, PibBytes(18, 16))                               \
    X(DeviceText, PibBytes(36, 64))                        \
    X(NMK, PibBytes(100, 16))                              \
    X(ProductText, PibBytes(116, 64))                      \
    X(NetworkText, PibBytes(180, 64))                      \
    X(Byte244, PibNumber(244, 1, 0, 4))                    \
    X(Byte245, PibNumber(245, 1, 0, 2))                    \
    X(Byte246, PibNumber(246, 1, 0, 2))                    \
    X(Byte247, PibNumber(247, 1, 0, 254))                  \
    X(Flag247, PibFlag(247))                               \
    X(NID, PibBytes(248, 7))                               \
    X(Flag255, PibFlag(255))                               \
    X(Flag256, PibFlag(256))                               \
    X(Byte257, PibNumber(257, 1, 0, 1))                    \
    X(OptionalMacFlag, PibFlag(258))                       \
    X(OptionalMac, PibBytes(259, 6))                       \
    X(Byte265, PibNumber(265, 1, 0, 254))                  \
    X(Flag265, PibFlagNonZero(265))                        \
    X(Mode266, PibNumber(266, 1, 0, 3))                    \
    X(Flag267, PibFlag(267))                               \
    X(Block268, PibBytes(268, 16))

enum class PibHeaderField : size_t { HALVEX_PIB_HEADER_FIELDS(HALVEX_PIB_ENUM) };

inline constexpr std::array kPibHeaderFields{HALVEX_PIB_HEADER_FIELDS(HALVEX_PIB_ROW)};

// The smallest family (Brivo/Oskel) uses only bytes 0-267 as header, the
// NVM families 0-283; every row must fit the 284 bytes.
inline constexpr uint32_t kPibHeaderEnd = 284;
static_assert(PibFirstBadField(kPibHeaderFields, kPibHeaderEnd) == kPibHeaderFields.size());
static_assert(PibFieldsDisjoint(kPibHeaderFields));

constexpr const PibField& HeaderField(PibHeaderField f)
{
    return kPibHeaderFields[static_cast<size_t>(f)];
}

using PibMac = std::array<uint8_t, 6>;

// Refused device addresses: the first three in every family, all six in the
// NVM families (PibHeaderRules::reservedMacCount).
inline constexpr std::array<PibMac, 6> kPibReservedMacs{{
    {0x00, 0xB0, 0x52, 0x00, 0x00, 0x01},
    {0x00, 0xB0, 0x52, 0x00, 0x00, 0x02},
    {0x00, 0xB0, 0x52, 0x00, 0x00, 0x03},
    {0x00, 0xB0, 0x52, 0x00, 0x00, 0x04},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
}};

inline constexpr size_t kPibKeySize = 16;
inline constexpr size_t kPibNidSize = 7;
inline constexpr size_t kPibTextSize = 64;

// Shared value functions over byte arrays.
inline bool IsMulticastMac(std::span<const uint8_t, 6> mac)
{
    return (mac[0] & 0x01) != 0;
}
inline bool MacEquals(std::span<const uint8_t, 6> a, std::span<const uint8_t, 6> b)
{
    return std::equal(a.begin(), a.end(), b.begin());
}
inline bool MacDiffers(std::span<const uint8_t, 6> a, std::span<const uint8_t, 6> b)
{
    return !MacEquals(a, b);
}
inline bool KeyDiffers(std::span<const uint8_t, kPibKeySize> a, std::span<const uint8_t, kPibKeySize> b)
{
    return !std::equal(a.begin(), a.end(), b.begin());
}
inline bool NidDiffers(std::span<const uint8_t, kPibNidSize> a, std::span<const uint8_t, kPibNidSize> b)
{
    return !std::equal(a.begin(), a.end(), b.begin());
}
// Security level (0 or 1) into bits 4-5 of the NID's last byte.
inline void SetNidSecurityLevel(std::span<uint8_t, kPibNidSize> nid, uint32_t level)
{
    nid[6] = static_cast<uint8_t>((level << 4) | (nid[6] & 0x0F));
}
inline void CopyNid(std::span<uint8_t, kPibNidSize> dst, std::span<const uint8_t, kPibNidSize> src)
{
    std::copy(src.begin(), src.end(), dst.begin());
}
inline void CopyKey(std::span<uint8_t, kPibKeySize> dst, std::span<const uint8_t, kPibKeySize> src)
{
    std::copy(src.begin(), src.end(), dst.begin());
}
inline const uint8_t* NidBytes(std::span<const uint8_t, kPibNidSize> nid)
{
    return nid.data();
}

// The NID of an NMK at a security level: 5 hashings of the key, the first 7
// bytes, the last shifted right by 4 and the level in its bits 4-5.
std::array<uint8_t, kPibNidSize> DeriveNid(std::span<const uint8_t, kPibKeySize> nmk, uint32_t level);

} // namespace halvex
