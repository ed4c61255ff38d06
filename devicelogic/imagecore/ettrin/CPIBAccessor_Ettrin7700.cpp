// CPIBAccessor_Ettrin: sections 3720 to 9879 (the slots, section 7700 and
// its group copies); the rest are rows and the shared components.
#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"

#include <algorithm>

namespace halvex {

namespace {

using L = EttrinField7700;
using Fields = PibGroup6016Fields;

constexpr uint32_t kSlotArea = 2952;

constexpr const PibField* Level(L f)
{
    return &kEttrinFields7700[static_cast<size_t>(f)];
}

// The six levels in the block's order (record byte k to 9081 + k).
constexpr std::array kApply9081{*Level(L::Level9081), *Level(L::Level9082), *Level(L::Level9083),
                                *Level(L::Level9084), *Level(L::Level9085), *Level(L::Level9086)};

// Records whose u16 at 6 stands for their byte 6 alone.
template <size_t N>
std::array<uint8_t, N> ByteSixAsWord(std::span<const uint8_t, N> record)
{
    std::array<uint8_t, N> copy{};
    std::copy(record.begin(), record.end(), copy.begin());
    copy[7] = 0;
    return copy;
}

} // namespace

PIBStatus CPIBAccessor_Ettrin::SetBothSlots(const PibField& row, uint32_t v)
{
    const PibField slot0 = PibElement(row, 0);
    const PibField slot1 = PibElement(row, 1);
    return SetFields({{&slot0, v}, {&slot1, v}});
}

PIBStatus CPIBAccessor_Ettrin::ResetSlots4440()
{
    std::span<uint8_t> area;
    if (const PIBStatus s = AreaBytes(kEttrinSlots, kSlotArea, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::fill(area.begin(), area.end(), uint8_t{0});
    for (uint32_t s = 0; s < kEttrinSlotCount; ++s) {
        PibByteTable::Fill(area.subspan(SlotTable(s) - kEttrinSlots, PibByteTable::kEntries));
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Ettrin::SetBytes9081(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f)
{
    return SetFields({{Level(L::Level9081), a & 0xFFu}, {Level(L::Level9082), b & 0xFFu},
                      {Level(L::Level9083), c & 0xFFu}, {Level(L::Level9086), d & 0xFFu},
                      {Level(L::Level9084), e & 0xFFu}, {Level(L::Level9085), f & 0xFFu}});
}

PIBStatus CPIBAccessor_Ettrin::GetBytes9081(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e,
                                            uint32_t& f) const
{
    return GetFields<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(
        {Level(L::Level9081), Level(L::Level9082), Level(L::Level9083), Level(L::Level9086), Level(L::Level9084),
         Level(L::Level9085)},
        a, b, c, d, e, f);
}

PIBStatus ApplyBits7701(CPIBAccessor_Ettrin& a, uint8_t bits)
{
    return Fields::ApplyBits(a, kEttrinGroup7700Rows, bits);
}

PIBStatus ApplyGroup8996(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 16> record)
{
    return Fields::ApplyRecord1296(a, kEttrinGroup7700Rows, record);
}

PIBStatus ApplyGroup9012(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 21> record)
{
    return Fields::ApplyRecord1312(a, kEttrinGroup7700Rows, record);
}

PIBStatus ApplyGroup9033(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 6> record)
{
    return Fields::ApplyRecord1333(a, kEttrinGroup7700Rows, record);
}

PIBStatus ApplyGroup9041(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 8> record)
{
    return Fields::ApplyRecord1341(a, kEttrinGroup7700Rows, record);
}

PIBStatus ApplyGroup9049(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 14> record)
{
    return Fields::ApplyRecord1349(a, kEttrinGroup7700Rows, ByteSixAsWord(record));
}

PIBStatus ApplyGroup9065(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 16> record)
{
    return Fields::ApplyRecord1365(a, kEttrinGroup7700Rows, ByteSixAsWord(record));
}

PIBStatus ApplyGroup9094(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 9> record)
{
    return Fields::ApplyRecord1394(a, kEttrinGroup7700Rows, record);
}

PIBStatus ApplyBytes9081(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 6> levels)
{
    return a.ApplyRecord(kApply9081, 9081, levels);
}

} // namespace halvex
