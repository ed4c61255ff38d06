#pragma once
// Counted tables of a parameter block: a count (1, 2 or 4 bytes) and fixed
// entries behind it, described once and served by the accessor engine.

#include <cstdint>
#include <span>
#include <string_view>

#include "devicelogic/imagecore/PIBStatus.h"

namespace halvex {

// Whole-entry rule over exactly entrySize bytes (null: any entry passes).
using PibEntryRule = bool (*)(std::span<const uint8_t> entry);
// Writes the empty form of an entry (null: zero bytes).
using PibEntryReset = void (*)(std::span<uint8_t> entry);

// What clearing a table does besides setting its count to 0.
enum class PibTableClear : uint8_t {
    ZeroSlots,   // every slot zeroed
    KeepEntries, // the entries stay in place
};

struct PibTable {
    std::string_view name;
    uint32_t countOffset = 0;
    uint8_t countWidth = 1;
    uint32_t firstEntry = 0;
    uint32_t entrySize = 0;
    uint32_t capacity = 0;
    PibEntryRule valid = nullptr;
    PibEntryReset reset = nullptr; // a removed entry's vacated slot
    // Codes of this table (most use 10 and 12; some families use 8).
    PIBStatus full = PIBStatus::PIB_TABLE_FULL;
    PIBStatus badIndex = PIBStatus::PIB_BAD_INDEX;
    PibTableClear clear = PibTableClear::ZeroSlots;
};

// True when the count and every slot fit a block of `blockLength` bytes.
constexpr bool PibTableFits(const PibTable& t, uint32_t blockLength)
{
    const bool widthOk = t.countWidth == 1 || t.countWidth == 2 || t.countWidth == 4;
    return widthOk && t.entrySize > 0 && t.capacity > 0 && uint64_t{t.countOffset} + t.countWidth <= blockLength &&
           uint64_t{t.firstEntry} + uint64_t{t.entrySize} * t.capacity <= blockLength;
}

} // namespace halvex
