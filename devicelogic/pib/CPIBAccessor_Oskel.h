#pragma once
// The Oskel parameter block, a plain 16252-byte file: constants, the area walk
// of its validator, the cross-field rule and the areas from 11464 to 16251.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/sections/PibItemList.h"
#include "devicelogic/pib/CPIBPlainAccessor.h"
#include "devicelogic/pib/OskelFields.h"
#include "devicelogic/pib/PlainTailFields.h"

namespace halvex {

enum class OskelTailField : size_t { HALVEX_PLAIN_TAIL_FIELDS(HALVEX_PLAIN_TAIL_ENUM_O) };
inline constexpr std::array kOskelTailFields{HALVEX_PLAIN_TAIL_FIELDS(HALVEX_PLAIN_TAIL_ROW_O)};
static_assert(PibFirstBadField(kOskelTailFields, 16252) == kOskelTailFields.size());
static_assert(PibFieldsDisjoint(kOskelTailFields));

// Area 15560: three small bytes behind the two address lists.
#define HALVEX_OSKEL_15560_FIELDS(X)        \
    X(Byte16238, PibNumber(16238, 1, 0, 2)) \
    X(Byte16239, PibNumber(16239, 1, 0, 1)) \
    X(Byte16240, PibNumber(16240, 1, 0, 1))

enum class Oskel15560Field : size_t { HALVEX_OSKEL_15560_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kOskel15560Fields{HALVEX_OSKEL_15560_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kOskel15560Fields, 16252) == kOskel15560Fields.size());

// The 68-byte entries of the two tables at 10938 and 11144: type 128 is
// not a type of this family.
inline constexpr PibItemRules kOskelItemRules{68, 20, 60, 11, PibItemKind128::Refused};

class CPIBAccessor_Oskel : public CPIBPlainAccessor {
public:
    static constexpr uint32_t kMulticastList = 15582;
    static constexpr uint32_t kSecondList = 15786;
    static constexpr uint32_t kWord10888 = 10888;
    static constexpr uint32_t kArea2572 = 2572;
    static constexpr uint32_t kArea2572Size = 4927;
    static constexpr uint32_t kTable2576 = 2576;
    static constexpr uint32_t kTable2576Bytes = 4620;
    static const PlainTailLayout kLayout;
    // The twenty areas, covering 12..16251 without a gap, in validator order.
    static const std::array<PlainPibArea, 20> kAreas;

    CPIBAccessor_Oskel();

    [[nodiscard]] static bool ValidatePIBImage(std::span<const uint8_t> block);
    // True unless the block is refused: u16 at 10888 is 0x8000 or 0x2000,
    // with bit 12 of the u16 at 8084 set and bytes 256 and 257 both 1.
    [[nodiscard]] static bool CrossFieldRule(std::span<const uint8_t> block);
    // Area 15560: each list's four class counts add up to at most 10; byte
    // 16238 below 3, bytes 16239 and 16240 below 2.
    [[nodiscard]] static bool ClassCountRule(std::span<const uint8_t> block);

    // Area 2572: the number at most 17, and the table on a 4-byte boundary
    // in memory (the device reads it as aligned words), so the buffer's
    // place is part of the rule.
    [[nodiscard]] static bool Rule2572(std::span<const uint8_t> block);
    // Area 10888: mode 0 passes; else the u32 at 10890 is not 0 and the
    // u32 at 11354 below 100 times it (taken in 64 bits), the record bytes
    // the mode reads in their limits, and both item tables valid.
    [[nodiscard]] static bool Rule10888(std::span<const uint8_t> block);

    static constexpr const PibField& F(OskelField f) { return kOskelFields[static_cast<size_t>(f)]; }
    static constexpr const PibField& F(OskelTailField f) { return kOskelTailFields[static_cast<size_t>(f)]; }
    static constexpr const PibField& F(Oskel15560Field f) { return kOskel15560Fields[static_cast<size_t>(f)]; }

    // Area 2572.
    PIBStatus SetValue2572(uint32_t v) { return SetField(F(OskelField::Value2572), v); }
    PIBStatus GetValue2572(uint32_t& v) const { return GetField(F(OskelField::Value2572), v); }
    // Exactly 4620 bytes (else 8, after the gate), copied as they are.
    PIBStatus SetTable2576(std::span<const uint8_t> table);
    // The table's place in the block and its length, 4620.
    PIBStatus GetTable2576(std::span<const uint8_t>& table, uint32_t& length) const;
    // Area operation: the library's default table back into the block (5
    // without a block, 7 when the buffer does not hold the table; no other
    // test). The u32 at 2572 stays.
    PIBStatus ResetTable2576();

    // Area 10888. The argument's low 16 bits must be 0, 256, 512, 2048,
    // 8192 or 32768 (so 0x18000 stores 0x8000).
    PIBStatus SetWord10888(uint32_t v);
    PIBStatus SetBits11358Bit0(bool on) { return SetField(F(OskelField::Bits11358Bit0), on); }
    PIBStatus IsBits11358Bit0Set() const { return IsFieldSet(F(OskelField::Bits11358Bit0)); }

    // Area 11464: the single fields of the shared tail table.
#define HALVEX_OSKEL_TAIL_SETTER(nb, no, ob, oo, kind, arg) \
    HALVEX_PLAIN_TAIL_SETTER_##kind(no, F(OskelTailField::no), arg)
    HALVEX_PLAIN_TAIL_FIELDS(HALVEX_OSKEL_TAIL_SETTER)
#undef HALVEX_OSKEL_TAIL_SETTER
    PIBStatus SetText15460Compat(std::span<const uint8_t, 65> bytes) { return SetText65Compat(bytes); }
    PIBStatus SetBlock12254(uint32_t index, uint32_t length, std::span<const uint8_t> data)
    {
        return Layout().buffer.Set(*this, index, length, data);
    }
    // A null source is accepted while the entry is switched off.
    PIBStatus SetTextMode15092(bool enable, uint32_t kind, std::span<const uint8_t> data)
    {
        return PibAddressOrName::SetNamed(*this, Layout().address, enable, kind, data);
    }
    PIBStatus SetEntry15163(uint32_t index, bool enable, std::span<const uint8_t> data)
    {
        return PibAddressOrName::SetFlagged(*this, Layout().address, index, enable, data);
    }
    PIBStatus SetEntry15179(uint32_t index, bool enable, uint32_t value, uint32_t kind, std::span<const uint8_t> data)
    {
        return PibAddressOrName::SetEntry(*this, Layout().address, index, enable, value, kind, data);
    }

    // Area 15560.
    PIBStatus SetList15582(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 200> entries)
    {
        return SetList(kMulticastList, counts, entries);
    }
    PIBStatus SetList15786(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 440> entries)
    {
        return SetList(kSecondList, counts, entries);
    }
    PIBStatus SetByte16238(uint8_t v) { return SetField(F(Oskel15560Field::Byte16238), v); }
    PIBStatus SetByte16239(uint8_t v) { return SetField(F(Oskel15560Field::Byte16239), v); }
    PIBStatus SetByte16240(uint8_t v) { return SetField(F(Oskel15560Field::Byte16240), v); }

private:
    // Area 2572 as the builder clears it: zero, then the default table.
    void ClearArea2572();
    void WriteDefaultTable();
};

} // namespace halvex
