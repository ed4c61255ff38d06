#pragma once
// Plain fields of the Caldra settings group 6016 (to 7551): name, row,
// member form. The entry tables, lookups, copies and the check are the
// group component's (sections/PibGroup6016.h).

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

#define HALVEX_CALDRA_FIELDS_6016(X)                                      \
    X(Mode6016, PibFlagCoded(6016, 0x80, 0xC0), BOOL)                     \
    X(Bit6017_7, PibBit(6017, 1, 7), ROW)                                 \
    X(Bit6017_6, PibBit(6017, 1, 6), ROW)                                 \
    X(Bit6017_5, PibBit(6017, 1, 5), ROW)                                 \
    X(Bits6017Low, PibBits(6017, 1, 0, 5, 0, 31), ROW)                    \
    X(Count6018, PibNumber(6018, 1, 0, 255), LOWBYTE)                     \
    X(Count6019, PibNumber(6019, 1, 0, 255), LOWBYTE)                     \
    X(Bytes7300, PibBytes(7300, 6), BYTES)                                \
    X(Word7306, PibNumber(7306, 2, 0, 0xFFFF), WORD)                      \
    X(Word7308, PibNumber(7308, 2, 0, 0xFFFF), WORD)                      \
    X(Word7310, PibNumber(7310, 2, 0, 0xFFFF), WORD)                      \
    X(Quarter7312, PibQuarter(7312), ROW)                                 \
    X(Quarter7313, PibQuarter(7313), ROW)                                 \
    X(Bit7314_0, PibBit(7314, 1, 0), BOOL)                                \
    X(Bit7314_1, PibBit(7314, 1, 1), BOOL)                                \
    X(Quarter7315, PibQuarter(7315), NUMBER)                              \
    X(Byte7316, PibNumber(7316, 1, 0, 255), ROW)                          \
    X(Byte7317, PibNumber(7317, 1, 0, 255), ROW)                          \
    X(Flag7318, PibFlag(7318), ROW)                                       \
    X(Bit7319_0, PibBit(7319, 1, 0), BOOL)                                \
    X(Bit7319_1, PibBit(7319, 1, 1), BOOL)                                \
    X(Bit7319_2, PibBit(7319, 1, 2), BOOL)                                \
    X(Bit7319_3, PibBit(7319, 1, 3), BOOL)                                \
    X(Value7320, PibNumber(7320, 4, 0, 0xFFFFFFFF), ROW)                  \
    X(Value7324, PibNumber(7324, 4, 0, 0xFFFFFFFF), ROW)                  \
    X(Byte7328, PibNumber(7328, 1, 0, 255), LOWBYTE)                      \
    X(Word7329, PibNumber(7329, 2, 0, 0xFFFF), ROW)                       \
    X(Word7331, PibNumber(7331, 2, 0, 0xFFFF), ROW)                       \
    X(Word7333, PibNumber(7333, 2, 0, 0xFFFF), ROW)                       \
    X(Word7335, PibNumber(7335, 2, 0, 0xFFFF), WORD)                      \
    X(Value7337, PibNumber(7337, 4, 0, 0xFFFFFFFF), ROW)                  \
    X(Value7341, PibNumber(7341, 4, 0, 0xFFFFFFFF), ROW)                  \
    X(Word7345, PibNumber(7345, 2, 0, 0xFFFF), ROW)                       \
    X(Word7347, PibNumber(7347, 2, 0, 0xFFFF), ROW)                       \
    X(Word7349, PibNumber(7349, 2, 0, 0xFFFF), ROW)                       \
    X(Word7351, PibNumber(7351, 2, 0, 0xFFFF), ROW)                       \
    X(Word7353, PibNumber(7353, 2, 0, 0xFFFF), WORD)                      \
    X(Byte7355, PibNumber(7355, 1, 0, 255), LOWBYTE)                      \
    X(Word7357, PibNumber(7357, 2, 0, 0xFFFF), ROW)                       \
    X(Word7359, PibNumber(7359, 2, 0, 0xFFFF), ROW)                       \
    X(Word7361, PibNumber(7361, 2, 0, 0xFFFF), WORD)                      \
    X(Word7363, PibNumber(7363, 2, 0, 0xFFFF), ROW)                       \
    X(Word7365, PibNumber(7365, 2, 0, 0xFFFF), ROW)                       \
    X(Word7367, PibNumber(7367, 2, 0, 0xFFFF), ROW)                       \
    X(Word7369, PibNumber(7369, 2, 0, 0xFFFF), WORD)                      \
    X(Word7371, PibNumber(7371, 2, 0, 0xFFFF), ROW)                       \
    X(Mac7373, PibAddress(7373), BYTES)                                   \
    X(Word7381, PibNumber(7381, 2, 0, 0xFFFF), ROW)                       \
    X(Word7383, PibNumber(7383, 2, 0, 0xFFFF), ROW)                       \
    X(Word7385, PibNumber(7385, 2, 0, 0xFFFF), WORD)                      \
    X(Word7387, PibNumber(7387, 2, 0, 0xFFFF), ROW)                       \
    X(Mac7389, PibAddress(7389), BYTES)                                   \
    X(Byte7395, PibNumber(7395, 1, 0, 255), LOWBYTE)                      \
    X(Byte7396, PibNumber(7396, 1, 0, 255), LOWBYTE)                      \
    X(Byte7397, PibNumber(7397, 1, 0, 3), ROW)                            \
    X(Byte7398, PibNumber(7398, 1, 0, 3), ROW)                            \
    X(Byte7399, PibNumber(7399, 1, 0, 3), ROW)                            \
    X(Byte7400, PibNumber(7400, 1, 0, 3), ROW)                            \
    X(Byte7401, PibNumber(7401, 1, 0, 3), ROW)                            \
    X(Word7410, PibNumber(7410, 2, 0, 0xFFFF), ROW)                       \
    X(Word7412, PibNumber(7412, 2, 0, 0xFFFF), ROW)                       \
    X(Word7414, PibNumber(7414, 2, 0, 0xFFFF), ROW)                       \
    X(Word7416, PibNumber(7416, 2, 0, 0xFFFF), ROW)                       \
    X(Byte7418, PibNumber(7418, 1, 0, 255), LOWBYTE)

namespace halvex {

enum class CaldraField6016 : size_t { HALVEX_CALDRA_FIELDS_6016(HALVEX_PIB_ENUM) };
inline constexpr std::array kCaldraFields6016{HALVEX_CALDRA_FIELDS_6016(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kCaldraFields6016, 7552) == kCaldraFields6016.size());
static_assert(PibFieldsDisjoint(kCaldraFields6016));

} // namespace halvex

#define HALVEX_CALDRA_ROW_6016(Name) ::halvex::kCaldraFields6016[static_cast<size_t>(::halvex::CaldraField6016::Name)]
