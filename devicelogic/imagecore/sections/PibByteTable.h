#pragma once
// The table of 1345 one-byte entries (a 1348-byte area) that the NVM
// families keep at their own offsets: the whole table in and out as 32-bit
// values, its reset to 128 and the area's address.

#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

struct PibByteTable {
    static constexpr uint32_t kEntries = 1345;
    static constexpr uint32_t kAreaSize = 1348;
    static constexpr uint8_t kResetValue = 128;

    // Entry i = the low byte of values[i]. Exactly 1345 values, else 8; a
    // refused gate gives 8 as well (these two report every failure as 8).
    static PIBStatus Set(CPIBAccessorBase& a, uint32_t offset, std::span<const int32_t> values);
    // values[i] = entry i (0..255); the same tests.
    static PIBStatus Get(const CPIBAccessorBase& a, uint32_t offset, std::span<int32_t> values);
    // Every entry 128; needs only an attached block that holds the table.
    static PIBStatus Reset(CPIBAccessorBase& a, uint32_t offset);
    // The 1348-byte area (gated).
    static PIBStatus Area(const CPIBAccessorBase& a, uint32_t offset, std::span<uint8_t>& area);
    // Every entry of a table area of at least 1345 bytes set to 128.
    static void Fill(std::span<uint8_t> area);
};

} // namespace halvex
