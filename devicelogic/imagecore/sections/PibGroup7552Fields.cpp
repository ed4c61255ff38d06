#include "devicelogic/imagecore/sections/PibGroup7552Fields.h"

#include <algorithm>

#include "devicelogic/imagecore/sections/PibGroup7552.h"

namespace halvex {

namespace {

using F = PibGroup7552Field;

} // namespace

PIBStatus PibGroup7552Fields::SetMode(CPIBAccessorBase& a, const PibGroup7552Rows& r, uint16_t mode)
{
    if (const PIBStatus s = a.CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!PibGroup7552::IsMode(mode)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return a.SetField(At(r, F::R0), mode);
}

PIBStatus PibGroup7552Fields::GetMode(const CPIBAccessorBase& a, const PibGroup7552Rows& r, uint16_t& mode)
{
    return a.GetFields<uint16_t>({&At(r, F::R0)}, mode);
}

PIBStatus PibGroup7552Fields::IsMode(const CPIBAccessorBase& a, const PibGroup7552Rows& r, uint16_t mode)
{
    return a.IsFieldEqual(At(r, F::R0), mode);
}

PIBStatus PibGroup7552Fields::SetFlags(CPIBAccessorBase& a, const PibGroup7552Rows& r,
                                       std::span<const uint8_t, 3> flags)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = a.GatedBytes(At(r, F::R512).offset, 3, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::copy(flags.begin(), flags.end(), place.begin());
    return PIBStatus::PIB_OK;
}

PIBStatus PibGroup7552Fields::GetFlags(const CPIBAccessorBase& a, const PibGroup7552Rows& r,
                                       std::span<uint8_t, 3> flags)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = a.GatedBytes(At(r, F::R512).offset, 3, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::copy(place.begin(), place.end(), flags.begin());
    return PIBStatus::PIB_OK;
}

} // namespace halvex
