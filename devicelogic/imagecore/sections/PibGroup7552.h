#pragma once
// The settings group the NVM families keep behind a mode word (Caldra from
// 7552, Ettrin 1684 bytes later): the accepted modes, the two item lists
// and the section check, over the family's constants. The group's single
// fields are rows of each family's own list.

#include <cstdint>
#include <span>

#include "devicelogic/imagecore/PibTable.h"
#include "devicelogic/imagecore/sections/PibItemList.h"

namespace halvex {

// Offsets from the group's base.
inline constexpr uint32_t kGroup7552ListA = 50;
inline constexpr uint32_t kGroup7552CountA = 170;
inline constexpr uint32_t kGroup7552ListB = 172;
inline constexpr uint32_t kGroup7552CountB = 292;
inline constexpr uint32_t kGroup7552EntrySize = 40;

struct PibGroup7552Layout {
    uint32_t base = 0; // the mode word
    PibItemRules items{};
};

// The first list (type 0x20000 allowed in the check) and the second.
constexpr PibTable Group7552ListA(uint32_t base)
{
    return ItemListTable(base + kGroup7552ListA, base + kGroup7552CountA, kGroup7552EntrySize);
}
constexpr PibTable Group7552ListB(uint32_t base)
{
    return ItemListTable(base + kGroup7552ListB, base + kGroup7552CountB, kGroup7552EntrySize);
}

struct PibGroup7552 {
    // 0, 512, 2048, 8192 or 32768.
    [[nodiscard]] static bool IsMode(uint32_t mode);
    // Mode 0: true. Modes 2048 and 32768: their rules on the u32 at +2 and
    // the value at +298 (100 x the u32 taken in 64 bits), the bytes at +10
    // to +16, both lists and byte +307. Any other mode (512 and 8192
    // included): false. False when the group lies outside `block`.
    [[nodiscard]] static bool Check(std::span<const uint8_t> block, const PibGroup7552Layout& g);
};

} // namespace halvex
