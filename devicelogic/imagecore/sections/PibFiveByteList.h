#pragma once
// The list of 5-byte entries several families keep at their own offset: a
// count byte, then 32 entries numbered from 1 (Caldra and Ettrin at 640,
// the plain blocks at 10248).

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

// One 5-byte entry: a byte, a u16, two bytes.
struct sFiveByteEntry {
    uint8_t byte0 = 0;
    uint16_t word1 = 0;
    uint8_t byte3 = 0;
    uint8_t byte4 = 0;
};

struct PibFiveByteList {
    static constexpr uint32_t kCapacity = 32;
    static constexpr uint32_t kEntrySize = 5;
    static constexpr uint32_t kAreaSize = 1 + kCapacity * kEntrySize;

    uint32_t base = 0;       // the count byte; entry k at base + 1 + 5 (k - 1)
    uint32_t minCount = 0;   // Check: the count must be at least this
    // GetEntries on a stored count above 32 (changed since validation).
    PIBStatus overCount = PIBStatus::PIB_BAD_INDEX;

    // Byte 3 at most 32 and byte 4 at most 1.
    [[nodiscard]] static bool CheckEntry(const sFiveByteEntry& entry);

    // count 1..32 and entries.size() >= count, every entry valid (tested
    // before any write: a refusal writes nothing), then entries and count.
    PIBStatus SetEntries(CPIBAccessorBase& a, uint32_t count, std::span<const sFiveByteEntry> entries) const;
    // Entry `number` (1..32) when valid, else 8.
    PIBStatus SetEntry(CPIBAccessorBase& a, uint32_t number, const sFiveByteEntry& entry) const;
    // The count and that many entries; nothing written above 32.
    PIBStatus GetEntries(const CPIBAccessorBase& a, uint32_t& count, std::span<sFiveByteEntry, kCapacity> entries) const;
    PIBStatus GetEntry(const CPIBAccessorBase& a, uint32_t number, sFiveByteEntry& entry) const;
    // The same, field by field.
    template <class Number>
    PIBStatus GetEntry(const CPIBAccessorBase& a, Number number, uint8_t& byte0, uint16_t& word1, uint8_t& byte3,
                       uint8_t& byte4) const
    {
        sFiveByteEntry e;
        const PIBStatus s = GetEntry(a, number, e);
        if (s == PIBStatus::PIB_OK) {
            byte0 = e.byte0;
            word1 = e.word1;
            byte3 = e.byte3;
            byte4 = e.byte4;
        }
        return s;
    }

    // The count is minCount..32 and each listed entry is valid; false when
    // the list lies outside `block`.
    [[nodiscard]] bool Check(std::span<const uint8_t> block) const;
};

} // namespace halvex
