#pragma once
// The single fields of the Oskel block from 268 to 11463 that the Brivo
// block does not hold alike: name, row, setter form, getter form. Rows with
// NONE have hand-written members.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_OSKEL_FIELDS(X)                                              \
    X(Byte405, PibNumber(405, 1, 0, 1), NUMBER, U32)                        \
    X(Byte493, PibNumber(493, 1, 0, 255), BYTE, U8)                         \
    X(Value2572, PibNumber(2572, 4, 0, 17), NUMBER, U32)                    \
    X(Value7992, PibNumber(7992, 4, 0, 13), NUMBER, U32)                    \
    X(Code8017, PibNumber(8017, 4, 0, 24), NONE, NONE)                      \
    X(Record8026, PibBytes(8026, 20), NONE, BYTES)                          \
    X(Flag8046, PibFlag(8046), NONE, NONE)                                  \
    X(Byte8047, PibWithPresence(PibNumber(8047, 1, 0, 6), 8046), NONE, U8)  \
    X(Byte9981, PibNumber(9981, 1, 0, 255), NONE, NONE)                     \
    X(Byte9982, PibNumber(9982, 1, 0, 255), NONE, NONE)                     \
    X(Byte9985, PibNumber(9985, 1, 0, 255), BYTE, U8)                       \
    X(Bits11358Bit0, PibBit(11358, 4, 0), BOOL, ISSET)

namespace halvex {

enum class OskelField : size_t { HALVEX_OSKEL_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kOskelFields{HALVEX_OSKEL_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kOskelFields, 11464) == kOskelFields.size());
static_assert(PibFieldsDisjoint(kOskelFields));

} // namespace halvex

#define HALVEX_OSKEL_ROW(Name) ::halvex::kOskelFields[static_cast<size_t>(::halvex::OskelField::Name)]
#define HALVEX_OSKEL_MEMBER(Name, row, SetForm, GetForm) \
    HALVEX_PIB_ACCESSORS(Name, HALVEX_OSKEL_ROW(Name), SetForm, GetForm)
