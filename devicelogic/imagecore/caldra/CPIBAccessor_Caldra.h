#pragma once
// The Caldra parameter block (8836 bytes inside an NVM image): its constants,
// whole-image validator, the general fields from 284 and the sections up to
// the block's end (1792 shared with Ettrin; 3880, 6016 and 7552 its own).

#include <array>
#include <cstdint>
#include <span>

#include <string_view>

#include "devicelogic/imagecore/caldra/CaldraFields3880.h"
#include "devicelogic/imagecore/caldra/CaldraFields6016.h"
#include "devicelogic/imagecore/caldra/CaldraFields7552.h"
#include "devicelogic/imagecore/nvmfamily/CPIBNvmSection1792.h"
#include "devicelogic/imagecore/sections/PibByteTable.h"
#include "devicelogic/imagecore/sections/PibGroup6016.h"
#include "devicelogic/imagecore/sections/PibGroup6016Fields.h"
#include "devicelogic/imagecore/sections/PibGroup7552.h"
#include "devicelogic/imagecore/sections/PibGroup7552Fields.h"
#include "devicelogic/imagecore/sections/PibRangeList.h"

namespace halvex {

// Plain single fields of 284..1025: the shared rows, then Caldra's own; the
// couplings and lists are hand-written.
#define HALVEX_CALDRA_GENERAL_FIELDS(X)          \
    HALVEX_NVM_GENERAL_FIELDS(X)                  \
    X(Bytes308, PibBytes(308, 3))                 \
    X(Bit312, PibBit(312, 1, 0))                  \
    X(Mac946, PibBytes(946, 6))                   \
    X(Word952, PibNumber(952, 2, 0, 0xFFFF))      \
    X(Word954, PibNumber(954, 2, 0, 0xFFFF))      \
    X(Byte956, PibNumber(956, 1, 0, 255))         \
    X(Byte957, PibNumber(957, 1, 0, 255))         \
    X(Byte958, PibNumber(958, 1, 0, 255))         \
    X(Byte960, PibNumber(960, 1, 0, 255))         \
    X(Bit961_0, PibBit(961, 1, 0))                \
    X(Bit961_1, PibBit(961, 1, 1))

enum class CaldraField : size_t { HALVEX_CALDRA_GENERAL_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kCaldraFields{HALVEX_CALDRA_GENERAL_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kCaldraFields, 8836) == kCaldraFields.size());
static_assert(PibFieldsDisjoint(kCaldraFields));

// The Caldra block's place of the shared section components.
inline constexpr uint32_t kCaldraTable3880 = 3880;
inline constexpr PibRangeList kCaldraRangeList{5237};
inline constexpr PibGroup6016Layout kCaldraGroup6016{6016, 41, 40, 41, 41, false, true, 6};
inline constexpr PibGroup7552Layout kCaldraGroup7552{7552, {40, 12, 36, 12, PibItemKind128::AnyValue}};
inline constexpr PibTable kCaldraList7602 = Group7552ListA(7552);
inline constexpr PibTable kCaldraList7724 = Group7552ListB(7552);

static_assert(PibFirstBadField(kCaldraGroup6016Rows, 8836) == kCaldraGroup6016Rows.size());
static_assert(PibFirstBadField(kCaldraGroup7552Rows, 8836) == kCaldraGroup7552Rows.size());

#define HALVEX_CALDRA_MEMBER_3880(Name, row, Form) HALVEX_PIB_MEMBERS(Name, HALVEX_CALDRA_ROW_3880(Name), Form)
#define HALVEX_CALDRA_MEMBER_6016(Name, row, Form) HALVEX_PIB_MEMBERS(Name, HALVEX_CALDRA_ROW_6016(Name), Form)
#define HALVEX_CALDRA_MEMBER_7552(Name, row, Form) HALVEX_PIB_MEMBERS(Name, HALVEX_CALDRA_ROW_7552(Name), Form)

class CPIBAccessor_Caldra : public CPIBNvmSection1792 {
public:
    static constexpr uint32_t kMode311 = 311;
    static constexpr uint32_t kBit312 = 312;
    // Bytes only SetMode311 writes.
    static constexpr uint32_t kByte3868 = 3868;
    static constexpr uint32_t kByte3870 = 3870;

    CPIBAccessor_Caldra();

    static constexpr const PibField& F(CaldraField f) { return kCaldraFields[static_cast<size_t>(f)]; }

    PIBStatus SetBytes308(std::span<const uint8_t, 3> b) { return SetField(F(CaldraField::Bytes308), b); }
    PIBStatus GetBytes308(std::span<uint8_t, 3> b) const { return GetField(F(CaldraField::Bytes308), b); }

    // Device mode: byte 311, with the couplings to 244, 3868 and 3870.
    PIBStatus SetMode311(uint32_t type);
    PIBStatus SetMode311Flag(bool on) { return SetModeFlagAt(kMode311, on); }
    PIBStatus IsMode311Set(bool& on) const { return IsModeSetAt(kMode311, on); }
    PIBStatus GetMode311(uint32_t& type) const { return GetModeAt(kMode311, type); }
    PIBStatus SetBit312(bool on) { return SetField(F(CaldraField::Bit312), on); }
    PIBStatus GetBit312(bool& on) const { return GetField(F(CaldraField::Bit312), on); }

    // Byte 5 of the 12-byte entries at 806 (index 0..7; other indexes give 8).
    PIBStatus SetEntry806Byte5(uint32_t i, const uint8_t* v)
    {
        return v != nullptr ? SetEntry806(i, Entry806Field::Byte5, *v) : PIBStatus::PIB_OUT_OF_RANGE;
    }

    // Single settings of Caldra's own; the byte setters store the argument's
    // low byte.
    PIBStatus GetByte936(uint32_t& v) const { return GetField(G(NvmGeneralField::Byte936), v); }
    PIBStatus SetMac946(std::span<const uint8_t, 6> m) { return SetField(F(CaldraField::Mac946), m); }
    PIBStatus GetMac946(std::span<uint8_t, 6> m) const { return GetField(F(CaldraField::Mac946), m); }
    PIBStatus SetWord952(uint16_t v) { return SetField(F(CaldraField::Word952), v); }
    PIBStatus GetWord952(uint16_t& v) const { return GetNarrow(F(CaldraField::Word952), v); }
    PIBStatus SetWord954(uint16_t v) { return SetField(F(CaldraField::Word954), v); }
    PIBStatus GetWord954(uint16_t& v) const { return GetNarrow(F(CaldraField::Word954), v); }
    PIBStatus SetByte956(uint32_t v) { return SetField(F(CaldraField::Byte956), v & 0xFF); }
    PIBStatus GetByte956(uint32_t& v) const { return GetField(F(CaldraField::Byte956), v); }
    // Stored as given; read as set when not 0.
    PIBStatus SetByte957(uint8_t v) { return SetField(F(CaldraField::Byte957), v); }
    PIBStatus GetFlag957(bool& on) const { return GetField(F(CaldraField::Byte957), on); }
    PIBStatus SetByte958(uint8_t v) { return SetField(F(CaldraField::Byte958), v); }
    PIBStatus GetFlag958(bool& on) const { return GetField(F(CaldraField::Byte958), on); }
    PIBStatus SetByte960(uint8_t v) { return SetField(F(CaldraField::Byte960), v); }
    PIBStatus GetFlag960(bool& on) const { return GetField(F(CaldraField::Byte960), on); }
    PIBStatus SetBit961_0(bool on) { return SetField(F(CaldraField::Bit961_0), on); }
    PIBStatus GetBit961_0(bool& on) const { return GetField(F(CaldraField::Bit961_0), on); }
    PIBStatus SetBit961_1(bool on) { return SetField(F(CaldraField::Bit961_1), on); }
    PIBStatus GetBit961_1(bool& on) const { return GetField(F(CaldraField::Bit961_1), on); }

    // Section 1792 ------------------------------------------------------------
    // True when every listed rule of both tables passes its validator.
    [[nodiscard]] static bool CheckClassifierSection(std::span<const uint8_t> block) { return RuleTables::Check(block); }

    // Section 3880 ------------------------------------------------------------
    HALVEX_CALDRA_FIELDS_3880(HALVEX_CALDRA_MEMBER_3880)

    // The table of 1345 bytes: exactly 1345 values, every failure (the
    // gate's included) 8; the reset needs only an attached block.
    PIBStatus SetTable3880(std::span<const int32_t> values) { return PibByteTable::Set(*this, kCaldraTable3880, values); }
    PIBStatus GetTable3880(std::span<int32_t> values) const { return PibByteTable::Get(*this, kCaldraTable3880, values); }
    PIBStatus ResetTable3880() { return PibByteTable::Reset(*this, kCaldraTable3880); }
    // The 1348-byte area of the table inside the attached block.
    PIBStatus GetTable3880Area(std::span<uint8_t>& area) const { return PibByteTable::Area(*this, kCaldraTable3880, area); }
    // Area operations (no gate): byte 5228 = 0 and every entry 128.
    PIBStatus ResetTableSection();
    [[nodiscard]] static bool CheckTableSection(std::span<const uint8_t> block);

    HALVEX_RANGE_LIST_MEMBERS(kCaldraRangeList)
    [[nodiscard]] static bool CheckRangeSection(std::span<const uint8_t> block) { return kCaldraRangeList.Check(block); }

    // Group 5711: masks set or clear their bits; a get reads any of them set.
    PIBStatus SetMask5712(uint8_t mask, bool on) { return SetMask(R3880(CaldraField3880::Mask5712), mask, on); }
    PIBStatus GetMask5712(uint8_t mask, bool& on) const { return GetMask(R3880(CaldraField3880::Mask5712), mask, on); }
    PIBStatus SetMask5713(uint8_t mask, bool on) { return SetMask(R3880(CaldraField3880::Mask5713), mask, on); }
    PIBStatus GetMask5713(uint8_t mask, bool& on) const { return GetMask(R3880(CaldraField3880::Mask5713), mask, on); }
    PIBStatus SetMask5714(uint8_t mask, bool on) { return SetMask(R3880(CaldraField3880::Mask5714), mask, on); }
    PIBStatus GetMask5714(uint8_t mask, bool& on) const { return GetMask(R3880(CaldraField3880::Mask5714), mask, on); }
    // Area operations (no gate): 5711 = 0, which lets the mask check pass;
    // 5715 = 0.
    PIBStatus ResetMaskSection() { return ZeroByte(5711); }
    PIBStatus ResetBits5715() { return ZeroByte(5715); }
    [[nodiscard]] static bool CheckMaskSection(std::span<const uint8_t> block);
    [[nodiscard]] static bool CheckBits5715(std::span<const uint8_t> block);

    // Group 5800: enable false clears only byte 5836; true needs both values
    // in 4..1440. The getter hands out both values in every passing case,
    // with 1 while 5836 is not 1.
    PIBStatus SetPair5837(bool enable, uint16_t first, uint16_t second)
    {
        return SetOptionalPair(R3880(CaldraField3880::Flag5836), R3880(CaldraField3880::Word5837),
                               R3880(CaldraField3880::Word5839), enable, first, second);
    }
    PIBStatus GetPair5837(uint16_t& first, uint16_t& second) const
    {
        return GetOptionalPair(R3880(CaldraField3880::Flag5836), R3880(CaldraField3880::Word5837),
                               R3880(CaldraField3880::Word5839), first, second);
    }
    [[nodiscard]] static bool CheckSection5800(std::span<const uint8_t> block);

    // Bytes 5851 and 5852: the low byte 0 or 1; read as set only when 1.
    PIBStatus SetByte5851(uint32_t v) { return SetField(R3880(CaldraField3880::Byte5851), v & 0xFFu); }
    PIBStatus SetByte5852(uint32_t v) { return SetField(R3880(CaldraField3880::Byte5852), v & 0xFFu); }
    PIBStatus GetFlag5851(bool& on) const { return GetField(PibFlag(5851), on); }
    PIBStatus GetFlag5852(bool& on) const { return GetField(PibFlag(5852), on); }
    // Area operation (no gate): both bytes 0.
    PIBStatus ClearPair5851();
    [[nodiscard]] static bool CheckPair5851(std::span<const uint8_t> block);

    // Group 6016 --------------------------------------------------------------
    HALVEX_GROUP6016_FIELDS(HALVEX_GROUP6016_CALDRA_MEMBER)
    HALVEX_CALDRA_FIELDS_6016(HALVEX_CALDRA_MEMBER_6016)
    // Bits 0 and 1 of 7314 take bit 0 of the flag (2 clears them).
    HALVEX_PIB_FORM_BIT0(Bit7314_0, HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, R1298_0))
    HALVEX_PIB_FORM_BIT0(Bit7314_1, HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, R1298_1))

    // Bit byte 6017 (bits 7, 6, 5, the number in bits 0..4: low5 & 31); the
    // bytes 7312, 7313, 7315 as stored (record bytes 0, 1, 3) and as values
    // / 4 (read back 4 x); bytes 7316, 7317 and flag 7318; the values and
    // word groups of 7320..7416.
    HALVEX_GROUP6016_MEMBERS(kCaldraGroup6016Rows, Bits6017, Bytes7312, Quarters7312, Bytes7316, Values7320,
                             Group7329, Pair7349, Group7357, Pair7365, Pair7381, Words7410)
    // Slot 32 or more: 10 (setter), 8 (getter, its low byte); the 8-byte
    // entry at the slot in word0's low byte (41 or more: 8); a key above 40,
    // or none among the first min(count 6019, 41) slots: 8.
    HALVEX_GROUP6016_ENTRY_MEMBERS(kCaldraGroup6016, 6020, 6916)
    // Stored as a u16, read back as its low byte.
    PIBStatus SetWord7371(uint16_t v) { return SetField(HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, R1355), v); }
    PIBStatus GetByte7371(uint32_t& v) const { return GetField(PibRaw(HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, R1355), 1), v); }
    PIBStatus SetWord7387(uint16_t v) { return SetField(HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, R1371), v); }
    PIBStatus GetByte7387(uint32_t& v) const { return GetField(PibRaw(HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, R1371), 1), v); }
    // Any of the five (low bytes) 4 or more: 8, none written.
    PIBStatus SetBytes7397(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
    PIBStatus GetBytes7397(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e) const;
    [[nodiscard]] static bool CheckSection6016(std::span<const uint8_t> block)
    {
        return PibGroup6016::Check(block, kCaldraGroup6016);
    }

    // Group 7552, flags 8064, list 8116, events --------------------------------
    HALVEX_GROUP7552_FIELDS(HALVEX_GROUP7552_CALDRA_MEMBER)
    HALVEX_CALDRA_FIELDS_7552(HALVEX_CALDRA_MEMBER_7552)

    // Mode 0, 512, 2048, 8192 or 32768 (else 8); IsMode7552: 0 when equal, else 1.
    HALVEX_GROUP7552_MODE_MEMBERS(kCaldraGroup7552Rows, 7552)
    HALVEX_GROUP7552_LIST_MEMBERS(kCaldraList7602, 7602)
    HALVEX_GROUP7552_LIST_MEMBERS(kCaldraList7724, 7724)
    // Bytes 8064..8066 as given (the single flags store 1 or 0).
    HALVEX_GROUP7552_FLAGS_MEMBERS(kCaldraGroup7552Rows, 8064)
    // Slots 0..62 (as u16; 63 is refused with 8); the count is not changed.
    PIBStatus SetEntry8116(uint16_t slot, uint32_t a, uint32_t b);
    // 1 while byte 8112 is 0, the count is 0 or above 64, or slot >= count.
    PIBStatus GetEntry8116(uint32_t slot, uint32_t& a, uint32_t& b) const;
    // Entries 0..7 of (u32, u16); index above 7 gives 8. With a name
    // output, entries 3..7 (no name) give 12 after writing the value.
    PIBStatus SetEventEntry8660(uint32_t index, std::span<const uint8_t, 6> value);
    PIBStatus GetEventEntry8660(uint32_t index, std::span<uint8_t, 6> value, std::string_view* name = nullptr) const;
    [[nodiscard]] static bool CheckSection7552(std::span<const uint8_t> block)
    {
        return PibGroup7552::Check(block, kCaldraGroup7552);
    }

private:
    static constexpr const PibField& R3880(CaldraField3880 f) { return kCaldraFields3880[static_cast<size_t>(f)]; }
    static constexpr const PibField& R6016(CaldraField6016 f) { return kCaldraFields6016[static_cast<size_t>(f)]; }

    // Area operation: an attached block that holds the byte, then 0.
    PIBStatus ZeroByte(uint32_t offset);
};

// Group copies: a record laid out like the block's sub-group from the named
// offset goes in through the group's setters as one operation: every value
// is tested first, the first refusal is returned and nothing is written.
PIBStatus ApplyGroup7312(CPIBAccessor_Caldra& a, std::span<const uint8_t, 16> record);
PIBStatus ApplyGroup7328(CPIBAccessor_Caldra& a, std::span<const uint8_t, 21> record);
PIBStatus ApplyGroup7349(CPIBAccessor_Caldra& a, std::span<const uint8_t, 7> record);
PIBStatus ApplyGroup7357(CPIBAccessor_Caldra& a, std::span<const uint8_t, 8> record);
PIBStatus ApplyGroup7365(CPIBAccessor_Caldra& a, std::span<const uint8_t, 14> record);
PIBStatus ApplyGroup7381(CPIBAccessor_Caldra& a, std::span<const uint8_t, 16> record);
PIBStatus ApplyGroup7410(CPIBAccessor_Caldra& a, std::span<const uint8_t, 9> record);
PIBStatus ApplyBits6017(CPIBAccessor_Caldra& a, uint8_t bits);
PIBStatus ApplyBytes7397(CPIBAccessor_Caldra& a, std::span<const uint8_t, 5> levels);
// The entry tables' copies (slot 32 or more, or an 8-byte entry past the
// table: 8).
HALVEX_GROUP6016_ENTRY_COPIES(CPIBAccessor_Caldra, kCaldraGroup6016, 6020, 6916)

} // namespace halvex
