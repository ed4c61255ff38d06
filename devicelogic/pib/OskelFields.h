#pragma once
// The single fields of the Oskel block from 268 to 11463 that the Brivo
// block does not hold alike: name and row.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_OSKEL_FIELDS(X)                                              \
    X(Value2572, PibNumber(2572, 4, 0, 17))                                 \
    X(Word10888, PibNumber(10888, 2, 0, 0xFFFF))                            \
    X(Bits11358Bit0, PibBit(11358, 4, 0))

namespace halvex {

enum class OskelField : size_t { HALVEX_OSKEL_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kOskelFields{HALVEX_OSKEL_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kOskelFields, 11464) == kOskelFields.size());
static_assert(PibFieldsDisjoint(kOskelFields));

} // namespace halvex
