#pragma once
// The range list several families keep at their own offset: an in-force
// flag at +0, the selected key (8 bytes) at +1, a count byte at +9 and
// sixteen 24-byte range entries from +10.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/PibTable.h"
#include "devicelogic/imagecore/sections/PibRuleValidators.h"

namespace halvex {

class PibRangeList {
public:
    static constexpr uint32_t kCapacity = 16;
    static constexpr uint32_t kAreaSize = 10 + kCapacity * kRangeEntrySize;

    constexpr explicit PibRangeList(uint32_t base)
        : m_base(base),
          m_table{"range entries", base + 9, 1, base + 10, kRangeEntrySize, kCapacity, &CheckRangeEntry, &ClearRangeEntry}
    {
    }

    constexpr uint32_t FlagOffset() const { return m_base; }
    constexpr uint32_t KeyOffset() const { return m_base + 1; }
    constexpr const PibTable& Table() const { return m_table; }

    // Full (count 16 or more): 10; an entry failing CheckRangeEntry: 8;
    // else added, and the flag set to 1 when asked.
    PIBStatus AddFull(CPIBAccessorBase& a, std::span<const uint8_t, kRangeEntrySize> entry, bool setFlag) const;
    // An entry of the key and 16 zero bytes, added with the flag set.
    PIBStatus Add(CPIBAccessorBase& a, std::span<const uint8_t, kRangeKeySize> key) const;
    PIBStatus SetFull(CPIBAccessorBase& a, uint32_t index, std::span<const uint8_t, kRangeEntrySize> entry) const;
    PIBStatus Set(CPIBAccessorBase& a, uint32_t index, std::span<const uint8_t, kRangeKeySize> key) const;
    // Later entries move down, the vacated slot is zeroed and the flag
    // cleared with the last entry; the selected key stays as it is.
    PIBStatus Remove(CPIBAccessorBase& a, uint32_t index) const;
    // Count, entries, flag and selected key all to zero.
    PIBStatus Clear(CPIBAccessorBase& a) const;
    PIBStatus Get(const CPIBAccessorBase& a, uint32_t index, std::span<uint8_t, kRangeEntrySize> entry) const;
    PIBStatus Count(const CPIBAccessorBase& a, uint8_t& count) const;
    // Only while the flag is 1 and a listed entry starts with the key
    // (otherwise 8, nothing written).
    PIBStatus Select(CPIBAccessorBase& a, std::span<const uint8_t, kRangeKeySize> key) const;
    // 12 while the selected key is all zero.
    PIBStatus GetSelected(const CPIBAccessorBase& a, std::span<uint8_t, kRangeKeySize> key) const;

    // Section check: true while the flag is not 1; else the count is 1..16,
    // every listed entry passes CheckRangeEntry and the selected key is zero
    // or the key of a listed entry. False when the list lies outside `block`.
    [[nodiscard]] bool Check(std::span<const uint8_t> block) const;

private:
    static std::array<uint8_t, kRangeEntrySize> EntryOfKey(std::span<const uint8_t, kRangeKeySize> key);
    // The key of a listed entry among the first min(count, 16).
    bool Listed(std::span<const uint8_t> area, std::span<const uint8_t> key) const;

    uint32_t m_base;
    PibTable m_table;
};

} // namespace halvex

// The range list's members on a family's accessor, over its PibRangeList.
#define HALVEX_RANGE_LIST_MEMBERS(list)                                                                            \
    using RangeEntry = std::span<const uint8_t, ::halvex::kRangeEntrySize>;                                        \
    using RangeKey = std::span<const uint8_t, ::halvex::kRangeKeySize>;                                            \
    ::halvex::PIBStatus AddRangeEntryFull(RangeEntry entry, bool setFlag) { return list.AddFull(*this, entry, setFlag); } \
    ::halvex::PIBStatus AddRangeEntry(RangeKey key) { return list.Add(*this, key); }                               \
    ::halvex::PIBStatus SetRangeEntryFull(uint32_t index, RangeEntry entry) { return list.SetFull(*this, index, entry); } \
    ::halvex::PIBStatus SetRangeEntry(uint32_t index, RangeKey key) { return list.Set(*this, index, key); }        \
    ::halvex::PIBStatus RemoveRangeEntry(uint32_t index) { return list.Remove(*this, index); }                     \
    ::halvex::PIBStatus ClearRangeEntries() { return list.Clear(*this); }                                          \
    ::halvex::PIBStatus GetRangeEntry(uint32_t index, std::span<uint8_t, ::halvex::kRangeEntrySize> entry) const   \
    {                                                                                                              \
        return list.Get(*this, index, entry);                                                                      \
    }                                                                                                              \
    ::halvex::PIBStatus GetRangeEntryCount(uint8_t& count) const { return list.Count(*this, count); }             \
    ::halvex::PIBStatus SelectRangeEntry(RangeKey key) { return list.Select(*this, key); }                        \
    ::halvex::PIBStatus GetSelectedRangeEntry(std::span<uint8_t, ::halvex::kRangeKeySize> key) const               \
    {                                                                                                              \
        return list.GetSelected(*this, key);                                                                       \
    }
