#pragma once
// The Ettrin parameter block (21384 bytes inside an NVM image): constants,
// validator, the general fields 284..1025 and section 7440 with the NNI byte.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/nvmfamily/CPIBNvmGeneralFields.h"

namespace halvex {

// Plain single fields; the couplings and lists are hand-written.
#define HALVEX_ETTRIN_FIELDS(X)                     \
    X(Value284, PibNumber(284, 4, 0, 0xFFFFFFFF))   \
    X(Value288, PibNumber(288, 4, 0, 0xFFFFFFFF))   \
    X(Bytes308, PibBytes(308, 2))                   \
    X(Bit311_0, PibBit(311, 1, 0))                  \
    X(Bit311_1, PibBit(311, 1, 1))                  \
    X(Flag320, PibFlagNonZero(320))                 \
    X(EntryCount640, PibNumber(640, 1, 0, 32))      \
    X(Value802, PibNumber(802, 4, 0, 0xFFFFFFFF))   \
    X(Byte904, PibNumber(904, 1, 0, 255))           \
    X(Byte936, PibNumber(936, 1, 0, 255))           \
    X(Value937, PibNumber(937, 4, 0, 0xFFFFFFFF))   \
    X(Byte941, PibNumber(941, 1, 0, 255))           \
    X(Byte942, PibNumber(942, 1, 0, 255))           \
    X(Byte943, PibNumber(943, 1, 0, 255))           \
    X(Byte944, PibNumber(944, 1, 0, 255))           \
    X(Byte945, PibNumber(945, 1, 0, 255))           \
    X(Flag968, PibFlag(968))                        \
    X(Flag969, PibFlag(969))                        \
    X(Byte970, PibNumber(970, 1, 0, 255))           \
    X(Byte971, PibNumber(971, 1, 0, 255))           \
    X(Byte972, PibNumber(972, 1, 0, 255))           \
    X(Bit984_5, PibBit(984, 4, 5))                  \
    X(Byte988, PibNumber(988, 1, 0, 3))             \
    X(Bit989_0, PibBit(989, 1, 0))                  \
    X(Flag1024, PibFlag(1024))                      \
    X(Bit1025_0, PibBit(1025, 1, 0))                \
    X(Bit1025_1, PibBit(1025, 1, 1))                \
    X(Bit1025_2, PibBit(1025, 1, 2))                \
    X(Bit1025_3, PibBit(1025, 1, 3))                \
    X(Bit1025_4, PibBit(1025, 1, 4))                \
    X(Bit1025_5, PibBit(1025, 1, 5))                \
    X(Bit1025_6, PibBit(1025, 1, 6))                \
    X(Bit1025_7, PibBit(1025, 1, 7))                \
    X(Presence7441, PibFlag(7441))                  \
    X(Value7442, PibNumber(7442, 2, 100, 1000))     \
    X(Byte7444, PibNumber(7444, 1, 0, 255))         \
    X(Flag7445, PibFlag(7445))                      \
    X(Flag7446, PibFlag(7446))                      \
    X(Flag7447, PibFlag(7447))                      \
    X(Flag7448, PibFlag(7448))                      \
    X(Flag7449, PibFlag(7449))                      \
    X(NNIEnable, PibBit(7450, 1, 0))                \
    X(SIRThreshold, PibBits(7450, 1, 2, 6, 0, 63))  \
    X(Block7451, PibBytes(7451, 16))                \
    X(Value7467, PibNumber(7467, 4, 0, 16777216))   \
    X(Value7471, PibNumber(7471, 4, 0, 16777216))   \
    X(Byte7475, PibNumber(7475, 1, 0, 15))          \
    X(Presence7476, PibFlag(7476))                  \
    X(Pair7477, PibNumber(7477, 2, 4, 1440))        \
    X(Pair7479, PibNumber(7479, 2, 4, 1440))        \
    X(Byte7481, PibNumber(7481, 1, 0, 65))

enum class EttrinField : size_t { HALVEX_ETTRIN_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kEttrinFields{HALVEX_ETTRIN_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kEttrinFields, 21384) == kEttrinFields.size());
static_assert(PibFieldsDisjoint(kEttrinFields));

class CPIBAccessor_Ettrin : public CPIBNvmGeneralFields {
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

    // The family's whole-image validator: the header rule and the list at 640.
    [[nodiscard]] static bool ValidatePIBImage(std::span<const uint8_t> block);

    using CPIBAccessorBase::LoadFromNvm;
    using CPIBAccessorBase::ValidateNvmChain;
    using CPIBAccessorBase::CheckFirmwareCompatibility;
    // Header variants of this family.
    using CPIBAccessorBase::SetByte247;
    using CPIBAccessorBase::GetByte247;
    using CPIBAccessorBase::SetFlag255;
    using CPIBAccessorBase::IsFlag255Set;
    using CPIBAccessorBase::SetByte265;
    using CPIBAccessorBase::GetByte265;
    using CPIBAccessorBase::SetMode266;
    using CPIBAccessorBase::SetMode266Compat;
    using CPIBAccessorBase::GetMode266;
    using CPIBAccessorBase::GetMode266Compat;
    using CPIBAccessorBase::SetFlag267;
    using CPIBAccessorBase::SetFlag267Compat;
    using CPIBAccessorBase::IsFlag267Set;

    // General fields shared with Caldra.
    using CPIBNvmGeneralFields::GetText292;
    using CPIBNvmGeneralFields::SetEntries640;
    using CPIBNvmGeneralFields::SetEntry640;
    using CPIBNvmGeneralFields::GetEntries640;
    using CPIBNvmGeneralFields::GetEntry640;
    using CPIBNvmGeneralFields::SetPair902;
    using CPIBNvmGeneralFields::GetPair902;
    using CPIBNvmGeneralFields::SetByte801;
    using CPIBNvmGeneralFields::GetFlag801;
    using CPIBNvmGeneralFields::GetArea396;
    using CPIBNvmGeneralFields::GetArea460;

    static constexpr const PibField& F(EttrinField f) { return kEttrinFields[static_cast<size_t>(f)]; }

    PIBStatus GetValue284(uint32_t& v) const { return GetField(F(EttrinField::Value284), v); }
    PIBStatus GetValue288(uint32_t& v) const { return GetField(F(EttrinField::Value288), v); }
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

    PIBStatus SetEntryCount640(uint32_t v) { return SetField(F(EttrinField::EntryCount640), v); }
    PIBStatus GetEntryCount640(uint32_t& v) const { return GetField(F(EttrinField::EntryCount640), v); }
    PIBStatus SetValue802(uint32_t v) { return SetField(F(EttrinField::Value802), v); }
    PIBStatus GetValue802(uint32_t& v) const { return GetField(F(EttrinField::Value802), v); }

    // The eight 12-byte entries at 806 (index 0..7; other indexes give 8).
    PIBStatus SetEntry806Flag0(uint32_t i, uint8_t v) { return SetEntry806(i, Entry806Field::Flag0, v); }
    PIBStatus GetEntry806Flag0(uint32_t i, bool& v) const { return GetEntry806(i, Entry806Field::Flag0, v); }
    PIBStatus SetEntry806Byte1(uint32_t i, uint8_t v) { return SetEntry806(i, Entry806Field::Byte1, v); }
    PIBStatus GetEntry806Byte1(uint32_t i, bool& v) const { return GetEntry806(i, Entry806Field::Byte1, v); }
    PIBStatus SetEntry806Flag2(uint32_t i, bool v) { return SetEntry806(i, Entry806Field::Flag2, v); }
    PIBStatus GetEntry806Flag2(uint32_t i, bool& v) const { return GetEntry806(i, Entry806Field::Flag2, v); }
    PIBStatus SetEntry806Flag3(uint32_t i, bool v) { return SetEntry806(i, Entry806Field::Flag3, v); }
    PIBStatus GetEntry806Flag3(uint32_t i, bool& v) const { return GetEntry806(i, Entry806Field::Flag3, v); }
    PIBStatus SetEntry806Flag4(uint32_t i, bool v) { return SetEntry806(i, Entry806Field::Flag4, v); }
    PIBStatus GetEntry806Flag4(uint32_t i, bool& v) const { return GetEntry806(i, Entry806Field::Flag4, v); }
    // Stores the first byte of the given text.
    PIBStatus SetEntry806Byte5(uint32_t i, const char* text)
    {
        return text != nullptr ? SetEntry806(i, Entry806Field::Byte5, static_cast<uint8_t>(text[0]))
                               : PIBStatus::PIB_OUT_OF_RANGE;
    }
    PIBStatus GetEntry806Byte5(uint32_t i, uint32_t& v) const { return GetEntry806(i, Entry806Field::Byte5, v); }
    PIBStatus SetEntry806Byte6(uint32_t i, uint32_t v) { return SetEntry806(i, Entry806Field::Byte6, v); }
    PIBStatus GetEntry806Byte6(uint32_t i, uint32_t& v) const { return GetEntry806(i, Entry806Field::Byte6, v); }
    PIBStatus SetEntry806Byte7(uint32_t i, uint32_t v) { return SetEntry806(i, Entry806Field::Byte7, v); }
    PIBStatus GetEntry806Byte7(uint32_t i, uint32_t& v) const { return GetEntry806(i, Entry806Field::Byte7, v); }
    PIBStatus SetEntry806Byte8(uint32_t i, uint32_t v) { return SetEntry806(i, Entry806Field::Byte8, v); }
    PIBStatus GetEntry806Byte8(uint32_t i, uint32_t& v) const { return GetEntry806(i, Entry806Field::Byte8, v); }
    PIBStatus SetEntry806Nibble9(uint32_t i, uint32_t v) { return SetEntry806(i, Entry806Field::Nibble9, v); }
    PIBStatus GetEntry806Nibble9(uint32_t i, uint32_t& v) const { return GetEntry806(i, Entry806Field::Nibble9, v); }

    // Single settings; the byte setters store the argument's low byte.
    PIBStatus SetByte904(uint32_t v) { return SetField(F(EttrinField::Byte904), v & 0xFF); }
    PIBStatus SetByte936(uint32_t v) { return SetField(F(EttrinField::Byte936), v & 0xFF); }
    PIBStatus SetValue937(uint32_t v) { return SetField(F(EttrinField::Value937), v); }
    PIBStatus GetValue937(uint32_t& v) const { return GetField(F(EttrinField::Value937), v); }
    PIBStatus SetByte941(uint32_t v) { return SetField(F(EttrinField::Byte941), v & 0xFF); }
    PIBStatus GetByte941(uint32_t& v) const { return GetField(F(EttrinField::Byte941), v); }
    PIBStatus SetByte942(uint32_t v) { return SetField(F(EttrinField::Byte942), v & 0xFF); }
    PIBStatus GetByte942(uint32_t& v) const { return GetField(F(EttrinField::Byte942), v); }
    PIBStatus SetByte943(uint32_t v) { return SetField(F(EttrinField::Byte943), v & 0xFF); }
    PIBStatus GetByte943(uint32_t& v) const { return GetField(F(EttrinField::Byte943), v); }
    PIBStatus SetByte944(uint32_t v) { return SetField(F(EttrinField::Byte944), v & 0xFF); }
    PIBStatus GetByte944(uint32_t& v) const { return GetField(F(EttrinField::Byte944), v); }
    PIBStatus SetByte945(uint32_t v) { return SetField(F(EttrinField::Byte945), v & 0xFF); }
    PIBStatus GetByte945(uint32_t& v) const { return GetField(F(EttrinField::Byte945), v); }
    PIBStatus SetFlag968(bool on) { return SetField(F(EttrinField::Flag968), on); }
    PIBStatus GetFlag968(bool& on) const { return GetField(F(EttrinField::Flag968), on); }
    PIBStatus SetFlag969(bool on) { return SetField(F(EttrinField::Flag969), on); }
    // Stored as given; read as set when not 0.
    PIBStatus SetByte970(uint8_t v) { return SetField(F(EttrinField::Byte970), v); }
    PIBStatus GetFlag970(bool& on) const { return GetField(F(EttrinField::Byte970), on); }
    PIBStatus SetByte971(uint8_t v) { return SetField(F(EttrinField::Byte971), v); }
    PIBStatus GetFlag971(bool& on) const { return GetField(F(EttrinField::Byte971), on); }
    PIBStatus SetByte972(uint8_t v) { return SetField(F(EttrinField::Byte972), v); }
    PIBStatus GetFlag972(bool& on) const { return GetField(F(EttrinField::Byte972), on); }
    PIBStatus SetBit984_5(bool on) { return SetField(F(EttrinField::Bit984_5), on); }
    PIBStatus GetBit984_5(bool& on) const { return GetField(F(EttrinField::Bit984_5), on); }
    PIBStatus SetByte988(uint32_t v) { return SetField(F(EttrinField::Byte988), v); }
    PIBStatus GetByte988(uint32_t& v) const { return GetField(F(EttrinField::Byte988), v); }
    PIBStatus SetBit989_0(bool on) { return SetField(F(EttrinField::Bit989_0), on); }
    PIBStatus GetBit989_0(bool& on) const { return GetField(F(EttrinField::Bit989_0), on); }
    PIBStatus SetFlag1024(bool on) { return SetField(F(EttrinField::Flag1024), on); }
    PIBStatus IsFlag1024Set() const { return IsFieldSet(F(EttrinField::Flag1024)); }
#define HALVEX_ETTRIN_BIT1025(n)                                                                   \
    PIBStatus SetBit1025_##n(bool on) { return SetField(F(EttrinField::Bit1025_##n), on); }        \
    PIBStatus IsBit1025_##n##Set() const { return IsFieldSet(F(EttrinField::Bit1025_##n)); }
    HALVEX_ETTRIN_BIT1025(0)
    HALVEX_ETTRIN_BIT1025(1)
    HALVEX_ETTRIN_BIT1025(2)
    HALVEX_ETTRIN_BIT1025(3)
    HALVEX_ETTRIN_BIT1025(4)
    HALVEX_ETTRIN_BIT1025(5)
    HALVEX_ETTRIN_BIT1025(6)
    HALVEX_ETTRIN_BIT1025(7)
#undef HALVEX_ETTRIN_BIT1025

    // Section 7440 ----------------------------------------------------------
    // The NNI byte at 7450: bit 0 isolation on, bit 1 kept, bits 2..7 the SIR
    // threshold. Only the argument's low bit (low 6 bits) counts.
    PIBStatus SetNNIEnable(uint32_t enable) { return SetField(F(EttrinField::NNIEnable), enable & 0x01); }
    PIBStatus GetNNIEnable(uint8_t& enable) const { return GetByteOut(F(EttrinField::NNIEnable), enable); }
    PIBStatus SetSIRThreshold(uint32_t threshold) { return SetField(F(EttrinField::SIRThreshold), threshold & 0x3F); }
    PIBStatus GetSIRThreshold(uint8_t& threshold) const { return GetByteOut(F(EttrinField::SIRThreshold), threshold); }

    // 100..1000; also sets the presence byte 7441.
    PIBStatus SetValue7442(uint32_t v);
    // 1 when the presence byte 7441 is not 1 (output untouched).
    PIBStatus GetValue7442(uint32_t& v) const;
    PIBStatus SetByte7444(uint32_t v) { return SetField(F(EttrinField::Byte7444), v & 0xFF); }
    PIBStatus GetByte7444(uint8_t& v) const { return GetByteOut(F(EttrinField::Byte7444), v); }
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
    PIBStatus SetValue7467(uint32_t v) { return SetUnitsOf64k(F(EttrinField::Value7467), v); }
    PIBStatus GetValue7467(uint32_t& v) const { return GetField(F(EttrinField::Value7467), v); }
    PIBStatus SetValue7471(uint32_t v) { return SetUnitsOf64k(F(EttrinField::Value7471), v); }
    PIBStatus GetValue7471(uint32_t& v) const { return GetField(F(EttrinField::Value7471), v); }
    PIBStatus SetByte7475(uint32_t v) { return SetField(F(EttrinField::Byte7475), v); }
    PIBStatus GetByte7475(uint32_t& v) const { return GetField(F(EttrinField::Byte7475), v); }
    // present: both 4..1440, presence byte 7476 = 1; absent: 7476 = 0 only.
    PIBStatus SetPair7477(bool present, uint16_t first, uint16_t second);
    // Both values copied out in every passing case; 1 when 7476 is not 1.
    PIBStatus GetPair7477(uint16_t& first, uint16_t& second) const;
    PIBStatus SetByte7481(uint32_t v) { return SetField(F(EttrinField::Byte7481), v & 0xFF); }
    PIBStatus GetByte7481(uint8_t& v) const { return GetByteOut(F(EttrinField::Byte7481), v); }

private:
    PIBStatus GetByteOut(const PibField& f, uint8_t& out) const;
    PIBStatus SetUnitsOf64k(const PibField& f, uint32_t v);
};

} // namespace halvex
