#pragma once
// The Brivo parameter block, a plain 16440-byte file: constants, the area walk
// of its validator, the cross-field rule, the fields only this family holds
// alike nowhere else, the default-block builder and the read side.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/pib/BrivoFields.h"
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

// Where the Brivo rules of the shared areas stand.
inline constexpr PlainArea7992Rules kBrivo7992Rules{13, 2453, 10027, false, false, 500};
inline constexpr PlainArea8200Rules kBrivo8200Rules{50, 39, 256, 39, 255, 0, 0, true};
inline constexpr PlainEntries9407 kBrivoEntries9407{50, 39};
// The 68-byte entries of the two tables at 10938 and 11144.
inline constexpr PibItemRules kBrivoItemRules{68, 20, 60, 11, PibItemKind128::ByteLimited};

class CPIBAccessor_Brivo : public CPIBPlainAccessor {
public:
    static constexpr uint32_t kMulticastList = 15682;
    static constexpr uint32_t kSecondList = 15886;
    static constexpr uint32_t kWord10888 = 10888;
    static constexpr uint32_t kByte11364 = 11364;
    static constexpr uint32_t kPackedValues = 2608;
    static constexpr uint32_t kPackedCount = 2880;
    static constexpr uint32_t kPackedBytes = 3600;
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
    // Area 2572: mode at most 17, the packed array on a 4-byte boundary in
    // memory, selector 0 or 1, the window valid.
    [[nodiscard]] static bool Rule2572(std::span<const uint8_t> block);
    // Area 10888: the mode word (0, 2048 or 0x8000) or the alternative mode
    // (bit 0 of 11364) with its values, the record bytes and both tables.
    [[nodiscard]] static bool Rule10888(std::span<const uint8_t> block);
    // A window record (six u32): off (word 0 is 0), or start and end below
    // 2880 with start below end.
    [[nodiscard]] static bool IsValidWindow(std::span<const uint8_t> record);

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
    // The family's default block in the attached buffer (its old content
    // does not matter): 5 without a block, 7 when the buffer is shorter
    // than 16440 bytes, else 0. The checksum at 8 is the manager's.
    PIBStatus BuildDefaultPIB();
    // Area 8200 back to its defaults, after the gate (the builder's step).
    PIBStatus ResetArea8200();

    using CPIBAccessorBase::CheckFirmwareCompatibility;

    static constexpr const PibField& F(BrivoTailField f) { return kBrivoTailFields[static_cast<size_t>(f)]; }
    static constexpr const PibField& F(Brivo11464Field f) { return kBrivo11464Fields[static_cast<size_t>(f)]; }
    static constexpr const PibField& F(BrivoField f) { return kBrivoFields[static_cast<size_t>(f)]; }

    // Areas 396 to 11463: the fields only this family holds.
    HALVEX_BRIVO_FIELDS(HALVEX_BRIVO_MEMBER)
    // Sign-extended.
    PIBStatus GetByte435(int32_t& v) const;

    // Area 2572.
    // Refused (8) unless it is a valid window.
    PIBStatus SetBlock2576(std::span<const uint8_t, 24> record);
    // Exactly 2880 values (else 8, before the gate); a refused gate gives
    // 8 too. Each value's low 10 bits into its slot.
    PIBStatus SetPackedValues2608(std::span<const uint32_t> values);
    PIBStatus GetPackedValues2608(std::span<uint32_t> values) const;
    // Area operation: every slot 512 (5 without a block, no other test).
    PIBStatus ResetPackedValues2608();
    // The place of the array and its length in bytes (3600).
    PIBStatus GetPackedArea2608(std::span<const uint8_t>& area, uint32_t& length) const;

    // Area 7864: the range form of the disabled 7930 operations.
    static PIBStatus SetRange7930(uint32_t, uint32_t) { return Disabled(); }
    static PIBStatus GetRange7930(uint32_t, uint32_t) { return Disabled(); }

    // Area 7992. Modes 0 and 2 store only the mode; modes 1 and 3 store the
    // value clamped to 2453..10027; other modes give 8.
    PIBStatus SetMode8012(uint32_t mode, uint32_t value);
    PIBStatus GetMode8012(uint32_t& mode, uint32_t& value) const;
    // Refused (8) while its enable bits are set and a value is out of range.
    PIBStatus SetRecord8026(std::span<const uint8_t, 20> record);

    // Area 8200.
    PIBStatus SetBits8201(bool bit7, bool bit6, bool bit5, uint32_t low5);
    PIBStatus GetBits8201(uint8_t& bit7, uint8_t& bit6, uint8_t& bit5, uint8_t& low5) const;
    // A record of an index word (its low byte the index) and the entry's
    // 26 bytes; index 40 or more: 10.
    PIBStatus SetEntry8206(std::span<const uint8_t, 30> record);
    // The index is a's low byte (a and b as the entry's first 8 bytes);
    // index 50 or more: 10.
    PIBStatus SetEntry9407(uint32_t a, uint32_t b, uint32_t unused);
    // Key 39 or more, or none among the first min(count, 39): 8.
    PIBStatus FindEntry9407(uint8_t key, std::span<uint8_t, 8> entry) const
    {
        return FindEntry11(kBrivoEntries9407, key, entry);
    }
    // Record bytes 0, 1 and 4 to and from 9981, 9982 and 9985 as stored.
    PIBStatus SetRecord9981(std::span<const uint8_t, 5> record);
    PIBStatus GetRecord9981(std::span<uint8_t, 5> record) const;
    // Values stored / 4, read back 4 x the byte.
    PIBStatus SetScaled9981(uint32_t a, uint32_t b);
    PIBStatus GetScaled9981(uint32_t& a, uint32_t& b) const;
    PIBStatus SetScaled9985(uint32_t v) { return SetField(F(BrivoField::Quarter9985), v); }
    PIBStatus GetScaled9985(uint32_t& v) const { return GetField(F(BrivoField::Quarter9985), v); }
    PIBStatus SetGroup10023(uint16_t w10023, uint16_t w10025, uint16_t w10027, uint32_t v10031, uint32_t v10035,
                            uint16_t w10039, uint16_t w10041, uint8_t b10043, uint32_t v10047);
    PIBStatus GetGroup10023(uint16_t& w10023, uint16_t& w10025, uint16_t& w10027, uint32_t& v10031,
                            uint32_t& v10035, uint16_t& w10039, uint16_t& w10041, uint8_t& b10043,
                            uint32_t& v10047) const;
    PIBStatus SetGroup10073(uint16_t w10073, uint16_t w10075, uint16_t w10079);
    PIBStatus GetGroup10073(uint16_t& w10073, uint16_t& w10075, uint16_t& w10079) const;
    PIBStatus SetGroup10153(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
    PIBStatus GetGroup10153(uint16_t& a, uint16_t& b, uint16_t& c, uint16_t& d) const;

    // Area 10248: the range list's pair forms (the two words at the start of
    // a zeroed entry; the add sets byte 10426).
    PIBStatus AddPairEntry10436(uint32_t a, uint32_t b) { return kRangeList.Add(*this, Pair(a, b)); }
    PIBStatus SetPairEntry10436(uint32_t index, uint32_t a, uint32_t b) { return kRangeList.Set(*this, index, Pair(a, b)); }

    // Area 10888. Only 0 and 2048; bit 0 of 11364 is cleared too.
    PIBStatus SetWord10888(uint32_t v);
    // The alternative mode: 0 at 10888 and bit 0 of 11364 set.
    PIBStatus SetBits11364Bit0();
    PIBStatus SetValue11354Alt(uint32_t v) { return SetValue11354(v); }
    PIBStatus GetValue11354Alt(uint32_t& v) const { return GetValue11354(v); }

    // Area 11400.
    PIBStatus CheckSerial(uint32_t speed, uint8_t dataBits, uint8_t parity, uint8_t stopBits, uint8_t flag) const
    {
        return CheckSerialRecord(speed, dataBits, parity, stopBits, flag);
    }

    // Area 11464.
    PIBStatus SetByte11464(uint32_t v) { return SetField(F(Brivo11464Field::Byte11464), v & 0xFF); }
    // The argument's low 16 bits, stored as a u32.
    PIBStatus SetValue11468(uint32_t v) { return SetField(F(Brivo11464Field::Value11468), v & 0xFFFF); }
    // A record laid out like the area: bytes 0..2 and the u32 values at 4,
    // 16, 20, 32, 40, 48, 56, 64 and 68; the setter tests every value and
    // writes nothing when one fails.
    PIBStatus SetRecord11464(std::span<const uint8_t, 100> record);
    PIBStatus GetRecord11464(std::span<uint8_t, 100> record) const;

    // Area 11564: the single fields of the shared tail table.
#define HALVEX_BRIVO_TAIL_MEMBERS(nb, no, ob, oo, kind, arg)      \
    HALVEX_PLAIN_TAIL_SETTER_##kind(nb, F(BrivoTailField::nb), arg) \
    HALVEX_PLAIN_TAIL_GETTER_##kind(nb, ob, F(BrivoTailField::nb), arg)
    HALVEX_PLAIN_TAIL_FIELDS(HALVEX_BRIVO_TAIL_MEMBERS)
#undef HALVEX_BRIVO_TAIL_MEMBERS
    PIBStatus SetText15573Compat(std::span<const uint8_t, 65> bytes) { return SetText65Compat(bytes); }
    // Text `number` (0..2) of the shared buffer replaced by `length` bytes
    // of `source` (0: removed); the texts behind it move to follow it.
    PIBStatus SetBlock12354(uint32_t number, uint32_t length, std::span<const uint8_t> source)
    {
        return Layout().buffer.Set(*this, number, length, source);
    }
    // The length of text `number` (written for 0..2), and its place when
    // asked and not empty; a text not inside the buffer gives 12.
    PIBStatus GetBlock12354(uint32_t number, uint32_t& length, std::span<uint8_t>* place) const
    {
        return Layout().buffer.Get(*this, number, length, place);
    }
    // The address-or-name field and its entries (a missing source is refused).
    PIBStatus SetTextMode15192(bool flag, uint32_t kind, std::span<const uint8_t> source)
    {
        return PibAddressOrName::SetNamed(*this, Layout().address, flag, kind, source);
    }
    PIBStatus GetTextMode15192(bool& flag, bool& isName, std::span<uint8_t>* field) const
    {
        return PibAddressOrName::GetNamed(*this, Layout().address, flag, isName, field);
    }
    PIBStatus SetEntry15263(uint32_t index, bool flag, std::span<const uint8_t> source)
    {
        return PibAddressOrName::SetFlagged(*this, Layout().address, index, flag, source);
    }
    PIBStatus GetEntry15263(uint8_t index, bool& flag, std::span<uint8_t>* address) const
    {
        return PibAddressOrName::GetFlagged(*this, Layout().address, index, flag, address);
    }
    PIBStatus SetEntry15279(uint32_t index, bool flag, uint32_t value, uint32_t kind, std::span<const uint8_t> source)
    {
        return PibAddressOrName::SetEntry(*this, Layout().address, index, flag, value, kind, source);
    }
    PIBStatus GetEntry15279(uint8_t index, bool& flag, uint32_t& mode, bool& isName, std::span<uint8_t>* field) const
    {
        return PibAddressOrName::GetEntry(*this, Layout().address, index, flag, mode, isName, field);
    }
    // Places from these offsets to the end of area 11564.
    PIBStatus GetAddress11564(std::span<const uint8_t>& place) const { return GetAreaPlace(11564, kTextAreaEnd, place); }
    PIBStatus GetAddress15117(std::span<const uint8_t>& place) const { return GetAreaPlace(15117, kTextAreaEnd, place); }
    PIBStatus GetAddress15278(std::span<const uint8_t>& place) const { return GetAreaPlace(15278, kTextAreaEnd, place); }

    // Area 15660: the two address lists, copied raw.
    PIBStatus SetList15682(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 200> entries)
    {
        return SetList(kMulticastList, counts, entries);
    }
    PIBStatus SetList15886(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 440> entries)
    {
        return SetList(kSecondList, counts, entries);
    }
    PIBStatus GetList15682(std::span<uint8_t, 4> counts, std::span<uint8_t, 200> entries) const
    {
        return GetList(kMulticastList, counts, entries);
    }
    PIBStatus GetList15886(std::span<uint8_t, 4> counts, std::span<uint8_t, 440> entries) const
    {
        return GetList(kSecondList, counts, entries);
    }

private:
    static constexpr uint32_t kTextAreaEnd = 15660;
    // The packed array: 3600 bytes from 2608, every slot 512.
    void ResetPackedArray();
};

} // namespace halvex
