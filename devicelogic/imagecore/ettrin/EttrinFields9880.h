#pragma once
// Plain fields of the Ettrin section 9880 (to 20380): flags, texts, numbers
// with a meaning for 0, and bit bytes: name, row, member form. The data
// area, the address fields and the block at 19928 are hand-written.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

// The flags' getters read "not 0" and clear their output on a refusal.
#define HALVEX_ETTRIN_FLAG9880(offset) PibClearedOnRefusal(PibFlagNonZero(offset))

#define HALVEX_ETTRIN_FIELDS_9880(X)                                                   \
    X(Flag9880, HALVEX_ETTRIN_FLAG9880(9880), BOOL)                                    \
    X(Text9881, PibText(9881, 256), TEXT)                                              \
    X(Word10138, PibZeroMeans(PibNumber(10138, 2, 0, 0xFFFF), 7547), WORD)             \
    X(Text10140, PibText(10140, 256), TEXT)                                            \
    X(Text10397, PibText(10397, 256), TEXT)                                            \
    X(Flag10654, HALVEX_ETTRIN_FLAG9880(10654), BOOL)                                  \
    X(Value10655, PibZeroKeepsOr(PibNumber(10655, 4, 0, 0xFFFFFFFF), 43200), NUMBER)   \
    X(Value10659, PibNumber(10659, 4, 0, 0xFFFFFFFF), NUMBER)                          \
    X(Flag10663, HALVEX_ETTRIN_FLAG9880(10663), BOOL)                                  \
    X(Flag18862, HALVEX_ETTRIN_FLAG9880(18862), BOOL)                                  \
    X(Text18863, PibText(18863, 32), TEXT)                                             \
    X(Flag18896, HALVEX_ETTRIN_FLAG9880(18896), BOOL)                                  \
    X(Byte18897, PibNumber(18897, 1, 0, 2), NUMBER)                                    \
    X(Text18898, PibText(18898, 64), TEXT)                                             \
    X(Bytes18963, PibBytes(18963, 4), ROW)                                             \
    X(Bytes18967, PibBytes(18967, 4), ROW)                                             \
    X(Flag19057, HALVEX_ETTRIN_FLAG9880(19057), BOOL)                                  \
    X(Text19256, PibText(19256, 48), TEXT)                                             \
    X(Value19305, PibNumber(19305, 4, 0, 0xFFFFFFFF), NUMBER)                          \
    X(Bit19309_0, PibBit(19309, 1, 0), EXACT1)                                         \
    X(Bit19309_2, PibBit(19309, 1, 2), EXACT1)                                         \
    X(Bit19309_3, PibBit(19309, 1, 3), EXACT1)                                         \
    X(Bit19309_4, PibBit(19309, 1, 4), EXACT1)                                         \
    X(Bit19309_5, PibBit(19309, 1, 5), EXACT1)                                         \
    X(Bit19309_6, PibBit(19309, 1, 6), EXACT1)                                         \
    X(Bit19309_7, PibBit(19309, 1, 7), EXACT1)                                         \
    X(Bit19310_0, PibBit(19310, 1, 0), EXACT1)                                         \
    X(Bit19310_1, PibBit(19310, 1, 1), EXACT1)                                         \
    X(Bit19310_2, PibClearedOnRefusal(PibBit(19310, 1, 2)), EXACT1)                    \
    X(Bit19310_3, PibClearedOnRefusal(PibBit(19310, 1, 3)), EXACT1)                    \
    X(Bit19310_4, PibClearedOnRefusal(PibBit(19310, 1, 4)), EXACT1)                    \
    X(Bit19310_5, PibBit(19310, 1, 5), EXACT1)                                         \
    X(Bit19310_6, PibBit(19310, 1, 6), EXACT1)                                         \
    X(Text19317, PibText(19317, 7), TEXT)                                              \
    X(Bit19325_0, PibBit(19325, 1, 0), BOOL)                                           \
    X(Text19329, PibKeepTail(PibText(19329, 64)), TEXT)                                \
    X(Text19394, PibKeepTail(PibText(19394, 64)), TEXT)                                \
    X(Text19459, PibKeepTail(PibText(19459, 64)), TEXT)                                \
    X(Text19524, PibKeepTail(PibText(19524, 64)), TEXT)                                \
    X(Text19589, PibKeepTail(PibText(19589, 64)), TEXT)                                \
    X(Text19654, PibKeepTail(PibText(19654, 64)), TEXT)                                \
    X(Length20379, PibNumber(20379, 2, 0, 451), ROW)

namespace halvex {

enum class EttrinField9880 : size_t { HALVEX_ETTRIN_FIELDS_9880(HALVEX_PIB_ENUM) };
inline constexpr std::array kEttrinFields9880{HALVEX_ETTRIN_FIELDS_9880(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kEttrinFields9880, 21384) == kEttrinFields9880.size());
static_assert(PibFieldsDisjoint(kEttrinFields9880));

} // namespace halvex

#define HALVEX_ETTRIN_ROW_9880(Name) ::halvex::kEttrinFields9880[static_cast<size_t>(::halvex::EttrinField9880::Name)]
