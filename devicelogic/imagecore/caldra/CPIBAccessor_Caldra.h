#pragma once
// The Caldra parameter block (8836 bytes inside an NVM image): its constants,
// whole-image validator and the general fields from 284 to 1791.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/nvmfamily/CPIBNvmGeneralFields.h"

namespace halvex {

// Plain single fields of 284..1025; the couplings and lists are hand-written.
#define HALVEX_CALDRA_GENERAL_FIELDS(X)          \
    X(Value284, PibNumber(284, 4, 0, 0xFFFFFFFF)) \
    X(Value288, PibNumber(288, 4, 0, 0xFFFFFFFF)) \
    X(Bytes308, PibBytes(308, 3))                 \
    X(Bit312, PibBit(312, 1, 0))                  \
    X(EntryCount640, PibNumber(640, 1, 0, 32))    \
    X(Value802, PibNumber(802, 4, 0, 0xFFFFFFFF)) \
    X(Byte904, PibNumber(904, 1, 0, 255))         \
    X(Byte936, PibNumber(936, 1, 0, 255))         \
    X(Value937, PibNumber(937, 4, 0, 0xFFFFFFFF)) \
    X(Byte941, PibNumber(941, 1, 0, 255))         \
    X(Byte942, PibNumber(942, 1, 0, 255))         \
    X(Byte943, PibNumber(943, 1, 0, 255))         \
    X(Byte944, PibNumber(944, 1, 0, 255))         \
    X(Byte945, PibNumber(945, 1, 0, 255))         \
    X(Mac946, PibBytes(946, 6))                   \
    X(Word952, PibNumber(952, 2, 0, 0xFFFF))      \
    X(Word954, PibNumber(954, 2, 0, 0xFFFF))      \
    X(Byte956, PibNumber(956, 1, 0, 255))         \
    X(Byte957, PibNumber(957, 1, 0, 255))         \
    X(Byte958, PibNumber(958, 1, 0, 255))         \
    X(Byte960, PibNumber(960, 1, 0, 255))         \
    X(Bit961_0, PibBit(961, 1, 0))                \
    X(Bit961_1, PibBit(961, 1, 1))                \
    X(Flag968, PibFlag(968))                      \
    X(Flag969, PibFlag(969))                      \
    X(Byte970, PibNumber(970, 1, 0, 255))         \
    X(Byte971, PibNumber(971, 1, 0, 255))         \
    X(Byte972, PibNumber(972, 1, 0, 255))         \
    X(Flag1024, PibFlag(1024))                    \
    X(Bit1025_0, PibBit(1025, 1, 0))              \
    X(Bit1025_1, PibBit(1025, 1, 1))              \
    X(Bit1025_2, PibBit(1025, 1, 2))              \
    X(Bit1025_3, PibBit(1025, 1, 3))              \
    X(Bit1025_4, PibBit(1025, 1, 4))              \
    X(Bit1025_5, PibBit(1025, 1, 5))              \
    X(Bit1025_6, PibBit(1025, 1, 6))              \
    X(Bit1025_7, PibBit(1025, 1, 7))

enum class CaldraField : size_t { HALVEX_CALDRA_GENERAL_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kCaldraFields{HALVEX_CALDRA_GENERAL_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kCaldraFields, 8836) == kCaldraFields.size());
static_assert(PibFieldsDisjoint(kCaldraFields));

class CPIBAccessor_Caldra : public CPIBNvmGeneralFields {
public:
    static constexpr uint32_t kMode311 = 311;
    static constexpr uint32_t kBit312 = 312;
    // Bytes only SetMode311 writes.
    static constexpr uint32_t kByte3868 = 3868;
    static constexpr uint32_t kByte3870 = 3870;

    CPIBAccessor_Caldra();

    // The family's whole-image validator: the header rule and the list at 640.
    [[nodiscard]] static bool ValidatePIBImage(std::span<const uint8_t> block);

    using CPIBAccessorBase::LoadFromNvm;
    using CPIBAccessorBase::ValidateNvmChain;
    using CPIBAccessorBase::CheckFirmwareCompatibility;
    // Header variants of this family.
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

    // General fields shared with Ettrin.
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

    static constexpr const PibField& F(CaldraField f) { return kCaldraFields[static_cast<size_t>(f)]; }

    PIBStatus GetValue284(uint32_t& v) const { return GetField(F(CaldraField::Value284), v); }
    PIBStatus GetValue288(uint32_t& v) const { return GetField(F(CaldraField::Value288), v); }
    PIBStatus SetBytes308(std::span<const uint8_t, 3> b) { return SetField(F(CaldraField::Bytes308), b); }
    PIBStatus GetBytes308(std::span<uint8_t, 3> b) const { return GetField(F(CaldraField::Bytes308), b); }

    // Device mode: byte 311, with the couplings to 244, 3868 and 3870.
    PIBStatus SetMode311(uint32_t type);
    PIBStatus SetMode311Flag(bool on) { return SetModeFlagAt(kMode311, on); }
    PIBStatus IsMode311Set(bool& on) const { return IsModeSetAt(kMode311, on); }
    PIBStatus GetMode311(uint32_t& type) const { return GetModeAt(kMode311, type); }
    PIBStatus SetBit312(bool on) { return SetField(F(CaldraField::Bit312), on); }
    PIBStatus GetBit312(bool& on) const { return GetField(F(CaldraField::Bit312), on); }

    PIBStatus SetEntryCount640(uint32_t v) { return SetField(F(CaldraField::EntryCount640), v); }
    PIBStatus GetEntryCount640(uint32_t& v) const { return GetField(F(CaldraField::EntryCount640), v); }
    PIBStatus SetValue802(uint32_t v) { return SetField(F(CaldraField::Value802), v); }
    PIBStatus GetValue802(uint32_t& v) const { return GetField(F(CaldraField::Value802), v); }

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
    PIBStatus SetEntry806Byte5(uint32_t i, const uint8_t* v)
    {
        return v != nullptr ? SetEntry806(i, Entry806Field::Byte5, *v) : PIBStatus::PIB_OUT_OF_RANGE;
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
    PIBStatus SetByte904(uint32_t v) { return SetField(F(CaldraField::Byte904), v & 0xFF); }
    PIBStatus SetByte936(uint32_t v) { return SetField(F(CaldraField::Byte936), v & 0xFF); }
    PIBStatus GetByte936(uint32_t& v) const { return GetField(F(CaldraField::Byte936), v); }
    PIBStatus SetValue937(uint32_t v) { return SetField(F(CaldraField::Value937), v); }
    PIBStatus GetValue937(uint32_t& v) const { return GetField(F(CaldraField::Value937), v); }
    PIBStatus SetByte941(uint32_t v) { return SetField(F(CaldraField::Byte941), v & 0xFF); }
    PIBStatus GetByte941(uint32_t& v) const { return GetField(F(CaldraField::Byte941), v); }
    PIBStatus SetByte942(uint32_t v) { return SetField(F(CaldraField::Byte942), v & 0xFF); }
    PIBStatus GetByte942(uint32_t& v) const { return GetField(F(CaldraField::Byte942), v); }
    PIBStatus SetByte943(uint32_t v) { return SetField(F(CaldraField::Byte943), v & 0xFF); }
    PIBStatus GetByte943(uint32_t& v) const { return GetField(F(CaldraField::Byte943), v); }
    PIBStatus SetByte944(uint32_t v) { return SetField(F(CaldraField::Byte944), v & 0xFF); }
    PIBStatus GetByte944(uint32_t& v) const { return GetField(F(CaldraField::Byte944), v); }
    PIBStatus SetByte945(uint32_t v) { return SetField(F(CaldraField::Byte945), v & 0xFF); }
    PIBStatus GetByte945(uint32_t& v) const { return GetField(F(CaldraField::Byte945), v); }
    PIBStatus SetMac946(std::span<const uint8_t, 6> m) { return SetField(F(CaldraField::Mac946), m); }
    PIBStatus GetMac946(std::span<uint8_t, 6> m) const { return GetField(F(CaldraField::Mac946), m); }
    PIBStatus SetWord952(uint16_t v) { return SetField(F(CaldraField::Word952), v); }
    PIBStatus GetWord952(uint16_t& v) const { return GetWord(F(CaldraField::Word952), v); }
    PIBStatus SetWord954(uint16_t v) { return SetField(F(CaldraField::Word954), v); }
    PIBStatus GetWord954(uint16_t& v) const { return GetWord(F(CaldraField::Word954), v); }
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
    PIBStatus SetFlag968(bool on) { return SetField(F(CaldraField::Flag968), on); }
    PIBStatus GetFlag968(bool& on) const { return GetField(F(CaldraField::Flag968), on); }
    PIBStatus SetFlag969(bool on) { return SetField(F(CaldraField::Flag969), on); }
    PIBStatus SetByte970(uint8_t v) { return SetField(F(CaldraField::Byte970), v); }
    PIBStatus GetFlag970(bool& on) const { return GetField(F(CaldraField::Byte970), on); }
    PIBStatus SetByte971(uint8_t v) { return SetField(F(CaldraField::Byte971), v); }
    PIBStatus GetFlag971(bool& on) const { return GetField(F(CaldraField::Byte971), on); }
    PIBStatus SetByte972(uint8_t v) { return SetField(F(CaldraField::Byte972), v); }
    PIBStatus GetFlag972(bool& on) const { return GetField(F(CaldraField::Byte972), on); }
    PIBStatus SetFlag1024(bool on) { return SetField(F(CaldraField::Flag1024), on); }
    PIBStatus IsFlag1024Set() const { return IsFieldSet(F(CaldraField::Flag1024)); }
#define HALVEX_CALDRA_BIT1025(n)                                                                   \
    PIBStatus SetBit1025_##n(bool on) { return SetField(F(CaldraField::Bit1025_##n), on); }        \
    PIBStatus IsBit1025_##n##Set() const { return IsFieldSet(F(CaldraField::Bit1025_##n)); }
    HALVEX_CALDRA_BIT1025(0)
    HALVEX_CALDRA_BIT1025(1)
    HALVEX_CALDRA_BIT1025(2)
    HALVEX_CALDRA_BIT1025(3)
    HALVEX_CALDRA_BIT1025(4)
    HALVEX_CALDRA_BIT1025(5)
    HALVEX_CALDRA_BIT1025(6)
    HALVEX_CALDRA_BIT1025(7)
#undef HALVEX_CALDRA_BIT1025

private:
    PIBStatus GetWord(const PibField& f, uint16_t& v) const;
};

} // namespace halvex
