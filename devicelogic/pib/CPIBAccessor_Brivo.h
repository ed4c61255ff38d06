#pragma once
// The Brivo parameter block, a plain 16440-byte file: constants, the area walk
// of its validator, the cross-field rule and the areas from 11464 to 16439.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/pib/CPIBPlainAccessor.h"
#include "devicelogic/pib/PlainTailFields.h"

namespace halvex {

enum class BrivoTailField : size_t { HALVEX_PLAIN_TAIL_FIELDS(HALVEX_PLAIN_TAIL_ENUM_B) };
inline constexpr std::array kBrivoTailFields{HALVEX_PLAIN_TAIL_FIELDS(HALVEX_PLAIN_TAIL_ROW_B)};
static_assert(PibFirstBadField(kBrivoTailFields, 16440) == kBrivoTailFields.size());
static_assert(PibFieldsDisjoint(kBrivoTailFields));

// Area 11464: single values (the record setter belongs to the read side).
#define HALVEX_BRIVO_11464_FIELDS(X)            \
    X(Byte11464, PibNumber(11464, 1, 0, 255))   \
    X(Value11468, PibNumber(11468, 4, 0, 0xFFFF))

enum class Brivo11464Field : size_t { HALVEX_BRIVO_11464_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kBrivo11464Fields{HALVEX_BRIVO_11464_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kBrivo11464Fields, 16440) == kBrivo11464Fields.size());

class CPIBAccessor_Brivo : public CPIBPlainAccessor {
public:
    static constexpr uint32_t kMulticastList = 15682;
    static constexpr uint32_t kSecondList = 15886;
    static constexpr uint32_t kWord10888 = 10888;
    static constexpr uint32_t kByte11364 = 11364;
    static constexpr uint32_t kBuilderBytes = 16352; // 16352..16439: no area
    static const PlainTailLayout kLayout;
    // The areas in the order the validator walks and the clear zeroes them.
    static const std::array<PlainPibArea, 21> kAreas;

    CPIBAccessor_Brivo();

    // The whole-image validator: every area's rule in the area order.
    [[nodiscard]] static bool ValidatePIBImage(std::span<const uint8_t> block);
    // True unless the block is refused: (u16 at 10888 is 0x8000 or bit 0 of
    // byte 11364 set) with bit 12 of the u16 at 8084 set and bytes 256 and
    // 257 both 1.
    [[nodiscard]] static bool CrossFieldRule(std::span<const uint8_t> block);

    // Record tests of the library that no operation uses: a record MAC (not
    // multicast, not 00:B0:52:00:00:01..03, not all zero); the two groups of
    // four counts 204 bytes apart (the address lists' headers) each adding up
    // to at most 10 (`at` holds 208 bytes); a copy of at most four characters
    // into a zero-terminated 5-byte field, returning the characters copied.
    [[nodiscard]] static bool CheckRecordMac(std::span<const uint8_t, 6> mac);
    [[nodiscard]] static bool CheckGroupSums(std::span<const uint8_t> at);
    static size_t CopyUpToFour(std::span<char, 5> dst, const char* src);

    // Zeroes the 21 areas in order (area 2572 by its own routine, which sets
    // every packed value to 512); bytes 0..11 and 16352.. stay. 5 without a
    // block, 7 when the buffer does not hold the areas.
    PIBStatus ClearAllAreas();

    using CPIBAccessorBase::CheckFirmwareCompatibility;

    static constexpr const PibField& F(BrivoTailField f) { return kBrivoTailFields[static_cast<size_t>(f)]; }
    static constexpr const PibField& F(Brivo11464Field f) { return kBrivo11464Fields[static_cast<size_t>(f)]; }

    // Area 11464.
    PIBStatus SetByte11464(uint32_t v) { return SetField(F(Brivo11464Field::Byte11464), v & 0xFF); }
    // The argument's low 16 bits, stored as a u32.
    PIBStatus SetValue11468(uint32_t v) { return SetField(F(Brivo11464Field::Value11468), v & 0xFFFF); }

    // Area 11564: the single fields of the shared tail table.
#define HALVEX_BRIVO_TAIL_SETTER(nb, no, ob, oo, kind, arg) \
    HALVEX_PLAIN_TAIL_SETTER_##kind(nb, F(BrivoTailField::nb), arg)
    HALVEX_PLAIN_TAIL_FIELDS(HALVEX_BRIVO_TAIL_SETTER)
#undef HALVEX_BRIVO_TAIL_SETTER
    PIBStatus SetText15573Compat(std::span<const uint8_t, 65> bytes) { return SetText65Compat(bytes); }
    PIBStatus SetBlock12354(uint32_t number, std::span<const uint8_t> source)
    {
        return SetSharedText(number, source);
    }
    PIBStatus SetTextMode15192(bool flag, uint32_t kind, std::span<const uint8_t> source)
    {
        return SetTextMode(flag, kind, source);
    }
    PIBStatus SetEntry15263(uint32_t index, bool flag, std::span<const uint8_t> source)
    {
        return SetEntry5(index, flag, source);
    }
    PIBStatus SetEntry15279(uint32_t index, bool flag, uint32_t value, uint32_t kind, std::span<const uint8_t> source)
    {
        return SetEntry66(index, flag, value, kind, source);
    }

    // Area 15660: the two address lists, copied raw.
    PIBStatus SetList15682(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 200> entries)
    {
        return SetList(kMulticastList, counts, entries);
    }
    PIBStatus SetList15886(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 440> entries)
    {
        return SetList(kSecondList, counts, entries);
    }
};

} // namespace halvex
