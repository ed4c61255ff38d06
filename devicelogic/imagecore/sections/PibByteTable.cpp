#include "devicelogic/imagecore/sections/PibByteTable.h"

#include <algorithm>

namespace halvex {

PIBStatus PibByteTable::Set(CPIBAccessorBase& a, uint32_t offset, std::span<const int32_t> values)
{
    std::span<uint8_t> table;
    if (values.size() != kEntries || a.GatedBytes(offset, kEntries, table) != PIBStatus::PIB_OK) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::transform(values.begin(), values.end(), table.begin(),
                   [](int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); });
    return PIBStatus::PIB_OK;
}

PIBStatus PibByteTable::Get(const CPIBAccessorBase& a, uint32_t offset, std::span<int32_t> values)
{
    std::span<uint8_t> table;
    if (values.size() != kEntries || a.GatedBytes(offset, kEntries, table) != PIBStatus::PIB_OK) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::copy(table.begin(), table.end(), values.begin());
    return PIBStatus::PIB_OK;
}

PIBStatus PibByteTable::Reset(CPIBAccessorBase& a, uint32_t offset)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = a.AreaBytes(offset, kEntries, table); s != PIBStatus::PIB_OK) {
        return s;
    }
    Fill(table);
    return PIBStatus::PIB_OK;
}

PIBStatus PibByteTable::Area(const CPIBAccessorBase& a, uint32_t offset, std::span<uint8_t>& area)
{
    return a.GatedBytes(offset, kAreaSize, area);
}

void PibByteTable::Fill(std::span<uint8_t> area)
{
    std::fill_n(area.begin(), std::min<size_t>(area.size(), kEntries), kResetValue);
}

} // namespace halvex
