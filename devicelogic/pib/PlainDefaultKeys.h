#pragma once
// The keys every default parameter block of the plain families carries: named
// settings, the same in every built block, so never a device's secret.

#include <array>
#include <cstdint>

namespace halvex {

// Device access key of a default block (a device keeps its own).
inline constexpr std::array<uint8_t, 16> kDefaultPibDAK{0xC4, 0xF0, 0x27, 0x9B, 0x13, 0xE8, 0x5A, 0x6D,
                                                        0x2F, 0x90, 0xB7, 0xC1, 0x4E, 0x6A, 0x3D, 0x58};
// Network membership key of a default block, stored at security level 0.
inline constexpr std::array<uint8_t, 16> kDefaultPibNMK{0x5E, 0x1A, 0x93, 0xC0, 0x7D, 0x2B, 0x48, 0xF6,
                                                        0xA0, 0xC3, 0x91, 0x5E, 0x7B, 0x2D, 0x4F, 0x86};

} // namespace halvex
