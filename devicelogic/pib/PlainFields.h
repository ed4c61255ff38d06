#pragma once
// The single fields both plain blocks (Brivo, Oskel) hold alike from 268 to
// 11463: name, row, setter form, getter form (CPIBAccessorBase.h). Rows
// with NONE have hand-written members; fields only one family has stand in
// that family's own list.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_PLAIN_FIELDS_268(X)                                         \
    X(Flag268, PibFlag(268), NONE, ISSET)                                  \
    X(Byte269, PibNumber(269, 1, 1, 254), NONE, NONE)                      \
    X(Mac270, PibBytes(270, 6), NONE, NONE)                                \
    X(Byte276, PibNumber(276, 1, 0, 15), NONE, NONE)                       \
    X(Count277, PibNumber(277, 1, 0, 255), NONE, NONE)                     \
    X(Flag396, PibFlag(396), BOOL, BOOL)                                   \
    X(Flag397, PibFlag(397), BOOL, BOOL)                                   \
    X(Byte398, PibNumber(398, 1, 0, 255), BYTE, U32)                       \
    X(Flag399, PibFlagCoded(399, 0, 3), BOOL, BOOL)                        \
    X(Value400, PibNumber(400, 4, 0, 0xFFFFFFFF), NUMBER, U32)             \
    X(Flag404, PibFlag(404), BOOL, BOOL)                                   \
    X(Byte406, PibNumber(406, 1, 0, 1), NUMBER, U32)                       \
    X(Flag407, PibFlag(407), BOOL, BOOL)                                   \
    X(Flag408, PibFlag(408), BOOL, BOOL)                                   \
    X(Byte409, PibNumber(409, 1, 0, 1), NONE, NONE)                        \
    X(Byte410, PibNumber(410, 1, 0, 31), NONE, NONE)                       \
    X(Flag412, PibFlag(412), BOOL, BOOL)                                   \
    X(Flag413, PibFlag(413), BOOL, BOOL)                                   \
    X(Flag414, PibFlag(414), BOOL, BOOL)                                   \
    X(Flag415, PibFlag(415), BOOL, BOOL)                                   \
    X(Word416, PibNumber(416, 2, 0, 0xFFFF), WORD, NONE)                   \
    X(Word418, PibNumber(418, 2, 0, 0xFFFF), WORD, NONE)                   \
    X(Byte421, PibNumber(421, 1, 0, 255), BYTE, NONE)                      \
    X(Byte422, PibNumber(422, 1, 0, 255), BYTE, NONE)                      \
    X(Byte423, PibNumber(423, 1, 0, 255), BYTE, NONE)                      \
    X(Word424, PibNumber(424, 2, 0, 0xFFFF), WORD, NONE)                   \
    X(Word426, PibNumber(426, 2, 0, 0xFFFF), WORD, NONE)                   \
    X(Flag492, PibFlag(492), BOOL, BOOL)                                   \
    X(Bits493Bit0, PibBit(493, 1, 0), BOOL, BOOL)                          \
    X(Bits493Bit1, PibBit(493, 1, 1), BOOL, BOOL)                          \
    X(Bits493Bit2, PibBit(493, 1, 2), BOOL, BOOL)

#define HALVEX_PLAIN_FIELDS_524(X)                                         \
    X(Byte524, PibNumber(524, 1, 0, 3), LOWBYTE, U8)                       \
    X(Byte525, PibNumber(525, 1, 0, 3), LOWBYTE, U8)                       \
    X(Byte526, PibNumber(526, 1, 0, 3), LOWBYTE, U8)                       \
    X(Byte527, PibNumber(527, 1, 0, 3), LOWBYTE, U8)                       \
    X(Value528, PibTimes(PibNumber(528, 4, 10000, 65000000), 4, 4), NONE, NONE) \
    X(Flag544, PibFlag(544), BOOL, ISSET)                                  \
    X(Flag545, PibFlag(545), BOOL, ISSET)                                  \
    X(Map548, PibMap(548, 4), NONE, NONE)                                  \
    X(Count552, PibNumber(552, 1, 0, 255), NONE, U8)                       \
    X(Count556, PibNumber(556, 1, 0, 255), NONE, U8)                       \
    X(Count2384, PibNumber(2384, 1, 0, 255), NONE, U8)

#define HALVEX_PLAIN_FIELDS_7499(X)                                        \
    X(Flag7499, PibFlagNonZero(7499), EXACT1, ISSET)                       \
    X(Flag7511, PibFlagNonZero(7511), EXACT1, ISSET)                       \
    X(Value7512, PibNumber(7512, 4, 0, 0xFFFFFFFF), NUMBER, U32)           \
    X(Value7536, PibNumber(7536, 4, 0, 0xFFFFFFFF), NUMBER, U32)           \
    X(Value7540, PibNumber(7540, 4, 0, 0xFFFFFFFF), NUMBER, U32)           \
    X(Value7544, PibNumber(7544, 4, 0, 0xFFFFFFFF), NUMBER, U32)           \
    X(Value7548, PibNumber(7548, 4, 0, 0xFFFFFFFF), NUMBER, U32)           \
    X(Byte7656, PibNumber(7656, 1, 0, 255), BYTE, U8)                      \
    X(Flag7657, PibFlagNonZero(7657), EXACT1, ISSET)                       \
    X(Word7658, PibNumber(7658, 2, 0, 0xFFFF), WORD, U16)                  \
    X(Byte7676, PibNumber(7676, 1, 0, 255), BYTE, U8)                      \
    X(Byte7677, PibNumber(7677, 1, 0, 255), BYTE, U8)                      \
    X(Byte7681, PibNumber(7681, 1, 0, 255), BYTE, U8)                      \
    X(Byte7682, PibNumber(7682, 1, 0, 255), BYTE, U8)                      \
    X(Flag7692, PibFlag(7692, 4), BOOL, ISSET)                             \
    X(Flag7696, PibFlag(7696, 4), NONE, ISSET)                             \
    X(Key7700, PibBytes(7700, 16), NONE, NONE)                             \
    X(Flag7716, PibFlag(7716, 4), NONE, ISSET)                             \
    X(Value7720, PibNumber(7720, 4, 2, 1440), NONE, U32)                   \
    X(Flag7820, PibFlag(7820, 4), BOOL, ISSET)                             \
    X(Flag7833, PibFlag(7833), BOOL, ISSET)                                \
    X(Flag7834, PibFlag(7834, 2), BOOL, ISSET)                             \
    X(Flag7836, PibFlag(7836, 4), BOOL, ISSET)                             \
    X(Flag7864, PibFlag(7864), BOOL, ISSET)                                \
    X(Map7865, PibMap(7865, 64), NONE, NONE)                               \
    X(Flag7970, PibFlag(7970, 4), NONE, NONE)                              \
    X(Value7974, PibNumber(7974, 4, 100, 1000), NONE, NONE)

#define HALVEX_PLAIN_FIELDS_7992(X)                                        \
    X(Value8000, PibStep(PibNumber(8000, 4, 0, 16777216), 65536), NUMBER, U32) \
    X(Value8004, PibStep(PibNumber(8004, 4, 0, 16777216), 65536), NUMBER, U32) \
    X(Value8008, PibNumber(8008, 4, 0, 15), NUMBER, U32)                   \
    X(Mode8012, PibNumber(8012, 1, 0, 3), NONE, NONE)                      \
    X(Value8013, PibNumber(8013, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Flag8021, PibFlag(8021), BOOL, BOOL)                                 \
    X(Byte8022, PibTimes(PibNumber(8022, 1, 0, 100), 4, 1), NONE, NONE)    \
    X(Byte8048, PibNumber(8048, 1, 0, 100), LOWBYTE, U32)                  \
    X(Byte8049, PibNumber(8049, 1, 0, 100), LOWBYTE, U32)                  \
    X(Flag8056, PibFlag(8056, 4), NONE, ISSET)                             \
    X(Value8060, PibNumber(8060, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Value8064, PibNumber(8064, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Value8080, PibNumber(8080, 4, 300000, 2000000), NUMBER, U32)         \
    X(Option8084Bit0, PibBit(8084, 2, 0), BOOL, BOOL)                      \
    X(Option8084Bit1, PibBit(8084, 2, 1), BOOL, BOOL)                      \
    X(Option8084Bit2, PibBit(8084, 2, 2), BOOL, BOOL)                      \
    X(Option8084Bit3, PibBit(8084, 2, 3), NONE, NONE)                      \
    X(Option8084Bit4, PibBit(8084, 2, 4), NONE, NONE)                      \
    X(Option8084Bit5, PibBit(8084, 2, 5), NONE, NONE)                      \
    X(Option8084Bit6, PibBit(8084, 2, 6), BOOL, BOOL)                      \
    X(Option8084Bit7, PibBit(8084, 2, 7), BOOL, BOOL)                      \
    X(Option8084Bit8, PibBit(8084, 2, 8), BOOL, BOOL)                      \
    X(Option8084Bit10, PibBit(8084, 2, 10), BOOL, BOOL)                    \
    X(Option8084Bit11, PibBit(8084, 2, 11), BOOL, BOOL)                    \
    X(Option8084Bit12, PibBit(8084, 2, 12), BOOL, BOOL)                    \
    X(Option8084Bit13, PibBit(8084, 2, 13), BOOL, BOOL)                    \
    X(Option8084Bit14, PibBit(8084, 2, 14), BOOL, BOOL)                    \
    X(Option8084Bit15, PibBit(8084, 2, 15), BOOL, BOOL)                    \
    X(Value8086, PibNumber(8086, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Value8090, PibNumber(8090, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Value8094, PibNumber(8094, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Value8098, PibNumber(8098, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Value8102, PibNumber(8102, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Byte8114, PibTimes(PibNumber(8114, 1, 0, 255), 4, 1), NONE, NONE)    \
    X(Byte8123, PibNumber(8123, 1, 0, 100), NONE, NONE)                    \
    X(Byte8124, PibNumber(8124, 1, 0, 100), NONE, NONE)                    \
    X(Flag8125, PibFlagNonZero(8125), BOOL, BOOL)                          \
    X(Byte8136, PibNumber(8136, 1, 0, 255), BYTE, U8)                      \
    X(Flag8137, PibFlag(8137), BOOL, ISSET)                                \
    X(Flag8138, PibFlag(8138), BOOL, ISSET)                                \
    X(Flag8139, PibFlag(8139), BOOL, ISSET)                                \
    X(Flag8140, PibFlag(8140), BOOL, ISSET)                                \
    X(Key8141, PibBytes(8141, 16), BYTES, BYTES)                           \
    X(Byte8157, PibNumber(8157, 1, 0, 65), LOWBYTE, U8)                    \
    X(Flag8158, PibFlag(8158), NONE, NONE)                                 \
    X(Word8159, PibNumber(8159, 2, 4, 1440), NONE, NONE)                   \
    X(Word8161, PibNumber(8161, 2, 4, 1440), NONE, NONE)                   \
    X(Value8163, PibNumber(8163, 4, 0, 3), NUMBER, U32)

#define HALVEX_PLAIN_FIELDS_8200(X)                                        \
    X(Flag8200, PibFlagCoded(8200, 0x80, 0xC0), BOOL, BOOL)                \
    X(Byte8205, PibNumber(8205, 1, 0, 255), BYTE, U8)                      \
    X(Count9406, PibNumber(9406, 1, 0, 255), BYTE, U8)                     \
    X(Byte9957, PibNumber(9957, 1, 0, 255), BYTE, U8)                      \
    X(Block9958, PibBytes(9958, 3), BYTES, BYTES)                          \
    X(Word9961, PibNumber(9961, 2, 0, 0xFFFF), WORD, U16)                  \
    X(Word9963, PibNumber(9963, 2, 0, 0xFFFF), WORD, U16)                  \
    X(Word9965, PibNumber(9965, 2, 0, 0xFFFF), WORD, U16)                  \
    X(Flag9983, PibFlag(9983), BOOL, BOOL)                                 \
    X(Flag9984, PibFlag(9984), BOOL, BOOL)                                 \
    X(Flag9986, PibFlag(9986), BOOL, BOOL)                                 \
    X(Byte9987, PibNumber(9987, 1, 0, 255), NONE, NONE)                    \
    X(Byte9988, PibNumber(9988, 1, 0, 255), NONE, NONE)                    \
    X(Byte9989, PibNumber(9989, 1, 0, 255), NONE, NONE)                    \
    X(Flag9990, PibFlag(9990), NONE, NONE)                                 \
    X(Bits9991Bit0, PibBit(9991, 1, 0), BOOL, BOOL)                        \
    X(Value9992, PibNumber(9992, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Value9996, PibNumber(9996, 4, 0, 0xFFFFFFFF), NONE, NONE)            \
    X(Word10023, PibNumber(10023, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10025, PibNumber(10025, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10027, PibNumber(10027, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10029, PibNumber(10029, 2, 0, 0xFFFF), WORD, U16)                \
    X(Value10031, PibNumber(10031, 4, 0, 0xFFFFFFFF), NONE, NONE)          \
    X(Value10035, PibNumber(10035, 4, 0, 0xFFFFFFFF), NONE, NONE)          \
    X(Word10039, PibNumber(10039, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10041, PibNumber(10041, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10051, PibNumber(10051, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10053, PibNumber(10053, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Switch10055, PibNumber(10055, 2, 0, 0xFFFF), WORD, U16)              \
    X(Word10073, PibNumber(10073, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10075, PibNumber(10075, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Switch10077, PibNumber(10077, 2, 0, 0xFFFF), WORD, U16)              \
    X(Word10095, PibNumber(10095, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10097, PibNumber(10097, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Switch10099, PibNumber(10099, 2, 0, 0xFFFF), WORD, U16)              \
    X(Byte10101, PibNumber(10101, 1, 0, 255), BYTE, U8)                    \
    X(Mac10102, PibAddress(10102), BYTES, BYTES)                           \
    X(Word10124, PibNumber(10124, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word10126, PibNumber(10126, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Switch10128, PibNumber(10128, 2, 0, 0xFFFF), WORD, U16)              \
    X(Byte10130, PibNumber(10130, 1, 0, 255), BYTE, U8)                    \
    X(Mac10131, PibAddress(10131), BYTES, BYTES)                           \
    X(Byte10137, PibNumber(10137, 1, 0, 255), BYTE, U8)                    \
    X(Byte10138, PibNumber(10138, 1, 0, 255), BYTE, U8)

#define HALVEX_PLAIN_FIELDS_10248(X)                                       \
    X(Count10248, PibNumber(10248, 1, 1, 32), NUMBER, U8)                  \
    X(KeyMode10409, PibNumber(10409, 1, 0, 3), NONE, NONE)                 \
    X(Key10410, PibBytes(10410, 16), NONE, NONE)                           \
    X(Flag10426, PibFlag(10426), BOOL, ISSET)                              \
    X(Count10435, PibNumber(10435, 1, 0, 255), NONE, U8)                   \
    X(Flag10820, PibFlag(10820), NONE, ISSET)                              \
    X(Flag10821, PibFlag(10821), BOOL, ISSET)                              \
    X(Word10888, PibNumber(10888, 2, 0, 0xFFFF), NONE, U16)                \
    X(Block10890, PibBytes(10890, 48), BYTES, BYTES)                       \
    X(Count11142, PibNumber(11142, 2, 0, 0xFFFF), NONE, U32)               \
    X(Count11348, PibNumber(11348, 2, 0, 0xFFFF), NONE, U32)               \
    X(Value11350, PibNumber(11350, 4, 5000, 0xFFFFFFFF), NUMBER, U32)      \
    X(Value11354, PibNumber(11354, 4, 0, 0xFFFFFFFF), NUMBER, U32)         \
    X(Bits11358Bit1, PibBit(11358, 4, 1), BOOL, BOOL)                      \
    X(Byte11401, PibNumber(11401, 1, 0, 1), LOWBYTE, U8)                   \
    X(Mac11402, PibAddress(11402), NONE, BYTES)                            \
    X(Word11408, PibNumber(11408, 2, 10, 2000), WORD, U16)                 \
    X(Word11410, PibNumber(11410, 2, 46, 1500), WORD, U16)                 \
    X(Word11412, PibNumber(11412, 2, 0, 0xFFFF), NONE, NONE)               \
    X(Word11414, PibNumber(11414, 2, 0, 0xFFFF), NONE, NONE)

#define HALVEX_PLAIN_FIELDS(X)   \
    HALVEX_PLAIN_FIELDS_268(X)   \
    HALVEX_PLAIN_FIELDS_524(X)   \
    HALVEX_PLAIN_FIELDS_7499(X)  \
    HALVEX_PLAIN_FIELDS_7992(X)  \
    HALVEX_PLAIN_FIELDS_8200(X)  \
    HALVEX_PLAIN_FIELDS_10248(X)

namespace halvex {

enum class PlainField : size_t { HALVEX_PLAIN_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kPlainFields{HALVEX_PLAIN_FIELDS(HALVEX_PIB_ROW)};
// The rows lie inside the shorter block (Oskel's) and before 11464.
static_assert(PibFirstBadField(kPlainFields, 11464) == kPlainFields.size());
static_assert(PibFieldsDisjoint(kPlainFields));

} // namespace halvex

#define HALVEX_PLAIN_ROW(Name) ::halvex::kPlainFields[static_cast<size_t>(::halvex::PlainField::Name)]
#define HALVEX_PLAIN_MEMBER(Name, row, SetForm, GetForm) \
    HALVEX_PIB_ACCESSORS(Name, HALVEX_PLAIN_ROW(Name), SetForm, GetForm)
