#pragma once
// Plain fields of the Ettrin block from 3720 to 7391 (shares, bit 3725, the
// range list's flag, byte 4242, byte 4289 and the two slots at 4440): name,
// row, member form. The rule tables are section 1792's, the range list and
// the slots' byte tables are components.

#include <array>
#include <cstddef>

#include "devicelogic/imagecore/PibField.h"

// Slot s of the two slots at 4440 (1468 bytes apart).
#define HALVEX_ETTRIN_SLOTS(offset, max) PibTimes(PibNumber(offset, 4, 0, max), 2, 1468)

#define HALVEX_ETTRIN_FIELDS_3720(X)                                           \
    X(Share3720, PibTimes(PibNumber(3720, 1, 0, 100), 4, 1), ROW)              \
    X(Bit3725_0, PibBit(3725, 1, 0), BOOL)                                     \
    X(Flag3848, PibFlag(3848), FLAG)                                           \
    X(Byte4242, PibStep(PibNumber(4242, 1, 0, 2), 2), NUMBER)                  \
    X(Byte4289, PibNumber(4289, 1, 0, 255), ROW)                               \
    X(SlotValue0, HALVEX_ETTRIN_SLOTS(4440, 0xFFFFFFFF), ROW)                  \
    X(SlotValue44, HALVEX_ETTRIN_SLOTS(4484, 0xFFFFFFFF), ROW)                 \
    X(SlotValue48, HALVEX_ETTRIN_SLOTS(4488, 0xFFFFFFFF), ROW)                 \
    X(SlotSwitch60, HALVEX_ETTRIN_SLOTS(4500, 1), ROW)

namespace halvex {

enum class EttrinField3720 : size_t { HALVEX_ETTRIN_FIELDS_3720(HALVEX_PIB_ENUM) };
inline constexpr std::array kEttrinFields3720{HALVEX_ETTRIN_FIELDS_3720(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kEttrinFields3720, 7392) == kEttrinFields3720.size());
static_assert(PibFieldsDisjoint(kEttrinFields3720));

} // namespace halvex

#define HALVEX_ETTRIN_ROW_3720(Name) ::halvex::kEttrinFields3720[static_cast<size_t>(::halvex::EttrinField3720::Name)]
