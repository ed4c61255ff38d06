#include "devicelogic/imagecore/sections/PibRangeList.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

// Offsets inside the list's area.
constexpr uint32_t kKey = 1;
constexpr uint32_t kCount = 9;
constexpr uint32_t kEntries = 10;

bool AllZero(std::span<const uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v == 0; });
}

} // namespace

std::array<uint8_t, kRangeEntrySize> PibRangeList::EntryOfKey(std::span<const uint8_t, kRangeKeySize> key)
{
    std::array<uint8_t, kRangeEntrySize> entry{};
    std::copy(key.begin(), key.end(), entry.begin());
    return entry;
}

bool PibRangeList::Listed(std::span<const uint8_t> area, std::span<const uint8_t> key) const
{
    const uint32_t count = std::min<uint32_t>(area[kCount], kCapacity);
    for (uint32_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> entry = area.subspan(kEntries + i * kRangeEntrySize, kRangeKeySize);
        if (std::equal(entry.begin(), entry.end(), key.begin())) {
            return true;
        }
    }
    return false;
}

PIBStatus PibRangeList::AddFull(CPIBAccessorBase& a, std::span<const uint8_t, kRangeEntrySize> entry,
                                bool setFlag) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(m_base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    const PIBStatus s = a.TableAdd(m_table, entry);
    if (s == PIBStatus::PIB_OK && setFlag) {
        area[0] = 1;
    }
    return s;
}

PIBStatus PibRangeList::Add(CPIBAccessorBase& a, std::span<const uint8_t, kRangeKeySize> key) const
{
    return AddFull(a, EntryOfKey(key), true);
}

PIBStatus PibRangeList::SetFull(CPIBAccessorBase& a, uint32_t index,
                                std::span<const uint8_t, kRangeEntrySize> entry) const
{
    return a.TableSet(m_table, index, entry);
}

PIBStatus PibRangeList::Set(CPIBAccessorBase& a, uint32_t index, std::span<const uint8_t, kRangeKeySize> key) const
{
    return SetFull(a, index, EntryOfKey(key));
}

PIBStatus PibRangeList::Remove(CPIBAccessorBase& a, uint32_t index) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(m_base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    const PIBStatus s = a.TableRemove(m_table, index);
    if (s == PIBStatus::PIB_OK && area[kCount] == 0) {
        area[0] = 0;
    }
    return s;
}

PIBStatus PibRangeList::Clear(CPIBAccessorBase& a) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(m_base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::fill(area.begin(), area.end(), uint8_t{0});
    return PIBStatus::PIB_OK;
}

PIBStatus PibRangeList::Get(const CPIBAccessorBase& a, uint32_t index,
                            std::span<uint8_t, kRangeEntrySize> entry) const
{
    return a.TableGet(m_table, index, entry);
}

PIBStatus PibRangeList::Count(const CPIBAccessorBase& a, uint8_t& count) const
{
    uint32_t stored = 0;
    const PIBStatus s = a.TableCount(m_table, stored);
    if (s == PIBStatus::PIB_OK) {
        count = static_cast<uint8_t>(stored);
    }
    return s;
}

PIBStatus PibRangeList::Select(CPIBAccessorBase& a, std::span<const uint8_t, kRangeKeySize> key) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(m_base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (area[0] != 1 || !Listed(area, key)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::copy(key.begin(), key.end(), area.begin() + kKey);
    return PIBStatus::PIB_OK;
}

PIBStatus PibRangeList::GetSelected(const CPIBAccessorBase& a, std::span<uint8_t, kRangeKeySize> key) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(m_base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::span<const uint8_t> selected = area.subspan(kKey, kRangeKeySize);
    if (AllZero(selected)) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    std::copy(selected.begin(), selected.end(), key.begin());
    return PIBStatus::PIB_OK;
}

bool PibRangeList::Check(std::span<const uint8_t> block) const
{
    if (!RangeInside(m_base, kAreaSize, block.size())) {
        return false;
    }
    const std::span<const uint8_t> area = block.subspan(m_base, kAreaSize);
    if (area[0] != 1) {
        return true;
    }
    const uint32_t count = area[kCount];
    if (count == 0 || count > kCapacity) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!CheckRangeEntry(area.subspan(kEntries + i * kRangeEntrySize, kRangeEntrySize))) {
            return false;
        }
    }
    const std::span<const uint8_t> selected = area.subspan(kKey, kRangeKeySize);
    return AllZero(selected) || Listed(area, selected);
}

} // namespace halvex
