#pragma once
// The general fields that the Caldra and Ettrin blocks share at the same
// offsets (284..1025): one implementation, the named members public here.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/sections/PibFiveByteList.h"

namespace halvex {

// Plain single fields both families hold at the same offsets; each family's
// own list starts with these rows.
#define HALVEX_NVM_GENERAL_FIELDS(X)              \
    X(Value284, PibNumber(284, 4, 0, 0xFFFFFFFF)) \
    X(Value288, PibNumber(288, 4, 0, 0xFFFFFFFF)) \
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

enum class NvmGeneralField : size_t { HALVEX_NVM_GENERAL_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kNvmGeneralFields{HALVEX_NVM_GENERAL_FIELDS(HALVEX_PIB_ROW)};
// Every row lies inside the general area both blocks share.
static_assert(PibFirstBadField(kNvmGeneralFields, 1026) == kNvmGeneralFields.size());
static_assert(PibFieldsDisjoint(kNvmGeneralFields));

// The fields of one 12-byte entry at 806 + 12 * index (index 0..7).
enum class Entry806Field : uint8_t {
    Flag0,   // +0 the byte as given, read as set when not 0
    Byte1,   // +1 any byte, read as set only when 1
    Flag2,   // +2..+4 inverted: stored 1 for false, 0 for true
    Flag3,
    Flag4,
    Byte5,   // +5 any byte
    Byte6,   // +6 0..2
    Byte7,   // +7 0..1
    Byte8,   // +8 any byte
    Nibble9, // +9 low 4 bits, high 4 written 0
};

class CPIBNvmGeneralFields : public CPIBAccessorBase {
public:
    static constexpr uint32_t kEntryCount640 = 640;
    static constexpr uint32_t kEntries641 = 641;
    static constexpr uint32_t kFiveByteEntrySize = 5;
    static constexpr uint32_t kFiveByteEntryCapacity = 32;
    static constexpr uint32_t kEntries806 = 806;
    static constexpr uint32_t kEntry806Size = 12;
    static constexpr uint32_t kEntry806Count = 8;
    static constexpr uint32_t kText292 = 292;
    static constexpr uint32_t kText292Size = 16;
    // The multicast list area only the parameter-block manager touches.
    static constexpr uint32_t kMulticastArea = 1028;
    static constexpr uint32_t kMulticastAreaSize = 648;

    // The 5-byte list: a count above 32 read back gives 2.
    static constexpr PibFiveByteList kList640{kEntryCount640, 0, PIBStatus::PIB_IMAGE_INVALID};

    // Byte 3 at most 32 and byte 4 at most 1.
    [[nodiscard]] static bool CheckFiveByteEntry(const sFiveByteEntry& entry) { return PibFiveByteList::CheckEntry(entry); }
    // The whole-image validator both families share: the common header rule
    // and the list at 640. A block shorter than the bytes it reads fails.
    [[nodiscard]] static bool ValidatePIBImage(std::span<const uint8_t> block);

    using CPIBAccessorBase::LoadFromNvm;
    using CPIBAccessorBase::ValidateNvmChain;
    using CPIBAccessorBase::CheckFirmwareCompatibility;
    // Header variants both families have.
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

    // Copies the text at 292 up to and including its zero byte (16 at most).
    PIBStatus GetText292(std::span<uint8_t, 16> text) const;

    PIBStatus SetEntries640(uint32_t count, std::span<const sFiveByteEntry> entries)
    {
        return kList640.SetEntries(*this, count, entries);
    }
    PIBStatus SetEntry640(uint32_t number, uint8_t byte0, uint16_t word1, uint8_t byte3, uint8_t byte4)
    {
        return kList640.SetEntry(*this, number, {byte0, word1, byte3, byte4});
    }
    PIBStatus GetEntries640(uint32_t& count, std::span<sFiveByteEntry, 32> entries) const
    {
        return kList640.GetEntries(*this, count, entries);
    }
    PIBStatus GetEntry640(uint32_t number, uint8_t& byte0, uint16_t& word1, uint8_t& byte3, uint8_t& byte4) const
    {
        return kList640.GetEntry(*this, number, byte0, word1, byte3, byte4);
    }
    PIBStatus SetPair902(uint32_t a, uint32_t b);
    PIBStatus GetPair902(uint32_t& a, uint32_t& b) const;
    // Byte 801: 3 for on, 0 for off; reads as set only when 3.
    PIBStatus SetByte801(bool on);
    PIBStatus GetFlag801(bool& on) const;
    // Areas 396 and 460 by address; null when the gate refuses.
    uint8_t* GetArea396() const;
    uint8_t* GetArea460() const;

    PIBStatus GetValue284(uint32_t& v) const { return GetField(G(NvmGeneralField::Value284), v); }
    PIBStatus GetValue288(uint32_t& v) const { return GetField(G(NvmGeneralField::Value288), v); }
    HALVEX_PIB_NUMBER_MEMBERS(EntryCount640, G(NvmGeneralField::EntryCount640))
    HALVEX_PIB_NUMBER_MEMBERS(Value802, G(NvmGeneralField::Value802))

    // The eight 12-byte entries at 806 (index 0..7; other indexes give 8).
    // The setter of byte 5 takes a family's own argument and stays there.
    PIBStatus SetEntry806Flag0(uint32_t i, uint8_t v) { return SetEntry806(i, Entry806Field::Flag0, v); }
    PIBStatus GetEntry806Flag0(uint32_t i, bool& v) const { return GetEntry806(i, Entry806Field::Flag0, v); }
    PIBStatus SetEntry806Byte1(uint32_t i, uint8_t v) { return SetEntry806(i, Entry806Field::Byte1, v); }
    PIBStatus GetEntry806Byte1(uint32_t i, bool& v) const { return GetEntry806(i, Entry806Field::Byte1, v); }
#define HALVEX_NVM_ENTRY806(Name, Arg, Out)                                                                 \
    PIBStatus SetEntry806##Name(uint32_t i, Arg v) { return SetEntry806(i, Entry806Field::Name, v); }       \
    PIBStatus GetEntry806##Name(uint32_t i, Out& v) const { return GetEntry806(i, Entry806Field::Name, v); }
    HALVEX_NVM_ENTRY806(Flag2, bool, bool)
    HALVEX_NVM_ENTRY806(Flag3, bool, bool)
    HALVEX_NVM_ENTRY806(Flag4, bool, bool)
    HALVEX_NVM_ENTRY806(Byte6, uint32_t, uint32_t)
    HALVEX_NVM_ENTRY806(Byte7, uint32_t, uint32_t)
    HALVEX_NVM_ENTRY806(Byte8, uint32_t, uint32_t)
    HALVEX_NVM_ENTRY806(Nibble9, uint32_t, uint32_t)
#undef HALVEX_NVM_ENTRY806
    PIBStatus GetEntry806Byte5(uint32_t i, uint32_t& v) const { return GetEntry806(i, Entry806Field::Byte5, v); }

    // Single settings; the byte setters store the argument's low byte.
    PIBStatus SetByte904(uint32_t v) { return SetField(G(NvmGeneralField::Byte904), v & 0xFF); }
    PIBStatus SetByte936(uint32_t v) { return SetField(G(NvmGeneralField::Byte936), v & 0xFF); }
    HALVEX_PIB_NUMBER_MEMBERS(Value937, G(NvmGeneralField::Value937))
#define HALVEX_NVM_LOW_BYTE(Name)                                                                  \
    PIBStatus Set##Name(uint32_t v) { return SetField(G(NvmGeneralField::Name), v & 0xFF); }       \
    PIBStatus Get##Name(uint32_t& v) const { return GetField(G(NvmGeneralField::Name), v); }
    HALVEX_NVM_LOW_BYTE(Byte941)
    HALVEX_NVM_LOW_BYTE(Byte942)
    HALVEX_NVM_LOW_BYTE(Byte943)
    HALVEX_NVM_LOW_BYTE(Byte944)
    HALVEX_NVM_LOW_BYTE(Byte945)
#undef HALVEX_NVM_LOW_BYTE
    PIBStatus SetFlag968(bool on) { return SetField(G(NvmGeneralField::Flag968), on); }
    PIBStatus GetFlag968(bool& on) const { return GetField(G(NvmGeneralField::Flag968), on); }
    PIBStatus SetFlag969(bool on) { return SetField(G(NvmGeneralField::Flag969), on); }
    // Stored as given; read as set when not 0.
#define HALVEX_NVM_BYTE_FLAG(n)                                                                    \
    PIBStatus SetByte##n(uint8_t v) { return SetField(G(NvmGeneralField::Byte##n), v); }           \
    PIBStatus GetFlag##n(bool& on) const { return GetField(G(NvmGeneralField::Byte##n), on); }
    HALVEX_NVM_BYTE_FLAG(970)
    HALVEX_NVM_BYTE_FLAG(971)
    HALVEX_NVM_BYTE_FLAG(972)
#undef HALVEX_NVM_BYTE_FLAG
    HALVEX_PIB_FLAG_MEMBERS(Flag1024, G(NvmGeneralField::Flag1024))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_0, G(NvmGeneralField::Bit1025_0))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_1, G(NvmGeneralField::Bit1025_1))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_2, G(NvmGeneralField::Bit1025_2))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_3, G(NvmGeneralField::Bit1025_3))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_4, G(NvmGeneralField::Bit1025_4))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_5, G(NvmGeneralField::Bit1025_5))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_6, G(NvmGeneralField::Bit1025_6))
    HALVEX_PIB_FLAG_MEMBERS(Bit1025_7, G(NvmGeneralField::Bit1025_7))

protected:
    using CPIBAccessorBase::CPIBAccessorBase;

    static constexpr const PibField& G(NvmGeneralField f) { return kNvmGeneralFields[static_cast<size_t>(f)]; }

    // The device-mode byte (bit 7 set, bits 0..6 one bit per mode type).
    PIBStatus SetModeFlagAt(uint32_t offset, bool on);
    PIBStatus IsModeSetAt(uint32_t offset, bool& out) const;
    PIBStatus GetModeAt(uint32_t offset, uint32_t& type) const;
    static uint8_t ModeByte(uint32_t type);

    PIBStatus SetEntry806(uint32_t index, Entry806Field field, uint32_t value);
    PIBStatus GetEntry806(uint32_t index, Entry806Field field, uint32_t& value) const;
    PIBStatus GetEntry806(uint32_t index, Entry806Field field, bool& value) const;
};

} // namespace halvex
