#pragma once
// The constants of each parameter-block family (version, length, gate minima,
// where the block lives, header differences) and its validator hooks.

#include <cstdint>
#include <span>
#include <string_view>

namespace halvex {

struct PibVersion {
    uint8_t major = 0; // version byte 0
    uint8_t minor = 0; // version byte 1
};

// True when `v` reaches `minimum`: byte 0 greater, or equal and byte 1 at least.
constexpr bool PibVersionAtLeast(PibVersion v, PibVersion minimum)
{
    return v.major > minimum.major || (v.major == minimum.major && v.minor >= minimum.minor);
}

enum class PibBlockSource : uint8_t {
    NvmImage,  // inside an NVM image; version and length from the image
    PlainFile, // a plain file; version from bytes 0-1, length from the u16 at 4
};

// Where the families' common headers differ.
struct PibHeaderRules {
    uint8_t reservedMacCount = 3;   // leading entries of kPibReservedMacs refused
    uint32_t nidMarkerOffset = 255; // cleared when the NID update stores a NID
    uint8_t nidMarkerWidth = 1;
};

struct PibFamilyConstants {
    std::string_view name;
    PibBlockSource source = PibBlockSource::PlainFile;
    PibVersion version;
    uint32_t length = 0;
    PibVersion firstMinimum;
    PibVersion secondMinimum;
    PibHeaderRules header;
};

// A whole-block rule over exactly the family's length of bytes.
using PibBlockRule = bool (*)(std::span<const uint8_t> block);

// What an accessor is built with: the constants plus the family's whole-image
// validator and cross-field rule (null: no rule, passes).
struct PibFamily {
    PibFamilyConstants constants;
    PibBlockRule validator = nullptr;
    PibBlockRule crossRule = nullptr;
};

inline constexpr PibFamilyConstants kCaldraConstants{
    "Caldra", PibBlockSource::NvmImage, {1, 5}, 8836, {0, 1}, {0, 1}, {6, 255, 1}};
inline constexpr PibFamilyConstants kEttrinConstants{
    "Ettrin", PibBlockSource::NvmImage, {1, 5}, 21384, {0, 1}, {0, 1}, {6, 255, 1}};
inline constexpr PibFamilyConstants kBrivoConstants{
    "Brivo", PibBlockSource::PlainFile, {5, 7}, 16440, {1, 9}, {1, 9}, {3, 7820, 4}};
inline constexpr PibFamilyConstants kOskelConstants{
    "Oskel", PibBlockSource::PlainFile, {4, 5}, 16252, {1, 4}, {4, 1}, {3, 7820, 4}};

} // namespace halvex
