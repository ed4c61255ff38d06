#pragma once
// Plain fields of the Caldra settings group 6016 (to 7551) that the Ettrin
// group does not share: name, row, member form. The shared fields are the
// group list (sections/PibGroup6016Fields.h); the entry tables, lookups,
// copies and the check are the group component's (sections/PibGroup6016.h).

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_CALDRA_FIELDS_6016(X)                                      \
    X(Bytes7300, PibBytes(7300, 6), BYTES)                                \
    X(Bit7319_3, PibBit(7319, 1, 3), BOOL)                                \
    X(Byte7355, PibNumber(7355, 1, 0, 255), LOWBYTE)                      \
    X(Byte7397, PibNumber(7397, 1, 0, 3), ROW)                            \
    X(Byte7398, PibNumber(7398, 1, 0, 3), ROW)                            \
    X(Byte7399, PibNumber(7399, 1, 0, 3), ROW)                            \
    X(Byte7400, PibNumber(7400, 1, 0, 3), ROW)                            \
    X(Byte7401, PibNumber(7401, 1, 0, 3), ROW)

namespace halvex {

enum class CaldraField6016 : size_t { HALVEX_CALDRA_FIELDS_6016(HALVEX_PIB_ENUM) };
inline constexpr std::array kCaldraFields6016{HALVEX_CALDRA_FIELDS_6016(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kCaldraFields6016, 7552) == kCaldraFields6016.size());
static_assert(PibFieldsDisjoint(kCaldraFields6016));

} // namespace halvex

#define HALVEX_CALDRA_ROW_6016(Name) ::halvex::kCaldraFields6016[static_cast<size_t>(::halvex::CaldraField6016::Name)]
