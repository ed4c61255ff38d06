#pragma once
// The short lists of item entries (three entries behind a u16 count): each
// entry holds three items of a type and a value and an item count. One rule
// serves every family; the entry and item sizes and the limits differ.

#include <cstdint>
#include <span>

#include "devicelogic/imagecore/PibTable.h"

namespace halvex {

// What an item of type 128 may hold.
enum class PibItemKind128 : uint8_t {
    AnyValue,    // like types 4..64
    ByteLimited, // like type 1: a byte value at most the limit
    Refused,     // not a valid type
};

struct PibItemRules {
    uint32_t entrySize = 40;
    uint32_t itemSize = 12;        // type (u32) at +0, value from +4
    uint32_t itemCountOffset = 36; // u32, at most 3
    uint8_t byteLimit = 12;        // type 1 (and 128 when byte-limited)
    PibItemKind128 kind128 = PibItemKind128::AnyValue;
};

inline constexpr uint32_t kItemListCapacity = 3;
inline constexpr uint32_t kItemsPerEntry = 3;
inline constexpr uint32_t kItemTypeWide = 0x20000;

// A list of three entries with a u16 count: full and a bad index give 8,
// no entry rule on add, and a clear keeps the entries.
constexpr PibTable ItemListTable(uint32_t firstEntry, uint32_t countOffset, uint32_t entrySize)
{
    return {"item list", countOffset, 2, firstEntry, entrySize, kItemListCapacity, nullptr, nullptr,
            PIBStatus::PIB_OUT_OF_RANGE, PIBStatus::PIB_OUT_OF_RANGE, PibTableClear::KeepEntries};
}

// One entry: item count at most 3, each used item of a known type with an
// acceptable value; type 0x20000 (a non-zero u32) only where `wideType`.
[[nodiscard]] bool CheckItemEntry(std::span<const uint8_t> entry, const PibItemRules& rules, bool wideType);
// The list `t`: count at most 3 and every used entry as above; false when
// the list lies outside the block.
[[nodiscard]] bool CheckItemList(std::span<const uint8_t> block, const PibTable& t, const PibItemRules& rules,
                                 bool wideType);

} // namespace halvex
