#pragma once
// Plain fields of the Caldra block from 7552 to 8835 that the Ettrin block
// does not share (the head of list 8116): name, row, member form. Group 7552
// and the flags 8064 are the group list (sections/PibGroup7552Fields.h);
// list 8116 and the event table are hand-written on the accessor.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_CALDRA_FIELDS_7552(X)                                   \
    X(Byte8112, PibNumber(8112, 1, 0, 255), LOWBYTE)                   \
    X(Word8114, PibNumber(8114, 2, 0, 0xFFFF), WORD)

namespace halvex {

enum class CaldraField7552 : size_t { HALVEX_CALDRA_FIELDS_7552(HALVEX_PIB_ENUM) };
inline constexpr std::array kCaldraFields7552{HALVEX_CALDRA_FIELDS_7552(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kCaldraFields7552, 8836) == kCaldraFields7552.size());
static_assert(PibFieldsDisjoint(kCaldraFields7552));

} // namespace halvex

#define HALVEX_CALDRA_ROW_7552(Name) ::halvex::kCaldraFields7552[static_cast<size_t>(::halvex::CaldraField7552::Name)]
