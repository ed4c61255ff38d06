#pragma once
// The Ettrin parameter block (21384 bytes inside an NVM image): constants,
// validator, the general fields 284..1025, section 1792 (shared with
// Caldra), section 7440 with the NNI byte, and the sections to the block's
// end, most of them Caldra's components at Ettrin's offsets.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "devicelogic/imagecore/ettrin/EttrinFields3720.h"
#include "devicelogic/imagecore/ettrin/EttrinFields7700.h"
#include "devicelogic/imagecore/ettrin/EttrinFields9880.h"
#include "devicelogic/imagecore/nvmfamily/CPIBNvmSection1792.h"
#include "devicelogic/imagecore/sections/PibAddressOrName.h"
#include "devicelogic/imagecore/sections/PibByteTable.h"
#include "devicelogic/imagecore/sections/PibGroup6016.h"
#include "devicelogic/imagecore/sections/PibGroup6016Fields.h"
#include "devicelogic/imagecore/sections/PibGroup7552.h"
#include "devicelogic/imagecore/sections/PibGroup7552Fields.h"
#include "devicelogic/imagecore/sections/PibRangeList.h"
#include "devicelogic/imagecore/sections/PibSegmentArea.h"

namespace halvex {

// Plain single fields: the shared rows, then Ettrin's own; the couplings
// and lists are hand-written.
#define HALVEX_ETTRIN_FIELDS(X)                     \
    HALVEX_NVM_GENERAL_FIELDS(X)                    \
    X(Bytes308, PibBytes(308, 2))                   \
    X(Bit311_0, PibBit(311, 1, 0))                  \
    X(Bit311_1, PibBit(311, 1, 1))                  \
    X(Flag320, PibClearedOnRefusal(PibFlagNonZero(320))) \
    X(Bit984_5, PibBit(984, 4, 5))                  \
    X(Byte988, PibNumber(988, 1, 0, 3))             \
    X(Bit989_0, PibBit(989, 1, 0))                  \
    X(Presence7441, PibFlag(7441))                  \
    X(Value7442, PibWithPresence(PibNumber(7442, 2, 100, 1000), 7441)) \
    X(Byte7444, PibNumber(7444, 1, 0, 255))         \
    X(Flag7445, PibFlag(7445))                      \
    X(Flag7446, PibFlag(7446))                      \
    X(Flag7447, PibFlag(7447))                      \
    X(Flag7448, PibFlag(7448))                      \
    X(Flag7449, PibFlag(7449))                      \
    X(NNIEnable, PibBit(7450, 1, 0))                \
    X(SIRThreshold, PibBits(7450, 1, 2, 6, 0, 63))  \
    X(Block7451, PibBytes(7451, 16))                \
    X(Value7467, PibStep(PibNumber(7467, 4, 0, 16777216), 65536)) \
    X(Value7471, PibStep(PibNumber(7471, 4, 0, 16777216), 65536)) \
    X(Byte7475, PibNumber(7475, 1, 0, 15))          \
    X(Presence7476, PibFlag(7476))                  \
    X(Pair7477, PibNumber(7477, 2, 4, 1440))        \
    X(Pair7479, PibNumber(7479, 2, 4, 1440))        \
    X(Byte7481, PibNumber(7481, 1, 0, 65))

enum class EttrinField : size_t { HALVEX_ETTRIN_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kEttrinFields{HALVEX_ETTRIN_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kEttrinFields, 21384) == kEttrinFields.size());
static_assert(PibFieldsDisjoint(kEttrinFields));

// The Ettrin block's place of the shared section components: the range
// list 1389 bytes before Caldra's, the groups 1684 bytes after.
inline constexpr PibRangeList kEttrinRangeList{3848};
inline constexpr uint32_t kEttrinSlots = 4440;
inline constexpr uint32_t kEttrinSlotSize = 1468;
inline constexpr uint32_t kEttrinSlotCount = 2;
inline constexpr uint32_t kEttrinSlotTable = 80; // the byte table's place in a slot
inline constexpr PibGroup6016Layout kEttrinGroup7700{7700, 48, 37, 38, 38, true, false, 1};
inline constexpr PibGroup7552Layout kEttrinGroup9236{9236, {40, 12, 36, 12, PibItemKind128::ByteLimited}};
inline constexpr PibTable kEttrinList9286 = Group7552ListA(9236);
inline constexpr PibTable kEttrinList9408 = Group7552ListB(9236);
inline constexpr PibSegmentArea kEttrinSegments{10664, 10670, 8192};
inline constexpr PibAddressOrNameLayout kEttrinAddresses{18971, 19042, 19058, PibSourceRule::WhenEnabling, true};
inline constexpr uint32_t kEttrinBlock19928 = 19928;
inline constexpr uint32_t kEttrinBlock19928Size = 451;

static_assert(PibFirstBadField(kEttrinGroup7700Rows, 21384) == kEttrinGroup7700Rows.size());
static_assert(PibFirstBadField(kEttrinGroup9236Rows, 21384) == kEttrinGroup9236Rows.size());

#define HALVEX_ETTRIN_MEMBER_3720(Name, row, Form) HALVEX_PIB_MEMBERS(Name, HALVEX_ETTRIN_ROW_3720(Name), Form)
#define HALVEX_ETTRIN_MEMBER_7700(Name, row, Form) HALVEX_PIB_MEMBERS(Name, HALVEX_ETTRIN_ROW_7700(Name), Form)
#define HALVEX_ETTRIN_MEMBER_9880(Name, row, Form) HALVEX_PIB_MEMBERS(Name, HALVEX_ETTRIN_ROW_9880(Name), Form)

class CPIBAccessor_Ettrin : public CPIBNvmSection1792 {
public:
    static constexpr uint32_t kMode310 = 310;
    static constexpr uint32_t kBit311 = 311;
    // Bytes only SetMode310 writes.
    static constexpr uint32_t kByte4276 = 4276;
    static constexpr uint32_t kByte4278 = 4278;
    static constexpr uint32_t kByte4290 = 4290;
    static constexpr uint32_t kByte9647 = 9647;
    static constexpr uint32_t kNNIByte = 7450;

    CPIBAccessor_Ettrin();

    // The header variant only this family has.
    using CPIBAccessorBase::SetByte247;
    using CPIBAccessorBase::GetByte247;

    static constexpr const PibField& F(EttrinField f) { return kEttrinFields[static_cast<size_t>(f)]; }

    PIBStatus SetBytes308(std::span<const uint8_t, 2> b) { return SetField(F(EttrinField::Bytes308), b); }
    PIBStatus GetBytes308(std::span<uint8_t, 2> b) const { return GetField(F(EttrinField::Bytes308), b); }

    // Device mode: byte 310, with the couplings to 244, 4276, 4278, 4290, 9647.
    PIBStatus SetMode310(uint32_t type);
    PIBStatus SetModeFlag310(bool on) { return SetModeFlagAt(kMode310, on); }
    PIBStatus IsMode310Set(bool& on) const { return IsModeSetAt(kMode310, on); }
    PIBStatus GetMode310(uint32_t& type) const { return GetModeAt(kMode310, type); }
    PIBStatus SetBit311_0(bool on) { return SetField(F(EttrinField::Bit311_0), on); }
    PIBStatus GetBit311_0(bool& on) const { return GetField(F(EttrinField::Bit311_0), on); }
    PIBStatus SetBit311_1(bool on) { return SetField(F(EttrinField::Bit311_1), on); }
    PIBStatus GetBit311_1(bool& on) const { return GetField(F(EttrinField::Bit311_1), on); }
    PIBStatus SetFlag320(bool on) { return SetField(F(EttrinField::Flag320), on); }
    // out = byte 320 is not 0; a refused call sets out to false as well.
    PIBStatus GetFlag320(bool& on) const { return GetField(F(EttrinField::Flag320), on); }

    // Byte 5 of the 12-byte entries at 806 (index 0..7; other indexes give 8).
    // Stores the first byte of the given text.
    PIBStatus SetEntry806Byte5(uint32_t i, const char* text)
    {
        return text != nullptr ? SetEntry806(i, Entry806Field::Byte5, static_cast<uint8_t>(text[0]))
                               : PIBStatus::PIB_OUT_OF_RANGE;
    }

    // Single settings of Ettrin's own.
    PIBStatus SetBit984_5(bool on) { return SetField(F(EttrinField::Bit984_5), on); }
    PIBStatus GetBit984_5(bool& on) const { return GetField(F(EttrinField::Bit984_5), on); }
    PIBStatus SetByte988(uint32_t v) { return SetField(F(EttrinField::Byte988), v); }
    PIBStatus GetByte988(uint32_t& v) const { return GetField(F(EttrinField::Byte988), v); }
    PIBStatus SetBit989_0(bool on) { return SetField(F(EttrinField::Bit989_0), on); }
    PIBStatus GetBit989_0(bool& on) const { return GetField(F(EttrinField::Bit989_0), on); }

    // Section 7440 ----------------------------------------------------------
    // The NNI byte at 7450: bit 0 isolation on, bit 1 kept, bits 2..7 the SIR
    // threshold. Only the argument's low bit (low 6 bits) counts.
    PIBStatus SetNNIEnable(uint32_t enable) { return SetField(F(EttrinField::NNIEnable), enable & 0x01); }
    PIBStatus GetNNIEnable(uint8_t& enable) const { return GetNarrow(F(EttrinField::NNIEnable), enable); }
    PIBStatus SetSIRThreshold(uint32_t threshold) { return SetField(F(EttrinField::SIRThreshold), threshold & 0x3F); }
    PIBStatus GetSIRThreshold(uint8_t& threshold) const { return GetNarrow(F(EttrinField::SIRThreshold), threshold); }

    // 100..1000; also sets the presence byte 7441; the getter gives 1 while
    // that byte is not 1 (output untouched).
    HALVEX_PIB_NUMBER_MEMBERS(Value7442, F(EttrinField::Value7442))
    PIBStatus SetByte7444(uint32_t v) { return SetField(F(EttrinField::Byte7444), v & 0xFF); }
    PIBStatus GetByte7444(uint8_t& v) const { return GetNarrow(F(EttrinField::Byte7444), v); }
#define HALVEX_ETTRIN_FLAG744X(n)                                                                  \
    PIBStatus SetFlag##n(bool on) { return SetField(F(EttrinField::Flag##n), on); }                \
    PIBStatus IsFlag##n##Set() const { return IsFieldSet(F(EttrinField::Flag##n)); }
    HALVEX_ETTRIN_FLAG744X(7445)
    HALVEX_ETTRIN_FLAG744X(7446)
    HALVEX_ETTRIN_FLAG744X(7447)
    HALVEX_ETTRIN_FLAG744X(7448)
    HALVEX_ETTRIN_FLAG744X(7449)
#undef HALVEX_ETTRIN_FLAG744X
    PIBStatus SetBlock7451(std::span<const uint8_t, 16> b) { return SetField(F(EttrinField::Block7451), b); }
    PIBStatus GetBlock7451(std::span<uint8_t, 16> b) const { return GetField(F(EttrinField::Block7451), b); }
    // 0, or a multiple of 65536 from 65536 to 16777216.
    HALVEX_PIB_NUMBER_MEMBERS(Value7467, F(EttrinField::Value7467))
    HALVEX_PIB_NUMBER_MEMBERS(Value7471, F(EttrinField::Value7471))
    PIBStatus SetByte7475(uint32_t v) { return SetField(F(EttrinField::Byte7475), v); }
    PIBStatus GetByte7475(uint32_t& v) const { return GetField(F(EttrinField::Byte7475), v); }
    // present: both 4..1440, presence byte 7476 = 1; absent: 7476 = 0 only.
    PIBStatus SetPair7477(bool present, uint16_t first, uint16_t second)
    {
        return SetOptionalPair(F(EttrinField::Presence7476), F(EttrinField::Pair7477), F(EttrinField::Pair7479), present,
                               first, second);
    }
    // Both values copied out in every passing case; 1 when 7476 is not 1.
    PIBStatus GetPair7477(uint16_t& first, uint16_t& second) const
    {
        return GetOptionalPair(F(EttrinField::Presence7476), F(EttrinField::Pair7477), F(EttrinField::Pair7479), first,
                               second);
    }
    PIBStatus SetByte7481(uint32_t v) { return SetField(F(EttrinField::Byte7481), v & 0xFF); }
    PIBStatus GetByte7481(uint8_t& v) const { return GetNarrow(F(EttrinField::Byte7481), v); }

    // Shares 3720, bit 3725 --------------------------------------------------
    HALVEX_ETTRIN_FIELDS_3720(HALVEX_ETTRIN_MEMBER_3720)
    // Index 0..3 (else 8), each 0..100; their sum is the section check's.
    PIBStatus SetShare3720(uint32_t index, uint32_t v) { return SetElement(R3720(EttrinField3720::Share3720), index, v); }
    PIBStatus GetShare3720(uint32_t index, uint32_t& v) const
    {
        return GetElement(R3720(EttrinField3720::Share3720), index, v);
    }

    // Section 3848: the range list (flag 3848, key 3849, count 3857) --------------
    HALVEX_RANGE_LIST_MEMBERS(kEttrinRangeList)
    // Section 4248: byte 4289 stored as given (its low byte), read as set when not 0.
    PIBStatus SetByte4289(uint32_t v) { return SetField(R3720(EttrinField3720::Byte4289), v & 0xFFu); }
    PIBStatus GetFlag4289(bool& on) const { return GetField(R3720(EttrinField3720::Byte4289), on); }

    // The two slots at 4440 (slot s 0 or 1; another s gives 8) ------------------
    PIBStatus SetSlotValue0(uint32_t v, uint32_t s) { return SetElement(R3720(EttrinField3720::SlotValue0), s, v); }
    PIBStatus GetSlotValue0(uint32_t& v, uint32_t s) const { return GetElement(R3720(EttrinField3720::SlotValue0), s, v); }
    // Written to both slots; read from slot 0.
    PIBStatus SetSlotValue44(uint32_t v) { return SetBothSlots(R3720(EttrinField3720::SlotValue44), v); }
    PIBStatus GetSlotValue44(uint32_t& v) const { return GetElement(R3720(EttrinField3720::SlotValue44), 0, v); }
    PIBStatus SetSlotValue48(uint32_t v) { return SetBothSlots(R3720(EttrinField3720::SlotValue48), v); }
    PIBStatus GetSlotValue48(uint32_t& v) const { return GetElement(R3720(EttrinField3720::SlotValue48), 0, v); }
    // 0 or 1.
    PIBStatus SetSlotSwitch60(uint32_t v, uint32_t s) { return SetElement(R3720(EttrinField3720::SlotSwitch60), s, v); }
    PIBStatus GetSlotSwitch60(uint32_t& v, uint32_t s) const
    {
        return GetElement(R3720(EttrinField3720::SlotSwitch60), s, v);
    }
    // The slot's table of 1345 bytes: exactly 1345 values (entry i = the low
    // byte of values[i]), every failure (the gate's included) 8.
    PIBStatus SetSlotTable(std::span<const int32_t> values, uint32_t s)
    {
        return s < kEttrinSlotCount ? PibByteTable::Set(*this, SlotTable(s), values) : PIBStatus::PIB_OUT_OF_RANGE;
    }
    PIBStatus GetSlotTable(std::span<int32_t> values, uint32_t s) const
    {
        return s < kEttrinSlotCount ? PibByteTable::Get(*this, SlotTable(s), values) : PIBStatus::PIB_OUT_OF_RANGE;
    }
    // The table's 1348-byte area in the attached block.
    PIBStatus GetSlotTableArea(std::span<uint8_t>& area, uint32_t s) const
    {
        return s < kEttrinSlotCount ? PibByteTable::Area(*this, SlotTable(s), area) : PIBStatus::PIB_OUT_OF_RANGE;
    }
    // Area operation (no gate; 5 without a block, 7 when the block does not
    // hold them): the 2952 bytes from 4440 zeroed, then every entry of both
    // tables 128.
    PIBStatus ResetSlots4440();

    // Section 7700: the group shared with Caldra's 6016 -------------------------
    HALVEX_GROUP6016_FIELDS(HALVEX_GROUP6016_ETTRIN_MEMBER)
    // Bits 0 and 1 of 8998: set for a true flag, cleared for false.
    HALVEX_PIB_FORM_BOOL(Bit8998_0, HALVEX_GROUP6016_ROW(kEttrinGroup7700Rows, R1298_0))
    HALVEX_PIB_FORM_BOOL(Bit8998_1, HALVEX_GROUP6016_ROW(kEttrinGroup7700Rows, R1298_1))
    // Bit byte 7701 (bits 7, 6, 5, the number in bits 0..4: low5 & 31); the
    // bytes 8996, 8997, 8999 as stored (record bytes 0, 1, 3) and as values
    // / 4 (read back 4 x); bytes 9000, 9001 and flag 9002 (read as set only
    // when 1); the values and word groups of 9004..9100.
    HALVEX_GROUP6016_MEMBERS(kEttrinGroup7700Rows, Bits7701, Bytes8996, Quarters8996, Bytes9000, Values9004,
                             Group9013, Pair9033, Group9041, Pair9049, Pair9065, Words9094)
    // Slot 32 or more: 10 (setter), 8 (getter, its low byte); the 8-byte
    // entry at the slot in word0's low byte (48 or more: 8; a slot up to 255
    // would write into section 9236 and the data area at 10670); a key above
    // 37, or none among the first min(count 7703, 38) slots: 8.
    HALVEX_GROUP6016_ENTRY_MEMBERS(kEttrinGroup7700, 7704, 8600)
    // The value's low byte stored as a u16 (high byte 0), read back as its low byte.
    PIBStatus SetWord9055(uint32_t v) { return SetField(HALVEX_GROUP6016_ROW(kEttrinGroup7700Rows, R1355), v & 0xFFu); }
    PIBStatus GetByte9055(uint32_t& v) const { return GetField(PibRaw(HALVEX_GROUP6016_ROW(kEttrinGroup7700Rows, R1355), 1), v); }
    PIBStatus SetWord9071(uint32_t v) { return SetField(HALVEX_GROUP6016_ROW(kEttrinGroup7700Rows, R1371), v & 0xFFu); }
    PIBStatus GetByte9071(uint32_t& v) const { return GetField(PibRaw(HALVEX_GROUP6016_ROW(kEttrinGroup7700Rows, R1371), 1), v); }
    // Six levels 0..3 (the low bytes; a 4 or more gives 8, none written) to
    // 9081, 9082, 9083, 9086, 9084, 9085 in that order; read back the same.
    PIBStatus SetBytes9081(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f);
    PIBStatus GetBytes9081(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t& f) const;
    // One level byte, stored with no range test.
    PIBStatus SetByte9081(uint32_t v) { return SetField(PibRaw(R7700(EttrinField7700::Level9081)), v & 0xFFu); }
    PIBStatus SetByte9082(uint32_t v) { return SetField(PibRaw(R7700(EttrinField7700::Level9082)), v & 0xFFu); }

    // Section 9236: the group shared with Caldra's 7552; flags 9748; block 9796 --
    HALVEX_GROUP7552_FIELDS(HALVEX_GROUP7552_ETTRIN_MEMBER)
    HALVEX_ETTRIN_FIELDS_7700(HALVEX_ETTRIN_MEMBER_7700)
    // Mode 0, 512, 2048, 8192 or 32768 (else 8); IsMode9236: 0 when equal, else 1.
    HALVEX_GROUP7552_MODE_MEMBERS(kEttrinGroup9236Rows, 9236)
    HALVEX_GROUP7552_LIST_MEMBERS(kEttrinList9286, 9286)
    HALVEX_GROUP7552_LIST_MEMBERS(kEttrinList9408, 9408)
    // Bytes 9748..9750 as given (the single flags store 1 or 0).
    HALVEX_GROUP7552_FLAGS_MEMBERS(kEttrinGroup9236Rows, 9748)

    // Section 9880 ------------------------------------------------------------
    HALVEX_ETTRIN_FIELDS_9880(HALVEX_ETTRIN_MEMBER_9880)

    // The flag bytes' places in the attached block.
    PIBStatus GetArea9880(std::span<uint8_t>& place) const { return GatedBytes(9880, 1, place); }
    PIBStatus GetArea18896(std::span<uint8_t>& place) const { return GatedBytes(18896, 1, place); }
    PIBStatus GetArea19057(std::span<uint8_t>& place) const { return GatedBytes(19057, 1, place); }
    // Gated by the first version minimum; a text above 64 characters gives
    // 6 (the status the version-gated setter has always given it).
    PIBStatus SetText19329Compat(std::string_view text);
    // The segments of the 8192-byte area at 10670 (lengths at 10664): see
    // PibSegmentArea; `data` missing (fewer than length bytes): 8.
    PIBStatus SetSegment10670(uint32_t segment, uint32_t length, std::span<const uint8_t> data)
    {
        return kEttrinSegments.Set(*this, segment, length, data);
    }
    PIBStatus GetSegment10670(uint32_t segment, uint32_t& length, std::span<uint8_t>* place = nullptr) const
    {
        return kEttrinSegments.Get(*this, segment, length, place);
    }
    // Four bytes each, copied as given; the getters hand out their places.
    PIBStatus SetBytes18963(std::span<const uint8_t, 4> b) { return SetField(R9880(EttrinField9880::Bytes18963), b); }
    PIBStatus SetBytes18967(std::span<const uint8_t, 4> b) { return SetField(R9880(EttrinField9880::Bytes18967), b); }
    PIBStatus GetBytes18963Address(std::span<uint8_t>& place) const { return GatedBytes(18963, 4, place); }
    PIBStatus GetBytes18967Address(std::span<uint8_t>& place) const { return GatedBytes(18967, 4, place); }
    // The address-or-name fields (PibAddressOrName): a missing source is
    // refused only when enabling 18971 and 19042 entries, always for 19058;
    // SetAddress19058 tests everything before it writes.
    PIBStatus SetAddress18971(bool enable, uint32_t form, std::span<const uint8_t> source)
    {
        return PibAddressOrName::SetNamed(*this, kEttrinAddresses, enable, form, source);
    }
    PIBStatus GetAddress18971(bool& enable, bool& isName, std::span<uint8_t>* field = nullptr) const
    {
        return PibAddressOrName::GetNamed(*this, kEttrinAddresses, enable, isName, field);
    }
    PIBStatus SetAddress19042(uint32_t index, bool enable, std::span<const uint8_t> source)
    {
        return PibAddressOrName::SetFlagged(*this, kEttrinAddresses, index, enable, source);
    }
    PIBStatus GetAddress19042(uint32_t index, bool& enable, std::span<uint8_t>* address = nullptr) const
    {
        return PibAddressOrName::GetFlagged(*this, kEttrinAddresses, index, enable, address);
    }
    PIBStatus SetAddress19058(uint32_t index, bool enable, uint32_t value, uint32_t form,
                              std::span<const uint8_t> source)
    {
        return PibAddressOrName::SetEntry(*this, kEttrinAddresses, index, enable, value, form, source);
    }
    PIBStatus GetAddress19058(uint32_t index, bool& enable, uint32_t& value, bool& isName,
                              std::span<uint8_t>* field = nullptr) const
    {
        return PibAddressOrName::GetEntry(*this, kEttrinAddresses, index, enable, value, isName, field);
    }
    // Up to 451 bytes with their length at 20379: above 451 gives 8; length
    // 0 zeroes the length and the 451 bytes; else `data` (at least length
    // bytes, else 8) is copied and the length stored, the bytes behind kept.
    // Without data (an empty span) nothing is written, status 0.
    PIBStatus SetBlock19928(uint32_t length, std::span<const uint8_t> data);
    // length = the stored length; with a place wanted and a length above 0:
    // 12 above 451, else the block's first `length` bytes.
    PIBStatus GetBlock19928(uint32_t& length, std::span<uint8_t>* place = nullptr) const;

private:
    static constexpr const PibField& R3720(EttrinField3720 f) { return kEttrinFields3720[static_cast<size_t>(f)]; }
    static constexpr const PibField& R7700(EttrinField7700 f) { return kEttrinFields7700[static_cast<size_t>(f)]; }
    static constexpr uint32_t SlotTable(uint32_t s) { return kEttrinSlots + kEttrinSlotSize * s + kEttrinSlotTable; }
    // Element 0 and 1 of a slot row as one operation.
    PIBStatus SetBothSlots(const PibField& row, uint32_t v);
    // The gate, then the block at 19928 and its length word.
    PIBStatus Block19928(std::span<uint8_t>& block, std::span<uint8_t>& length) const;
    static constexpr const PibField& R9880(EttrinField9880 f) { return kEttrinFields9880[static_cast<size_t>(f)]; }
};

// Group copies of section 7700: a record laid out like the block from the
// named offset goes in through the group's setters as one operation: every
// value is tested first, the first refusal is returned and nothing is written.
PIBStatus ApplyBits7701(CPIBAccessor_Ettrin& a, uint8_t bits);
PIBStatus ApplyGroup8996(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 16> record);
PIBStatus ApplyGroup9012(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 21> record);
PIBStatus ApplyGroup9033(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 6> record);
PIBStatus ApplyGroup9041(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 8> record);
// The u16 at 9055 (9071) takes the record's byte 6 alone, as SetWord9055 does.
PIBStatus ApplyGroup9049(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 14> record);
PIBStatus ApplyGroup9065(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 16> record);
PIBStatus ApplyGroup9094(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 9> record);
// Record byte k to 9081 + k (the block's order), each 0..3.
PIBStatus ApplyBytes9081(CPIBAccessor_Ettrin& a, std::span<const uint8_t, 6> levels);
// The entry tables' copies (slot 32 or more, or an 8-byte entry past the
// table: 8).
HALVEX_GROUP6016_ENTRY_COPIES(CPIBAccessor_Ettrin, kEttrinGroup7700, 7704, 8600)

} // namespace halvex
