#pragma once
// Plain fields of the Caldra block from 7552 to 8835 (group 7552, flags
// 8064, list 8116 head): name, row, member form. The item lists, list 8116
// and the event table are hand-written on the accessor.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_CALDRA_FIELDS_7552(X)                                   \
    X(Mode7552, PibNumber(7552, 2, 0, 0xFFFF), ROW)                    \
    X(Block7554, PibBytes(7554, 48), BYTES)                            \
    X(Value7846, PibNumber(7846, 4, 5000, 0xFFFFFFFF), NUMBER)         \
    X(Value7850, PibNumber(7850, 4, 0, 0xFFFFFFFF), NUMBER)            \
    X(Bit7854_0, PibBit(7854, 4, 0), FLAG)                             \
    X(Bit7854_1, PibBit(7854, 4, 1), BOOL)                             \
    X(Byte7858, PibNumber(7858, 1, 0, 255), LOWBYTE)                   \
    X(Byte7859, PibNumber(7859, 1, 0, 255), LOWBYTE)                   \
    X(Word7860, PibNumber(7860, 2, 0, 0xFFFF), WORD)                   \
    X(Flag8064, PibFlagNonZero(8064), BOOL)                            \
    X(Flag8065, PibFlagNonZero(8065), BOOL)                            \
    X(Flag8066, PibFlagNonZero(8066), BOOL)                            \
    X(Byte8112, PibNumber(8112, 1, 0, 255), LOWBYTE)                   \
    X(Word8114, PibNumber(8114, 2, 0, 0xFFFF), WORD)

namespace halvex {

enum class CaldraField7552 : size_t { HALVEX_CALDRA_FIELDS_7552(HALVEX_PIB_ENUM) };
inline constexpr std::array kCaldraFields7552{HALVEX_CALDRA_FIELDS_7552(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kCaldraFields7552, 8836) == kCaldraFields7552.size());
static_assert(PibFieldsDisjoint(kCaldraFields7552));

} // namespace halvex

#define HALVEX_CALDRA_ROW_7552(Name) ::halvex::kCaldraFields7552[static_cast<size_t>(::halvex::CaldraField7552::Name)]
