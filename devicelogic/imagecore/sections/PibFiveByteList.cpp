#include "devicelogic/imagecore/sections/PibFiveByteList.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

sFiveByteEntry Decode(std::span<const uint8_t> p)
{
    return {p[0], LoadLe16(p.data() + 1), p[3], p[4]};
}

void Encode(std::span<uint8_t> p, const sFiveByteEntry& e)
{
    p[0] = e.byte0;
    StoreLe16(p.data() + 1, e.word1);
    p[3] = e.byte3;
    p[4] = e.byte4;
}

std::span<uint8_t> EntryAt(std::span<uint8_t> area, uint32_t number)
{
    return area.subspan(1 + (number - 1) * PibFiveByteList::kEntrySize, PibFiveByteList::kEntrySize);
}

} // namespace

bool PibFiveByteList::CheckEntry(const sFiveByteEntry& entry)
{
    return entry.byte3 <= 32 && entry.byte4 <= 1;
}

PIBStatus PibFiveByteList::SetEntries(CPIBAccessorBase& a, uint32_t count, std::span<const sFiveByteEntry> entries) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (count == 0 || count > kCapacity || entries.size() < count) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    // Every entry is tested before any is written: a refusal writes nothing.
    if (!std::all_of(entries.begin(), entries.begin() + count, CheckEntry)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        Encode(EntryAt(area, i + 1), entries[i]);
    }
    area[0] = static_cast<uint8_t>(count);
    return PIBStatus::PIB_OK;
}

PIBStatus PibFiveByteList::SetEntry(CPIBAccessorBase& a, uint32_t number, const sFiveByteEntry& entry) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (number == 0 || number > kCapacity || !CheckEntry(entry)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    Encode(EntryAt(area, number), entry);
    return PIBStatus::PIB_OK;
}

PIBStatus PibFiveByteList::GetEntries(const CPIBAccessorBase& a, uint32_t& count,
                                      std::span<sFiveByteEntry, kCapacity> entries) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (area[0] > kCapacity) {
        return overCount;
    }
    count = area[0];
    for (uint32_t i = 0; i < count; ++i) {
        entries[i] = Decode(EntryAt(area, i + 1));
    }
    return PIBStatus::PIB_OK;
}

PIBStatus PibFiveByteList::GetEntry(const CPIBAccessorBase& a, uint32_t number, sFiveByteEntry& entry) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(base, kAreaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (number == 0 || number > kCapacity) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    entry = Decode(EntryAt(area, number));
    return PIBStatus::PIB_OK;
}

bool PibFiveByteList::Check(std::span<const uint8_t> block) const
{
    if (!RangeInside(base, kAreaSize, block.size())) {
        return false;
    }
    const std::span<const uint8_t> area = block.subspan(base, kAreaSize);
    const uint32_t count = area[0];
    if (count < minCount || count > kCapacity) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!CheckEntry(Decode(area.subspan(1 + i * kEntrySize, kEntrySize)))) {
            return false;
        }
    }
    return true;
}

} // namespace halvex
