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
#include "devicelogic/imagecore/sections/PibGroup7552.h"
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

    using RangeEntry = std::span<const uint8_t, kRangeEntrySize>;
    using RangeKey = std::span<const uint8_t, kRangeKeySize>;
    PIBStatus AddRangeEntryFull(RangeEntry entry, bool setFlag) { return kCaldraRangeList.AddFull(*this, entry, setFlag); }
    PIBStatus AddRangeEntry(RangeKey key) { return kCaldraRangeList.Add(*this, key); }
    PIBStatus SetRangeEntryFull(uint32_t index, RangeEntry entry) { return kCaldraRangeList.SetFull(*this, index, entry); }
    PIBStatus SetRangeEntry(uint32_t index, RangeKey key) { return kCaldraRangeList.Set(*this, index, key); }
    PIBStatus RemoveRangeEntry(uint32_t index) { return kCaldraRangeList.Remove(*this, index); }
    PIBStatus ClearRangeEntries() { return kCaldraRangeList.Clear(*this); }
    PIBStatus GetRangeEntry(uint32_t index, std::span<uint8_t, kRangeEntrySize> entry) const
    {
        return kCaldraRangeList.Get(*this, index, entry);
    }
    PIBStatus GetRangeEntryCount(uint8_t& count) const { return kCaldraRangeList.Count(*this, count); }
    PIBStatus SelectRangeEntry(RangeKey key) { return kCaldraRangeList.Select(*this, key); }
    PIBStatus GetSelectedRangeEntry(std::span<uint8_t, kRangeKeySize> key) const
    {
        return kCaldraRangeList.GetSelected(*this, key);
    }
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
    HALVEX_CALDRA_FIELDS_6016(HALVEX_CALDRA_MEMBER_6016)

    // Bit byte 6017: bits 7, 6, 5 and the number in bits 0..4 (low5 & 31).
    PIBStatus SetBits6017(bool bit7, bool bit6, bool bit5, uint32_t low5);
    PIBStatus GetBits6017(bool& bit7, bool& bit6, bool& bit5, uint32_t& low5) const;
    // Slot 32 or more: 10 (setter), 8 (getter, its low byte).
    PIBStatus SetEntry6020(const sGroupEntry28& entry) { return PibGroup6016::SetEntry28(*this, kCaldraGroup6016, entry); }
    PIBStatus GetEntry6020(uint32_t slot, sGroupEntry28& entry) const
    {
        return PibGroup6016::GetEntry28(*this, kCaldraGroup6016, slot, entry);
    }
    // At the slot in word0's low byte; slot 41 or more gives 8.
    PIBStatus SetEntry6916(uint32_t word0, uint32_t word1) { return PibGroup6016::SetEntry8(*this, kCaldraGroup6016, word0, word1); }
    // Key above 40, or none among the first min(count 6019, 41) slots: 8.
    PIBStatus FindEntry6916(uint32_t key, sGroupEntry8& entry) const
    {
        return PibGroup6016::FindEntry8(*this, kCaldraGroup6016, key, entry);
    }
    // Record bytes 0, 1 and 3 to (from) 7312, 7313 and 7315 as stored.
    PIBStatus SetBytes7312(std::span<const uint8_t, 4> record);
    PIBStatus GetBytes7312(std::span<uint8_t, 4> record) const;
    // Bytes 7312 and 7313 hold a / 4 and b / 4; read back 4 x each.
    PIBStatus SetQuarters7312(uint32_t a, uint32_t b);
    PIBStatus GetQuarters7312(uint32_t& a, uint32_t& b) const;
    PIBStatus SetBytes7316(uint8_t a, uint8_t b, bool flag);
    PIBStatus GetBytes7316(uint32_t& a, uint32_t& b, bool& flag) const;
    PIBStatus SetValues7320(uint32_t a, uint32_t b);
    PIBStatus GetValues7320(uint32_t& a, uint32_t& b) const;
    PIBStatus SetGroup7329(uint16_t w7329, uint16_t w7331, uint16_t w7333, uint32_t v7337, uint32_t v7341,
                           uint16_t w7345, uint16_t w7347);
    PIBStatus GetGroup7329(uint16_t& w7329, uint16_t& w7331, uint16_t& w7333, uint32_t& v7337, uint32_t& v7341,
                           uint16_t& w7345, uint16_t& w7347) const;
    PIBStatus SetPair7349(uint16_t a, uint16_t b);
    PIBStatus GetPair7349(uint16_t& a, uint16_t& b) const;
    PIBStatus SetGroup7357(uint16_t w7357, uint16_t w7359, uint16_t w7363);
    PIBStatus GetGroup7357(uint16_t& w7357, uint16_t& w7359, uint16_t& w7363) const;
    PIBStatus SetPair7365(uint16_t a, uint16_t b);
    PIBStatus GetPair7365(uint16_t& a, uint16_t& b) const;
    // Stored as a u16, read back as its low byte.
    PIBStatus SetWord7371(uint16_t v) { return SetField(R6016(CaldraField6016::Word7371), v); }
    PIBStatus GetByte7371(uint32_t& v) const { return GetField(PibRaw(R6016(CaldraField6016::Word7371), 1), v); }
    PIBStatus SetPair7381(uint16_t a, uint16_t b);
    PIBStatus GetPair7381(uint16_t& a, uint16_t& b) const;
    PIBStatus SetWord7387(uint16_t v) { return SetField(R6016(CaldraField6016::Word7387), v); }
    PIBStatus GetByte7387(uint32_t& v) const { return GetField(PibRaw(R6016(CaldraField6016::Word7387), 1), v); }
    // Any of the five (low bytes) 4 or more: 8, none written.
    PIBStatus SetBytes7397(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
    PIBStatus GetBytes7397(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e) const;
    PIBStatus SetWords7410(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
    PIBStatus GetWords7410(uint16_t& a, uint16_t& b, uint16_t& c, uint16_t& d) const;
    [[nodiscard]] static bool CheckSection6016(std::span<const uint8_t> block)
    {
        return PibGroup6016::Check(block, kCaldraGroup6016);
    }

    // Group 7552, flags 8064, list 8116, events --------------------------------
    HALVEX_CALDRA_FIELDS_7552(HALVEX_CALDRA_MEMBER_7552)

    // 0, 512, 2048, 8192 or 32768; else 8.
    PIBStatus SetMode7552(uint16_t mode);
    PIBStatus GetMode7552(uint16_t& mode) const { return GetNarrow(R7552(CaldraField7552::Mode7552), mode); }
    // Status 0 when the mode is 0 (equals `mode`), else 1.
    PIBStatus IsMode7552Off() const { return IsMode7552(0); }
    PIBStatus IsMode7552(uint16_t mode) const;
    // Lists of three 40-byte entries: full and a bad index give 8; a clear
    // keeps the entries; an address is a span over the entry (empty with 8).
    using ListEntry = std::span<const uint8_t, kGroup7552EntrySize>;
    using List7602 = PibCountedTable<kCaldraList7602>;
    using List7724 = PibCountedTable<kCaldraList7724>;
    PIBStatus AddToList7602(ListEntry entry) { return List7602::Add(*this, entry); }
    PIBStatus ClearList7602() { return List7602::Clear(*this); }
    PIBStatus GetList7602Count(uint32_t& count) const { return List7602::Count(*this, count); }
    PIBStatus GetList7602Entry(std::span<uint8_t, kGroup7552EntrySize> entry, uint32_t index) const
    {
        return List7602::Get(*this, index, entry);
    }
    PIBStatus GetList7602EntryAddress(std::span<uint8_t>& entry, uint32_t index) const
    {
        return List7602::EntryAddress(*this, index, entry);
    }
    PIBStatus AddToList7724(ListEntry entry) { return List7724::Add(*this, entry); }
    PIBStatus ClearList7724() { return List7724::Clear(*this); }
    PIBStatus GetList7724Count(uint32_t& count) const { return List7724::Count(*this, count); }
    PIBStatus GetList7724Entry(std::span<uint8_t, kGroup7552EntrySize> entry, uint32_t index) const
    {
        return List7724::Get(*this, index, entry);
    }
    PIBStatus GetList7724EntryAddress(std::span<uint8_t>& entry, uint32_t index) const
    {
        return List7724::EntryAddress(*this, index, entry);
    }
    // Bytes 8064..8066 as given (the single flags store 1 or 0).
    PIBStatus SetFlags8064(std::span<const uint8_t, 3> flags);
    PIBStatus GetFlags8064(std::span<uint8_t, 3> flags) const;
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
    static constexpr const PibField& R7552(CaldraField7552 f) { return kCaldraFields7552[static_cast<size_t>(f)]; }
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
// The entry tables: into the block, the count and min(count, 32) (41)
// entries as one operation, `applied` = that number; out of the given
// entries into records, the number copied returned.
PIBStatus ApplyEntries6020(CPIBAccessor_Caldra& a, uint32_t count, std::span<const PibGroup6016::Raw28> entries,
                           uint32_t& applied);
uint32_t ApplyEntries6020(CPIBAccessor_Caldra& a, uint32_t count, std::span<const PibGroup6016::Raw28> entries,
                          std::span<sGroupEntry28> out);
PIBStatus ApplyEntries6916(CPIBAccessor_Caldra& a, uint32_t count, std::span<const PibGroup6016::Raw8> entries,
                           uint32_t& applied);
uint32_t ApplyEntries6916(CPIBAccessor_Caldra& a, uint32_t count, std::span<const PibGroup6016::Raw8> entries,
                          std::span<sGroupEntry8> out);

} // namespace halvex
