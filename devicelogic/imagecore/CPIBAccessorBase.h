#pragma once
// The one parameter-block accessor engine all four families build on: attach
// and validate, the per-call gates, the field engine and the common header.
//
// How a family uses it
// --------------------
// 1. Constants and rules. PibFamily.h holds the constants row of each family
//    (kCaldraConstants, ...). The family's file adds its whole-image
//    validator and cross-field rule (null = none) and derives:
//
//        bool ValidateCaldraBlock(std::span<const uint8_t> block);
//        inline constexpr PibFamily kCaldraFamily{kCaldraConstants, &ValidateCaldraBlock, nullptr};
//
//        class CPIBAccessor_Caldra : public CPIBAccessorBase {
//        public:
//            CPIBAccessor_Caldra() : CPIBAccessorBase(kCaldraFamily) {}
//            using CPIBAccessorBase::LoadFromNvm;      // NVM families only
//            using CPIBAccessorBase::SetFlag255;       // the header variants
//            ...                                       // this family has
//        };
//
//    The validator gets exactly the family's length of bytes; it is run by
//    Validate after the version and length tests.
//
// 2. Fields. Declare each area once as an X-list of rows, expanded into an
//    enum and a constexpr table (PibField.h), and let the compiler check it:
//
//        #define CALDRA_GENERAL_FIELDS(X)  (one row per line, each ending in a backslash)
//            X(Byte936, PibNumber(936, 1, 0, 3))
//            X(Flag968, PibFlag(968))
//            X(Bit1025_3, PibBit(1025, 1, 3))
//        enum class CaldraField : size_t { CALDRA_GENERAL_FIELDS(HALVEX_PIB_ENUM) };
//        inline constexpr std::array kCaldraFields{CALDRA_GENERAL_FIELDS(HALVEX_PIB_ROW)};
//        static_assert(PibFirstBadField(kCaldraFields, 8836) == kCaldraFields.size());
//
//    Named members are one line each over the engine (or use the member
//    macros at the end of this file):
//
//        PIBStatus SetByte936(uint32_t v) { return SetField(F(CaldraField::Byte936), v); }
//        PIBStatus GetByte936(uint32_t& v) const { return GetField(F(CaldraField::Byte936), v); }
//        PIBStatus IsFlag968Set() const { return IsFieldSet(F(CaldraField::Flag968)); }
//
//    A list row may carry a third column naming the members it expands to
//    (HALVEX_PIB_MEMBERS at the end of this file): NUMBER, LOWBYTE, WORD,
//    BOOL, BIT0, FLAG, BYTES, or ROW for a row whose members are hand-written.
//    A version-gated twin passes PibGate::FirstMinimum or SecondMinimum.
//    Counted tables are one PibTable row each (PibTable.h) served by
//    TableAdd/TableSet/TableGet/TableRemove/TableCount/TableClear.
//    Unusual operations are hand-written beside them: GatedBytes(offset,
//    width, place) runs the gate and hands out the bounded place, then the
//    argument test (8); where the place depends on an argument, Gate(), the
//    argument test, then Bytes(offset, width).
//
// Every engine call runs the gate first, tests the argument, then writes;
// a refused call leaves the block and the outputs untouched. A field that
// does not lie inside the attached buffer gives 7, whatever the gate.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "devicelogic/imagecore/PIBStatus.h"
#include "devicelogic/imagecore/PibFamily.h"
#include "devicelogic/imagecore/PibField.h"
#include "devicelogic/imagecore/PibHeader.h"
#include "devicelogic/imagecore/PibTable.h"

namespace halvex {

class CCStreamAccessStrategy;

enum class PibGate : uint8_t {
    State,         // CheckState: attached, version, length, validated
    FirstMinimum,  // version-gated ("Compat"), the family's first minimum
    SecondMinimum, // version-gated, the second minimum
};

// One field of a multi-field write: a number (numeric kinds) or bytes.
struct PibWrite {
    const PibField* field = nullptr;
    uint32_t value = 0;
    std::span<const uint8_t> bytes{};
};

class CPIBAccessorBase {
public:
    explicit CPIBAccessorBase(const PibFamily& family) : m_family(&family) {}

    // Model ---------------------------------------------------------------
    // Attaches the caller's buffer with its real length (a null data pointer
    // detaches) and returns Validate(). The buffer stays the caller's.
    PIBStatus Attach(std::span<uint8_t> block);
    PIBStatus Validate();
    PIBStatus CheckState() const;
    // The four version bytes as one little-endian word; 5 without a block.
    PIBStatus GetPIBVersion(uint32_t& out) const;
    PIBStatus Gate(PibGate gate) const;
    // Every member back to zero: unattached, flag 0, no NVM record.
    void Reset();

    bool IsAttached() const { return m_block.data() != nullptr; }
    bool IsValid() const { return m_valid; }
    std::span<uint8_t> Block() const { return m_block; }
    const PibFamilyConstants& Constants() const { return m_family->constants; }
    // NVM families: the record LoadFromNvm filled.
    uint32_t NvmPibLength() const { return m_nvmLength; }
    uint32_t NvmPibChecksum() const { return m_nvmChecksum; }

    // Field engine ----------------------------------------------------------
    // Numbers, bits and flags (a flag takes 0/1 through v != 0).
    PIBStatus SetField(const PibField& f, uint32_t v, PibGate gate = PibGate::State);
    // Numbers and bits read as stored; flags read 1 when set, else 0.
    PIBStatus GetField(const PibField& f, uint32_t& out, PibGate gate = PibGate::State) const;
    PIBStatus GetField(const PibField& f, bool& out, PibGate gate = PibGate::State) const;
    // Raw bytes: the span must be exactly the field's width (else 8).
    PIBStatus SetField(const PibField& f, std::span<const uint8_t> src, PibGate gate = PibGate::State);
    PIBStatus GetField(const PibField& f, std::span<uint8_t> dst, PibGate gate = PibGate::State) const;
    // Texts: at most the row's max characters (those before the first zero
    // byte of `text`; more give 8), stored with their terminator. The field
    // is zeroed first unless the row keeps its tail.
    PIBStatus SetText(const PibField& f, std::string_view text, PibGate gate = PibGate::State);
    // The stored text in place in the attached block; 12 when the field
    // holds no terminator (a text longer than the row's max).
    PIBStatus GetText(const PibField& f, std::string_view& text, PibGate gate = PibGate::State) const;
    // Status-only flag query: 0 when set, 1 (PIB_FIELD_ABSENT) when not.
    PIBStatus IsFieldSet(const PibField& f, PibGate gate = PibGate::State) const;
    // Status-only value query: 0 when the field reads `value`, 1 when not.
    PIBStatus IsFieldEqual(const PibField& f, uint32_t value, PibGate gate = PibGate::State) const;
    // Element `index` of an array row: the gate, then index at or beyond
    // the row's count gives 8, then as SetField/GetField.
    PIBStatus SetElement(const PibField& f, uint32_t index, uint32_t v, PibGate gate = PibGate::State);
    PIBStatus GetElement(const PibField& f, uint32_t index, uint32_t& out, PibGate gate = PibGate::State) const;
    // Field `index` of a map row: index beyond the map or a value above the
    // row's max gives 8; the other fields are kept.
    PIBStatus SetMapField(const PibField& f, uint32_t index, uint32_t v, PibGate gate = PibGate::State);
    PIBStatus GetMapField(const PibField& f, uint32_t index, uint32_t& out, PibGate gate = PibGate::State) const;
    // Bits of `mask` in a number row set (on) or cleared; read as any set.
    PIBStatus SetMask(const PibField& f, uint32_t mask, bool on, PibGate gate = PibGate::State);
    PIBStatus GetMask(const PibField& f, uint32_t mask, bool& out, PibGate gate = PibGate::State) const;

    // Several fields as one operation: the gate, then every field is tested
    // (the first refusal is returned and nothing is written), then all are
    // written in order.
    PIBStatus SetFields(std::span<const PibWrite> writes, PibGate gate = PibGate::State);
    PIBStatus SetFields(std::initializer_list<PibWrite> writes, PibGate gate = PibGate::State)
    {
        return SetFields(std::span<const PibWrite>(writes.begin(), writes.size()), gate);
    }
    // Reads numeric rows after one gate; outputs written only when all fit.
    template <class... Out>
    PIBStatus GetFields(const std::array<const PibField*, sizeof...(Out)>& rows, Out&... outs) const
    {
        std::array<uint32_t, sizeof...(Out)> values{};
        if (const PIBStatus s = ReadNumbers(rows, values); s != PIBStatus::PIB_OK) {
            return s;
        }
        size_t i = 0;
        ((outs = static_cast<Out>(values[i++])), ...);
        return PIBStatus::PIB_OK;
    }
    // A record laid out like the block from `recordBase` written through
    // `rows` as one SetFields: each row takes the record's bytes at its own
    // place (numbers, flags and bits as the row reads them, raw bytes
    // whole). A row outside the record gives 8.
    PIBStatus ApplyRecord(std::span<const PibField> rows, uint32_t recordBase, std::span<const uint8_t> record,
                          PibGate gate = PibGate::State);

    // Counted tables ----------------------------------------------------------
    // A stored count is data, not a bound: indexes are tested against
    // min(count, capacity), and an add to a count at or above the capacity
    // gives the table's `full` code.
    // Add: gate; count at capacity: full (before the entry test); entry
    // fails its rule: 8; else written at the count and the count grows.
    PIBStatus TableAdd(const PibTable& t, std::span<const uint8_t> entry, PibGate gate = PibGate::State);
    // Set: gate; index at or beyond the count: badIndex; invalid entry: 8.
    PIBStatus TableSet(const PibTable& t, uint32_t index, std::span<const uint8_t> entry, PibGate gate = PibGate::State);
    PIBStatus TableGet(const PibTable& t, uint32_t index, std::span<uint8_t> entry, PibGate gate = PibGate::State) const;
    // Remove: the entries behind move down, the vacated last slot gets the
    // table's empty form, the count shrinks by one (from min(count,
    // capacity), so the shift stays inside the table).
    PIBStatus TableRemove(const PibTable& t, uint32_t index, PibGate gate = PibGate::State);
    PIBStatus TableCount(const PibTable& t, uint32_t& count, PibGate gate = PibGate::State) const;
    // The place of entry `index` (below min(count, capacity)) in the block;
    // on badIndex `entry` is set empty.
    PIBStatus TableEntry(const PibTable& t, uint32_t index, std::span<uint8_t>& entry,
                         PibGate gate = PibGate::State) const;
    // Area operation: needs only an attached block (5) that holds the table
    // (7); the count is set to 0 and the slots zeroed or kept (t.clear).
    PIBStatus TableClear(const PibTable& t);

    // Bounded places ---------------------------------------------------------
    // For hand-written operations and section components: the bounded place
    // of [offset, offset + width) in the attached block; an empty span when
    // it does not fit.
    std::span<uint8_t> Bytes(uint32_t offset, uint32_t width) const;
    // The gate, then that place: 7 when it does not fit, `place` untouched
    // on any refusal.
    PIBStatus GatedBytes(uint32_t offset, uint32_t width, std::span<uint8_t>& place,
                         PibGate gate = PibGate::State) const;
    // An attached block that holds [offset, offset + width): 5 without a
    // block, 7 when the place lies outside it (area operations run no gate).
    PIBStatus AreaBytes(uint32_t offset, uint32_t width, std::span<uint8_t>& place) const;
    bool Fits(uint32_t offset, uint32_t width) const;

    // Common header (all families) ---------------------------------------
    PIBStatus SetMacAddress(std::span<const uint8_t, 6> mac);
    PIBStatus SetMacAddressCompat(std::span<const uint8_t, 6> mac);
    PIBStatus GetMacAddress(std::span<uint8_t, 6> mac) const { return GetField(H(PibHeaderField::MacAddress), mac); }
    PIBStatus GetMacAddressCompat(std::span<uint8_t, 6> mac) const { return GetField(H(PibHeaderField::MacAddress), mac, PibGate::FirstMinimum); }
    PIBStatus SetDAK(std::span<const uint8_t, 16> key) { return SetField(H(PibHeaderField::DAK), key); }
    PIBStatus SetDAKCompat(std::span<const uint8_t, 16> key) { return SetField(H(PibHeaderField::DAK), key, PibGate::FirstMinimum); }
    PIBStatus GetDAK(std::span<uint8_t, 16> key) const { return GetField(H(PibHeaderField::DAK), key); }
    PIBStatus GetDAKCompat(std::span<uint8_t, 16> key) const { return GetField(H(PibHeaderField::DAK), key, PibGate::FirstMinimum); }
    PIBStatus SetDeviceText(std::span<const uint8_t, 64> t) { return SetField(H(PibHeaderField::DeviceText), t); }
    PIBStatus SetDeviceTextCompat(std::span<const uint8_t, 64> t) { return SetField(H(PibHeaderField::DeviceText), t, PibGate::FirstMinimum); }
    PIBStatus GetDeviceText(std::span<uint8_t, 64> t) const { return GetField(H(PibHeaderField::DeviceText), t); }
    PIBStatus GetDeviceTextCompat(std::span<uint8_t, 64> t) const { return GetField(H(PibHeaderField::DeviceText), t, PibGate::FirstMinimum); }
    PIBStatus SetProductText(std::span<const uint8_t, 64> t) { return SetField(H(PibHeaderField::ProductText), t); }
    PIBStatus SetProductTextCompat(std::span<const uint8_t, 64> t) { return SetField(H(PibHeaderField::ProductText), t, PibGate::FirstMinimum); }
    PIBStatus GetProductText(std::span<uint8_t, 64> t) const { return GetField(H(PibHeaderField::ProductText), t); }
    PIBStatus GetProductTextCompat(std::span<uint8_t, 64> t) const { return GetField(H(PibHeaderField::ProductText), t, PibGate::FirstMinimum); }
    PIBStatus SetNetworkText(std::span<const uint8_t, 64> t) { return SetField(H(PibHeaderField::NetworkText), t); }
    PIBStatus SetNetworkTextCompat(std::span<const uint8_t, 64> t) { return SetField(H(PibHeaderField::NetworkText), t, PibGate::FirstMinimum); }
    PIBStatus GetNetworkText(std::span<uint8_t, 64> t) const { return GetField(H(PibHeaderField::NetworkText), t); }
    PIBStatus GetNetworkTextCompat(std::span<uint8_t, 64> t) const { return GetField(H(PibHeaderField::NetworkText), t, PibGate::FirstMinimum); }
    // Stores the key, then the NID derived from it (see UpdateNID).
    PIBStatus SetNMK(std::span<const uint8_t, 16> key, uint32_t securityLevel) { return SetNMKGated(key, securityLevel, PibGate::State); }
    PIBStatus SetNMKCompat(std::span<const uint8_t, 16> key, uint32_t securityLevel) { return SetNMKGated(key, securityLevel, PibGate::FirstMinimum); }
    PIBStatus GetNMK(std::span<uint8_t, 16> key) const { return GetField(H(PibHeaderField::NMK), key); }
    PIBStatus GetNMKCompat(std::span<uint8_t, 16> key) const { return GetField(H(PibHeaderField::NMK), key, PibGate::FirstMinimum); }
    PIBStatus SetByte244(uint32_t v) { return SetField(H(PibHeaderField::Byte244), v); }
    PIBStatus GetByte244(uint32_t& v) const { return GetField(H(PibHeaderField::Byte244), v); }
    PIBStatus SetByte245(uint32_t v) { return SetField(H(PibHeaderField::Byte245), v); }
    PIBStatus GetByte245(uint32_t& v) const { return GetField(H(PibHeaderField::Byte245), v); }
    PIBStatus SetByte246(uint32_t v) { return SetField(H(PibHeaderField::Byte246), v); }
    PIBStatus GetByte246(uint32_t& v) const { return GetField(H(PibHeaderField::Byte246), v); }
    // Refuses a NID whose byte 6 has any of bits 5-7 set (not a 54-bit NID
    // with level 0 or 1).
    PIBStatus SetNID(std::span<const uint8_t, 7> nid);
    PIBStatus GetNID(std::span<uint8_t, 7> nid) const { return GetField(H(PibHeaderField::NID), nid); }
    PIBStatus SetFlag256(bool on) { return SetField(H(PibHeaderField::Flag256), on); }
    PIBStatus IsFlag256Set() const { return IsFieldSet(H(PibHeaderField::Flag256)); }
    PIBStatus SetByte257(uint32_t v, bool alsoSetFlag256);
    PIBStatus GetByte257(uint32_t& v) const { return GetField(H(PibHeaderField::Byte257), v); }
    PIBStatus SetOptionalMac(bool present, std::span<const uint8_t, 6> mac) { return SetOptionalMacGated(present, mac, PibGate::State); }
    PIBStatus SetOptionalMacCompat(bool present, std::span<const uint8_t, 6> mac) { return SetOptionalMacGated(present, mac, PibGate::FirstMinimum); }
    // 1 when byte 258 is not 1 (output untouched).
    PIBStatus GetOptionalMac(std::span<uint8_t, 6> mac) const;

protected:
    // Header variants: a family exposes the ones it has with `using`.
    PIBStatus SetFlag255(bool on) { return SetField(H(PibHeaderField::Flag255), on); }
    PIBStatus IsFlag255Set() const { return IsFieldSet(H(PibHeaderField::Flag255)); }
    PIBStatus SetByte247(uint32_t v) { return SetField(H(PibHeaderField::Byte247), v); }
    PIBStatus GetByte247(uint32_t& v) const { return GetField(H(PibHeaderField::Byte247), v); }
    PIBStatus SetFlag247(bool on) { return SetField(H(PibHeaderField::Flag247), on); }
    PIBStatus IsFlag247Set() const { return IsFieldSet(H(PibHeaderField::Flag247)); }
    PIBStatus SetByte265(uint32_t v) { return SetField(H(PibHeaderField::Byte265), v); }
    PIBStatus GetByte265(uint32_t& v) const { return GetField(H(PibHeaderField::Byte265), v); }
    PIBStatus SetFlag265(bool on) { return SetField(H(PibHeaderField::Flag265), on); }
    // out = byte 265 is not 0; on a gate failure out is set to false too.
    PIBStatus GetFlag265(bool& out) const;
    PIBStatus SetMode266(uint32_t mode, std::span<const uint8_t, 16> block) { return SetKeyMode(kMode266Rows, mode, block, PibGate::State); }
    PIBStatus SetMode266Compat(uint32_t mode, std::span<const uint8_t, 16> block) { return SetKeyMode(kMode266Rows, mode, block, PibGate::SecondMinimum); }
    PIBStatus GetMode266(uint32_t& mode, std::span<uint8_t, 16> block) const { return GetKeyMode(kMode266Rows, mode, block, PibGate::State); }
    PIBStatus GetMode266Compat(uint32_t& mode, std::span<uint8_t, 16> block) const { return GetKeyMode(kMode266Rows, mode, block, PibGate::SecondMinimum); }
    PIBStatus SetFlag267(bool on) { return SetKeyModeFlag(kMode266Rows, on, PibGate::State); }
    PIBStatus SetFlag267Compat(bool on) { return SetKeyModeFlag(kMode266Rows, on, PibGate::SecondMinimum); }
    PIBStatus IsFlag267Set() const { return IsFieldSet(H(PibHeaderField::Flag267)); }

    // True when the image suits the attached block: the first "VELT" marker
    // in the first 65536 positions, 'T' at +12, or the digits at +16 and +19
    // equal to the block's version. Only markers whose 20 bytes lie inside
    // the image count. No block: false, found untouched.
    bool CheckFirmwareCompatibility(std::span<const uint8_t> image, bool& found) const;

    // A key behind a mode (the header's 266/268/267, the plain blocks'
    // 10409/10410/10820): the mode above its row's max is refused; a mode
    // other than 0 stores the key, mode 0 zeroes it and clears the flag.
    // The flag can be set only while the mode is not 0.
    struct KeyModeRows {
        const PibField* mode;
        const PibField* key; // 16 bytes
        const PibField* flag;
    };
    static const KeyModeRows kMode266Rows;
    PIBStatus SetKeyMode(const KeyModeRows& rows, uint32_t mode, std::span<const uint8_t, 16> key, PibGate gate);
    PIBStatus GetKeyMode(const KeyModeRows& rows, uint32_t& mode, std::span<uint8_t, 16> key, PibGate gate) const;
    PIBStatus SetKeyModeFlag(const KeyModeRows& rows, bool on, PibGate gate);

    // An optional pair behind its flag: enable false clears only the flag;
    // true needs both values in their rows' ranges (else 8, nothing
    // written), then stores them and sets the flag.
    PIBStatus SetOptionalPair(const PibField& flag, const PibField& first, const PibField& second, bool enable,
                              uint16_t a, uint16_t b);
    // Both values copied out whenever the gate passes; 1 while the flag is not 1.
    PIBStatus GetOptionalPair(const PibField& flag, const PibField& first, const PibField& second, uint16_t& a,
                              uint16_t& b) const;

    // NVM families: the state from an NVM image, then Attach of its PIB.
    PIBStatus LoadFromNvm(std::span<uint8_t> nvmImage, bool validateChain);
    static bool ValidateNvmChain(CCStreamAccessStrategy& stream);

    static constexpr const PibField& H(PibHeaderField f) { return HeaderField(f); }
    // For a default-block builder: the block it is writing counts as valid,
    // so its own setters pass their gate (no validation runs).
    void MarkValid() { m_valid = IsAttached(); }
    // A number field into a narrower output, written only when the read passes.
    template <class T>
    PIBStatus GetNarrow(const PibField& f, T& out) const
    {
        uint32_t wide = 0;
        const PIBStatus s = GetField(f, wide);
        if (s == PIBStatus::PIB_OK) {
            out = static_cast<T>(wide);
        }
        return s;
    }

private:
    PibVersion BlockVersion() const;
    uint64_t BlockLength() const;
    bool VersionIsFamilys() const;
    bool LengthIsFamilys() const;
    PIBStatus GateAndFit(const PibField& f, PibGate gate) const;
    PIBStatus ReadField(const PibField& f, uint32_t& out, PibGate gate) const;
    // The field's bytes (and presence byte) lie inside the buffer.
    bool FieldFits(const PibField& f) const;
    // The argument test of SetField, and its store once that passed.
    PIBStatus Accepts(const PibField& f, uint32_t v) const;
    PIBStatus AcceptsBytes(const PibField& f, std::span<const uint8_t> src) const;
    void Store(const PibField& f, uint32_t v);
    uint32_t Load(const PibField& f) const;
    PIBStatus ReadNumbers(std::span<const PibField* const> rows, std::span<uint32_t> values) const;
    uint32_t UsedCount(const PibTable& t) const;
    bool TableFits(const PibTable& t) const;
    PIBStatus TableGate(const PibTable& t, PibGate gate) const;
    uint32_t StoredCount(const PibTable& t) const;
    std::span<uint8_t> Slot(const PibTable& t, uint32_t index) const;
    void ResetSlot(const PibTable& t, uint32_t index);
    // Refuses a multicast address and the first reservedCount reserved ones.
    PIBStatus SetMacAddressGated(std::span<const uint8_t, 6> mac, PibGate gate, size_t reservedCount);
    PIBStatus SetNMKGated(std::span<const uint8_t, 16> key, uint32_t securityLevel, PibGate gate);
    void UpdateNID(uint32_t securityLevel, bool keyChanged);
    PIBStatus SetOptionalMacGated(bool present, std::span<const uint8_t, 6> mac, PibGate gate);

    const PibFamily* m_family;
    std::span<uint8_t> m_block;
    bool m_valid = false;
    // NVM families, from LoadFromNvm.
    uint32_t m_nvmLength = 0; // full 32 bits of the PIB image's length
    uint32_t m_nvmChecksum = 0;
    std::array<uint8_t, 4> m_nvmVersion{};
};

} // namespace halvex

// One-line named members over a table row `row` (an expression naming a
// PibField). Version-gated twins pass the gate explicitly.
#define HALVEX_PIB_NUMBER_MEMBERS(Name, row)                                                       \
    ::halvex::PIBStatus Set##Name(uint32_t v) { return SetField(row, v); }                         \
    ::halvex::PIBStatus Get##Name(uint32_t& v) const { return GetField(row, v); }
#define HALVEX_PIB_FLAG_MEMBERS(Name, row)                                                         \
    ::halvex::PIBStatus Set##Name(bool on) { return SetField(row, on); }                           \
    ::halvex::PIBStatus Is##Name##Set() const { return IsFieldSet(row); }
#define HALVEX_PIB_BYTES_MEMBERS(Name, row, N)                                                     \
    ::halvex::PIBStatus Set##Name(std::span<const uint8_t, N> src) { return SetField(row, src); }  \
    ::halvex::PIBStatus Get##Name(std::span<uint8_t, N> dst) const { return GetField(row, dst); }

// The members of a list row by its form column; `row` must be a constant
// expression (a namespace-scope table element) for BYTES.
#define HALVEX_PIB_MEMBERS(Name, row, Form) HALVEX_PIB_FORM_##Form(Name, row)
#define HALVEX_PIB_FORM_NUMBER(Name, row) HALVEX_PIB_NUMBER_MEMBERS(Name, row)
// The argument's low byte is tested and stored (256 passes as 0).
#define HALVEX_PIB_FORM_LOWBYTE(Name, row)                                                         \
    ::halvex::PIBStatus Set##Name(uint32_t v) { return SetField(row, v & 0xFFu); }                 \
    ::halvex::PIBStatus Get##Name(uint32_t& v) const { return GetField(row, v); }
#define HALVEX_PIB_FORM_WORD(Name, row)                                                            \
    ::halvex::PIBStatus Set##Name(uint16_t v) { return SetField(row, v); }                         \
    ::halvex::PIBStatus Get##Name(uint16_t& v) const { return GetNarrow(row, v); }
#define HALVEX_PIB_FORM_BOOL(Name, row)                                                            \
    ::halvex::PIBStatus Set##Name(bool on) { return SetField(row, on); }                           \
    ::halvex::PIBStatus Get##Name(bool& on) const { return GetField(row, on); }
#define HALVEX_PIB_FORM_FLAG(Name, row) HALVEX_PIB_FLAG_MEMBERS(Name, row)
#define HALVEX_PIB_FORM_BYTES(Name, row) HALVEX_PIB_BYTES_MEMBERS(Name, row, (row).width)
#define HALVEX_PIB_FORM_TEXT(Name, row)                                                            \
    ::halvex::PIBStatus Set##Name(std::string_view t) { return SetText(row, t); }                  \
    ::halvex::PIBStatus Get##Name(std::string_view& t) const { return GetText(row, t); }
// A bit or flag set only when the argument's low byte is exactly 1.
#define HALVEX_PIB_FORM_EXACT1(Name, row)                                                          \
    ::halvex::PIBStatus Set##Name(uint32_t v) { return SetField(row, (v & 0xFFu) == 1 ? 1u : 0u); } \
    ::halvex::PIBStatus Get##Name(bool& on) const { return GetField(row, on); }
// A bit set from bit 0 of the argument only: 2 clears it, 3 sets it.
#define HALVEX_PIB_FORM_BIT0(Name, row)                                                            \
    ::halvex::PIBStatus Set##Name(uint32_t flag) { return SetField(row, flag & 1u); }              \
    ::halvex::PIBStatus Get##Name(bool& on) const { return GetField(row, on); }
#define HALVEX_PIB_FORM_ROW(Name, row)

// Rows whose setter and getter take different forms: a list row
// X(Name, row, SetForm, GetForm) expands through HALVEX_PIB_ACCESSORS into
// Set##Name by the setter form and Get##Name (or Is##Name##Set) by the
// getter form; NONE leaves that side to hand-written members.
#define HALVEX_PIB_ACCESSORS(Name, row, SetForm, GetForm) \
    HALVEX_PIB_SET_##SetForm(Name, row) HALVEX_PIB_GET_##GetForm(Name, row)
// Setter forms.
#define HALVEX_PIB_SET_NONE(Name, row)
#define HALVEX_PIB_SET_NUMBER(Name, row) \
    ::halvex::PIBStatus Set##Name(uint32_t v) { return SetField(row, v); }
// The argument's low byte is tested and stored (256 passes as 0).
#define HALVEX_PIB_SET_LOWBYTE(Name, row) \
    ::halvex::PIBStatus Set##Name(uint32_t v) { return SetField(row, v & 0xFFu); }
// Only the bits of the row's max (2^k - 1) are stored; never refused.
#define HALVEX_PIB_SET_LOWBITS(Name, row) \
    ::halvex::PIBStatus Set##Name(uint32_t v) { return SetField(row, v & (row).max); }
#define HALVEX_PIB_SET_BYTE(Name, row) \
    ::halvex::PIBStatus Set##Name(uint8_t v) { return SetField(row, v); }
#define HALVEX_PIB_SET_WORD(Name, row) \
    ::halvex::PIBStatus Set##Name(uint16_t v) { return SetField(row, v); }
#define HALVEX_PIB_SET_BOOL(Name, row) \
    ::halvex::PIBStatus Set##Name(bool on) { return SetField(row, on); }
// Stores 1 only when the argument's low byte is exactly 1, else 0.
#define HALVEX_PIB_SET_EXACT1(Name, row) \
    ::halvex::PIBStatus Set##Name(uint32_t v) { return SetField(row, (v & 0xFFu) == 1); }
#define HALVEX_PIB_SET_BYTES(Name, row) \
    ::halvex::PIBStatus Set##Name(std::span<const uint8_t, (row).width> src) { return SetField(row, src); }
// Getter forms: the out-parameter's width, a flag (as the row reads it,
// written false on a refusal where the row says so), a status-only query,
// raw bytes.
#define HALVEX_PIB_GET_NONE(Name, row)
#define HALVEX_PIB_GET_U8(Name, row) \
    ::halvex::PIBStatus Get##Name(uint8_t& v) const { return GetNarrow(row, v); }
#define HALVEX_PIB_GET_U16(Name, row) \
    ::halvex::PIBStatus Get##Name(uint16_t& v) const { return GetNarrow(row, v); }
#define HALVEX_PIB_GET_U32(Name, row) \
    ::halvex::PIBStatus Get##Name(uint32_t& v) const { return GetField(row, v); }
#define HALVEX_PIB_GET_BOOL(Name, row) \
    ::halvex::PIBStatus Get##Name(bool& on) const { return GetField(row, on); }
#define HALVEX_PIB_GET_ISSET(Name, row) \
    ::halvex::PIBStatus Is##Name##Set() const { return IsFieldSet(row); }
#define HALVEX_PIB_GET_BYTES(Name, row) \
    ::halvex::PIBStatus Get##Name(std::span<uint8_t, (row).width> dst) const { return GetField(row, dst); }
