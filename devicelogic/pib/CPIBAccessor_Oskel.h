#pragma once
// The Oskel parameter block, a plain 16252-byte file: constants, the area walk
// of its validator, the cross-field rule, the fields it does not hold alike
// with Brivo (the shared ones come from CPIBPlainAccessor under the same
// names), the default-block builder and the read side.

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

// Where the Oskel rules of the shared areas stand.
inline constexpr PlainArea7992Rules kOskel7992Rules{14, 1227, 5016, true, true, 100};
inline constexpr PlainArea8200Rules kOskel8200Rules{34, 34, 34, 256, 150, 20000, 20000, false};
inline constexpr PlainEntries9407 kOskelEntries9407{34, 34};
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

    // Zeroes the 20 areas in order, area 2572 by its own clear (zero, then
    // the default table), and writes the family's default block: 5
    // without a block, 7 when the buffer is shorter than 16252 bytes, else
    // 0 whatever the setters it calls return (they meet their own rules).
    // The checksum at 8 is the manager's.
    PIBStatus BuildDefaultPIB();

    static constexpr const PibField& F(OskelField f) { return kOskelFields[static_cast<size_t>(f)]; }
    static constexpr const PibField& F(OskelTailField f) { return kOskelTailFields[static_cast<size_t>(f)]; }
    static constexpr const PibField& F(Oskel15560Field f) { return kOskel15560Fields[static_cast<size_t>(f)]; }

    // Areas 396 to 11463: the fields only this family holds. Arguments are
    // unsigned, so a negative one (405, 406, 7992) is refused as too large.
    HALVEX_OSKEL_FIELDS(HALVEX_OSKEL_MEMBER)

    // Group 268: the list's second add form, the entry built from a byte
    // and a MAC.
    using CPIBPlainAccessor::AddEntry278;
    PIBStatus AddEntry278(uint8_t byte0, std::span<const uint8_t, 6> mac) { return AddMacEntry278(byte0, mac); }

    // Area 7820: a second form of the disabled pair setter.
    static PIBStatus SetPairUnchecked7829(uint8_t, uint8_t) { return Disabled(); }
    static PIBStatus GetPairUnchecked7829(uint8_t&, uint8_t&) { return Disabled(); }

    // Area 2572.
    // Exactly 4620 bytes (else 8, after the gate), copied as they are.
    PIBStatus SetTable2576(std::span<const uint8_t> table);
    // The table's place in the block and its length, 4620.
    PIBStatus GetTable2576(std::span<const uint8_t>& table, uint32_t& length) const;
    // Area operation: the library's default table back into the block (5
    // without a block, 7 when the buffer does not hold the table; no other
    // test). The u32 at 2572 stays.
    PIBStatus ResetTable2576();

    // Area 7992. A mode of 4 or more gives 8; modes 0 and 2 store only the
    // mode; modes 1 and 3 also the code at 8017 (0..7 or an even value up
    // to 24, else 0) and the value clamped to 1227..5016.
    PIBStatus SetMode8012(uint32_t mode, uint32_t value, uint32_t code);
    PIBStatus GetMode8012(uint32_t& mode, uint32_t& value, uint32_t& code) const;
    // Refused (8) while its low 4 bits of byte 0 are set and a value is out
    // of range (the second value from 100).
    PIBStatus SetParams8026(std::span<const uint8_t, 20> record);
    // Enabling needs a value byte below 7 and stores 1 at 8046 with it;
    // disabling stores 0 at 8046 and keeps 8047.
    PIBStatus SetByte8047(bool enable, uint32_t v);
    // GetByte8047 (from the list): 1, nothing written, while byte 8046 is not 1.
    PIBStatus SetFlag8056(bool on) { return SetField(HALVEX_PLAIN_ROW(Flag8056), on); }

    // Area 8072: the setters and getters of these fields refuse always.
    static PIBStatus SetFlag8072(bool) { return Disabled(); }
    static PIBStatus IsFlag8072Set() { return Disabled(); }
    static PIBStatus SetFlag8076(bool) { return Disabled(); }
    static PIBStatus IsFlag8076Set() { return Disabled(); }
    static PIBStatus SetValue8126(uint32_t) { return Disabled(); }
    static PIBStatus GetValue8126(uint32_t&) { return Disabled(); }

    // Area 8200.
    // Bytes 0..25 of the entry at the index byte; 40 or more: 10.
    PIBStatus SetEntry8206(uint8_t index, std::span<const uint8_t, 26> entry) { return SetEntry30(index, entry); }
    // The index is word0's low byte (word0 and word1 as the entry's first
    // 8 bytes); index 34 or more: 10.
    PIBStatus SetEntry9407(uint32_t word0, uint32_t word1) { return SetEntry11(kOskelEntries9407, word0, word1); }
    // Key 34 or more, or none among the first min(count, 34): 8.
    PIBStatus FindEntry9407(uint8_t key, std::span<uint8_t, 8> entry) const
    {
        return FindEntry11(kOskelEntries9407, key, entry);
    }
    PIBStatus SetBytes9981(uint8_t a, uint8_t b);
    PIBStatus GetBytes9981(uint8_t& a, uint8_t& b) const;
    PIBStatus SetGroup10023(uint16_t w10023, uint16_t w10025, uint16_t w10027, uint32_t v10031, uint32_t v10035,
                            uint16_t w10039, uint16_t w10041);
    PIBStatus GetGroup10023(uint16_t& w10023, uint16_t& w10025, uint16_t& w10027, uint32_t& v10031,
                            uint32_t& v10035, uint16_t& w10039, uint16_t& w10041) const;
    PIBStatus SetPair10073(uint16_t a, uint16_t b) { return SetWords(HALVEX_PLAIN_ROW(Word10073), HALVEX_PLAIN_ROW(Word10075), a, b); }
    PIBStatus GetPair10073(uint16_t& a, uint16_t& b) const { return GetWords(HALVEX_PLAIN_ROW(Word10073), HALVEX_PLAIN_ROW(Word10075), a, b); }
    // After the gate, the area's defaults through their setters (the area
    // is not cleared first); 0.
    PIBStatus RestoreDefaults8200();

    // Area 10248: the range list's pair forms (the two words at the start of
    // a zeroed entry; the add sets byte 10426).
    PIBStatus AddPair10436(uint32_t a, uint32_t b) { return kRangeList.Add(*this, Pair(a, b)); }
    PIBStatus SetPair10436(uint32_t index, uint32_t a, uint32_t b) { return kRangeList.Set(*this, index, Pair(a, b)); }

    // Area 10888. The argument's low 16 bits must be 0, 256, 512, 2048,
    // 8192 or 32768 (so 0x18000 stores 0x8000).
    PIBStatus SetWord10888(uint32_t v);

    // Area 11400.
    PIBStatus CheckSerialLine(uint32_t speed, uint8_t dataBits, uint8_t parity, uint8_t stopBits, uint8_t flag) const
    {
        return CheckSerialRecord(speed, dataBits, parity, stopBits, flag);
    }

    // Area 11464: the single fields of the shared tail table.
#define HALVEX_OSKEL_TAIL_MEMBERS(nb, no, ob, oo, kind, arg)      \
    HALVEX_PLAIN_TAIL_SETTER_##kind(no, F(OskelTailField::no), arg) \
    HALVEX_PLAIN_TAIL_GETTER_##kind(no, oo, F(OskelTailField::no), arg)
    HALVEX_PLAIN_TAIL_FIELDS(HALVEX_OSKEL_TAIL_MEMBERS)
#undef HALVEX_OSKEL_TAIL_MEMBERS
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
    // The index, the value and the kind are the arguments' low bytes.
    PIBStatus SetEntry15163(uint32_t index, bool enable, std::span<const uint8_t> data)
    {
        return PibAddressOrName::SetFlagged(*this, Layout().address, index & 0xFFu, enable, data);
    }
    PIBStatus SetEntry15179(uint32_t index, bool enable, uint32_t value, uint32_t kind, std::span<const uint8_t> data)
    {
        return PibAddressOrName::SetEntry(*this, Layout().address, index & 0xFFu, enable, value & 0xFFu, kind & 0xFFu,
                                          data);
    }
    PIBStatus GetBlock12254(uint32_t index, uint32_t& length, std::span<uint8_t>* place) const
    {
        return Layout().buffer.Get(*this, index, length, place);
    }
    PIBStatus GetTextMode15092(bool& flag, bool& isName, std::span<uint8_t>* field) const
    {
        return PibAddressOrName::GetNamed(*this, Layout().address, flag, isName, field);
    }
    PIBStatus GetEntry15163(uint8_t index, bool& flag, std::span<uint8_t>* address) const
    {
        return PibAddressOrName::GetFlagged(*this, Layout().address, index, flag, address);
    }
    PIBStatus GetEntry15179(uint8_t index, bool& flag, uint32_t& mode, bool& isName, std::span<uint8_t>* field) const
    {
        return PibAddressOrName::GetEntry(*this, Layout().address, index, flag, mode, isName, field);
    }
    // Places from these offsets to the end of area 11464.
    PIBStatus GetAddress11464(std::span<const uint8_t>& place) const { return GetAreaPlace(11464, kTextAreaEnd, place); }
    PIBStatus GetAddress15017(std::span<const uint8_t>& place) const { return GetAreaPlace(15017, kTextAreaEnd, place); }
    PIBStatus GetAddress15178(std::span<const uint8_t>& place) const { return GetAreaPlace(15178, kTextAreaEnd, place); }

    // Area 15560.
    PIBStatus SetList15582(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 200> entries)
    {
        return SetList(kMulticastList, counts, entries);
    }
    PIBStatus SetList15786(std::span<const uint8_t, 4> counts, std::span<const uint8_t, 440> entries)
    {
        return SetList(kSecondList, counts, entries);
    }
    PIBStatus GetList15582(std::span<uint8_t, 4> counts, std::span<uint8_t, 200> entries) const
    {
        return GetList(kMulticastList, counts, entries);
    }
    PIBStatus GetList15786(std::span<uint8_t, 4> counts, std::span<uint8_t, 440> entries) const
    {
        return GetList(kSecondList, counts, entries);
    }
    PIBStatus SetByte16238(uint8_t v) { return SetField(F(Oskel15560Field::Byte16238), v); }
    PIBStatus SetByte16239(uint8_t v) { return SetField(F(Oskel15560Field::Byte16239), v); }
    PIBStatus SetByte16240(uint8_t v) { return SetField(F(Oskel15560Field::Byte16240), v); }
    PIBStatus GetByte16238(uint8_t& v) const { return GetNarrow(F(Oskel15560Field::Byte16238), v); }
    PIBStatus GetByte16239(uint8_t& v) const { return GetNarrow(F(Oskel15560Field::Byte16239), v); }
    PIBStatus GetByte16240(uint8_t& v) const { return GetNarrow(F(Oskel15560Field::Byte16240), v); }

private:
    static constexpr uint32_t kTextAreaEnd = 15560;

    // The 20 areas zeroed in order, area 2572 by its own clear.
    void ClearAllAreas();
    // Area 2572 as the builder clears it: zero, then the default table.
    void ClearArea2572();
    void WriteDefaultTable();
};

} // namespace halvex
