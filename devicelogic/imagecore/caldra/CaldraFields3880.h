#pragma once
// Plain fields of the Caldra block from 3880 to 6015 (table mode, range
// flag, group 5711, group 5800, bytes 5851/5852): name, row, member form.
// The byte table and the range list are components (sections/).

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_CALDRA_FIELDS_3880(X)                                                       \
    X(Byte5228, PibStep(PibNumber(5228, 1, 0, 2), 2), NUMBER)                              \
    X(Flag5237, PibFlag(5237), FLAG)                                                       \
    X(Flag5711, PibFlag(5711), FLAG)                                                       \
    X(Mask5712, PibNumber(5712, 1, 0, 255), ROW)                                           \
    X(Mask5713, PibNumber(5713, 1, 0, 255), ROW)                                           \
    X(Mask5714, PibNumber(5714, 1, 0, 255), ROW)                                           \
    X(Bits5715, PibBits(5715, 1, 0, 2, 0, 2), NUMBER)                                      \
    X(Bit5715_7, PibBit(5715, 1, 7), BIT0)                                                 \
    X(Value5802, PibWithPresence(PibNumber(5802, 2, 100, 1000), 5801), NUMBER)             \
    X(Byte5804, PibNumber(5804, 1, 0, 255), LOWBYTE)                                       \
    X(Flag5805, PibFlag(5805), FLAG)                                                       \
    X(Flag5806, PibFlag(5806), FLAG)                                                       \
    X(Flag5807, PibFlag(5807), FLAG)                                                       \
    X(Flag5808, PibFlag(5808), FLAG)                                                       \
    X(Block5811, PibBytes(5811, 16), BYTES)                                                \
    X(Value5827, PibStep(PibNumber(5827, 4, 0, 16777216), 65536), NUMBER)                  \
    X(Value5831, PibStep(PibNumber(5831, 4, 0, 16777216), 65536), NUMBER)                  \
    X(Byte5835, PibNumber(5835, 1, 0, 15), NUMBER)                                         \
    X(Flag5836, PibFlag(5836), ROW)                                                        \
    X(Word5837, PibNumber(5837, 2, 4, 1440), ROW)                                          \
    X(Word5839, PibNumber(5839, 2, 4, 1440), ROW)                                          \
    X(Byte5841, PibNumber(5841, 1, 0, 65), LOWBYTE)                                        \
    X(Byte5851, PibNumber(5851, 1, 0, 1), ROW)                                             \
    X(Byte5852, PibNumber(5852, 1, 0, 1), ROW)

namespace halvex {

enum class CaldraField3880 : size_t { HALVEX_CALDRA_FIELDS_3880(HALVEX_PIB_ENUM) };
inline constexpr std::array kCaldraFields3880{HALVEX_CALDRA_FIELDS_3880(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kCaldraFields3880, 6016) == kCaldraFields3880.size());
static_assert(PibFieldsDisjoint(kCaldraFields3880));

} // namespace halvex

#define HALVEX_CALDRA_ROW_3880(Name) ::halvex::kCaldraFields3880[static_cast<size_t>(::halvex::CaldraField3880::Name)]
