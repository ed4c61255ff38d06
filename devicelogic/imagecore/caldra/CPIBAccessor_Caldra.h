#pragma once
// The Caldra parameter block (8836 bytes inside an NVM image): its constants,
// whole-image validator and the general fields from 284 to 1791.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/nvmfamily/CPIBNvmGeneralFields.h"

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

class CPIBAccessor_Caldra : public CPIBNvmGeneralFields {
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
};

} // namespace halvex
