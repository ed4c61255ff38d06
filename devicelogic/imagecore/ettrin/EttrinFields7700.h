#pragma once
// Plain fields of the Ettrin block from 7700 to 9879 that the Caldra block
// does not share (the six levels at 9081, bits 2 and 3 of 9538, the block
// at 9796): name, row, member form. The fields both share are the group
// lists (sections/PibGroup6016Fields.h, sections/PibGroup7552Fields.h).

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_ETTRIN_FIELDS_7700(X)                                 \
    X(Level9081, PibNumber(9081, 1, 0, 3), ROW)                      \
    X(Level9082, PibNumber(9082, 1, 0, 3), ROW)                      \
    X(Level9083, PibNumber(9083, 1, 0, 3), ROW)                      \
    X(Level9084, PibNumber(9084, 1, 0, 3), ROW)                      \
    X(Level9085, PibNumber(9085, 1, 0, 3), ROW)                      \
    X(Level9086, PibNumber(9086, 1, 0, 3), ROW)                      \
    X(Bit9538_2, PibBit(9538, 4, 2), BOOL)                           \
    X(Bit9538_3, PibBit(9538, 4, 3), BOOL)                           \
    X(Block9796, PibBytes(9796, 84), BYTES)

namespace halvex {

enum class EttrinField7700 : size_t { HALVEX_ETTRIN_FIELDS_7700(HALVEX_PIB_ENUM) };
inline constexpr std::array kEttrinFields7700{HALVEX_ETTRIN_FIELDS_7700(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kEttrinFields7700, 9880) == kEttrinFields7700.size());
static_assert(PibFieldsDisjoint(kEttrinFields7700));

} // namespace halvex

#define HALVEX_ETTRIN_ROW_7700(Name) ::halvex::kEttrinFields7700[static_cast<size_t>(::halvex::EttrinField7700::Name)]
