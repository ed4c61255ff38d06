#pragma once
// The Ettrin parameter block (21384 bytes inside an NVM image): constants,
// validator, the general fields 284..1025, section 1792 (shared with
// Caldra), section 7440 with the NNI byte, and the sections to the block's
// end, most of them Caldra's components at Ettrin's offsets.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "devicelogic/imagecore/ettrin/EttrinFields9880.h"
#include "devicelogic/imagecore/nvmfamily/CPIBNvmSection1792.h"
#include "devicelogic/imagecore/sections/PibAddressOrName.h"
#include "devicelogic/imagecore/sections/PibSegmentArea.h"

namespace halvex {

// Plain single fields: the shared rows, then Ettrin's own; the couplings
// and lists are hand-written.
#define HALVEX_ETTRIN_FIELDS(X)                     \
    HALVEX_NVM_GENERAL_FIELDS(X)                    \
    X(Bytes308, PibBytes(308, 2))                   \
    X(Bit311_0, PibBit(311, 1, 0))                  \
    X(Bit311_1, PibBit(311, 1, 1))                  \
    X(Flag320, PibFlagNonZero(320))                 \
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

// The Ettrin block's place of the shared section components.
inline constexpr PibSegmentArea kEttrinSegments{10664, 10670, 8192};
inline constexpr PibAddressOrNameLayout kEttrinAddresses{18971, 19042, 19058, PibSourceRule::WhenEnabling, true};
inline constexpr uint32_t kEttrinBlock19928 = 19928;
inline constexpr uint32_t kEttrinBlock19928Size = 451;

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
    PIBStatus GetFlag320(bool& on) const;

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
    // The gate, then the block at 19928 and its length word.
    PIBStatus Block19928(std::span<uint8_t>& block, std::span<uint8_t>& length) const;
    static constexpr const PibField& R9880(EttrinField9880 f) { return kEttrinFields9880[static_cast<size_t>(f)]; }
};

} // namespace halvex
