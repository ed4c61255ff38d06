#pragma once
// The single fields of the Brivo block from 268 to 11463 that the Oskel
// block does not hold alike: name, row, setter form, getter form.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_BRIVO_FIELDS(X)                                              \
    X(Byte405, PibNumber(405, 1, 0, 2), NUMBER, U32)                        \
    X(Byte411, PibNumber(411, 1, 0, 3), NUMBER, U8)                         \
    X(Byte428, PibNumber(428, 1, 0, 255), BYTE, U32)                        \
    X(Value429, PibNumber(429, 4, 0, 0xFFFFFFFF), NUMBER, U32)              \
    X(Nibble433_0, PibBits(433, 2, 0, 4, 0, 15), LOWBITS, U32)              \
    X(Nibble433_4, PibBits(433, 2, 4, 4, 0, 15), LOWBITS, U32)              \
    X(Nibble433_8, PibBits(433, 2, 8, 4, 0, 15), LOWBITS, U32)              \
    X(Nibble433_12, PibBits(433, 2, 12, 4, 0, 15), LOWBITS, U32)            \
    X(Byte435, PibNumber(435, 1, 0, 255), LOWBYTE, NONE)                    \
    X(Nibble436_0, PibBits(436, 1, 0, 4, 0, 15), LOWBITS, U8)               \
    X(Bits493Bit7, PibBit(493, 1, 7), BOOL, ISSET)                          \
    X(Value2572, PibNumber(2572, 4, 0, 17), NUMBER, U32)                    \
    X(Block2576, PibBytes(2576, 24), NONE, BYTES)                           \
    X(Value2600, PibNumber(2600, 4, 0, 0xFFFFFFFF), NUMBER, U32)            \
    X(Value2604, PibNumber(2604, 4, 0, 1), NUMBER, U32)                     \
    X(Byte6208, PibNumber(6208, 1, 0, 255), BYTE, U8)                       \
    X(Value7992, PibNumber(7992, 4, 0, 12), LOWBYTE, U32)                   \
    X(Value8017, PibNumber(8017, 4, 0, 0xFFFFFFFF), NUMBER, U32)            \
    X(Record8026, PibBytes(8026, 20), NONE, BYTES)                          \
    X(Byte8046, PibNumber(8046, 1, 0, 3), NUMBER, U8)                       \
    X(Flag8047, PibNumber(8047, 1, 0, 255), BYTE, BOOL)                     \
    X(Flag8078, PibFlagNonZero(8078), BOOL, BOOL)                           \
    X(Byte8127, PibNumber(8127, 1, 0, 255), BYTE, U32)                      \
    X(Byte8128, PibNumber(8128, 1, 0, 255), BYTE, U32)                      \
    X(Flag8129, PibFlag(8129), BOOL, BOOL)                                  \
    X(Bit8201_7, PibBit(8201, 1, 7), NONE, NONE)                            \
    X(Bit8201_6, PibBit(8201, 1, 6), NONE, NONE)                            \
    X(Bit8201_5, PibBit(8201, 1, 5), NONE, NONE)                            \
    X(Bits8201Low, PibBits(8201, 1, 0, 5, 0, 31), NONE, NONE)               \
    X(Quarter9981, PibQuarter(9981), NONE, NONE)                            \
    X(Quarter9982, PibQuarter(9982), NONE, NONE)                            \
    X(Quarter9985, PibQuarter(9985), NONE, NONE)                            \
    X(Byte10043, PibNumber(10043, 1, 0, 255), NONE, NONE)                   \
    X(Byte10044, PibNumber(10044, 1, 0, 255), BYTE, U8)                     \
    X(Value10047, PibNumber(10047, 4, 0, 0xFFFFFFFF), NONE, NONE)           \
    X(Word10079, PibNumber(10079, 2, 0, 0xFFFF), NONE, NONE)                \
    X(Word10153, PibNumber(10153, 2, 0, 0xFFFF), NONE, NONE)                \
    X(Word10155, PibNumber(10155, 2, 0, 0xFFFF), NONE, NONE)                \
    X(Word10157, PibNumber(10157, 2, 0, 0xFFFF), NONE, NONE)                \
    X(Word10159, PibNumber(10159, 2, 0, 0xFFFF), NONE, NONE)                \
    X(Byte10161, PibNumber(10161, 1, 0, 255), BYTE, U8)                     \
    X(Byte11362, PibNumber(11362, 1, 0, 255), BYTE, U32)                    \
    X(Byte11363, PibNumber(11363, 1, 0, 255), BYTE, U8)                     \
    X(Bits11364Bit0, PibBit(11364, 1, 0), NONE, ISSET)

namespace halvex {

enum class BrivoField : size_t { HALVEX_BRIVO_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kBrivoFields{HALVEX_BRIVO_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kBrivoFields, 11464) == kBrivoFields.size());
static_assert(PibFieldsDisjoint(kBrivoFields));

} // namespace halvex

#define HALVEX_BRIVO_ROW(Name) ::halvex::kBrivoFields[static_cast<size_t>(::halvex::BrivoField::Name)]
#define HALVEX_BRIVO_MEMBER(Name, row, SetForm, GetForm) \
    HALVEX_PIB_ACCESSORS(Name, HALVEX_BRIVO_ROW(Name), SetForm, GetForm)
