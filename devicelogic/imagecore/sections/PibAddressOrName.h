#pragma once
// The group of address fields of the families' text areas (Ettrin from
// 18971, Brivo from 15192): a field that holds a 4-byte address or a name
// behind an address-or-name byte, three entries of a flag and an address,
// and three address-or-name entries with a 2-bit value.
//
// Address-or-name byte: bit 0 the enable flag, bits 1-2 the form (0: the 65
// bytes behind it start with a 4-byte address; 1: they hold a name of at
// most 64 characters), bits 3-4 (entries only) a value 0..3.

#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

// When the single field and the flagged entries refuse a missing source (8).
enum class PibSourceRule : uint8_t {
    Always,       // a missing source is refused
    WhenEnabling, // refused only with the enable flag set; else nothing is copied
};

struct PibAddressOrNameLayout {
    uint32_t named = 0;        // the address-or-name byte and its 65 bytes
    uint32_t flagged = 0;      // 3 entries of 5 bytes: bit 0 the flag, then 4 bytes
    uint32_t entries = 0;      // 3 entries of 66 bytes: address-or-name byte, 65 bytes
    PibSourceRule sourceRule = PibSourceRule::Always;
    bool clearEntryFlag = false; // the entries' getter clears its flag on any refusal
};

inline constexpr uint32_t kAddressOrNameField = 65;
inline constexpr uint32_t kAddressOrNameLimit = 64;
inline constexpr uint32_t kAddressBytes = 4;
inline constexpr uint32_t kAddressEntries = 3;
inline constexpr uint32_t kFlaggedEntrySize = 1 + kAddressBytes;
inline constexpr uint32_t kNamedEntrySize = 1 + kAddressOrNameField;

// A source is its bytes; an empty span (no data) is a missing one. A name
// ends at its first zero byte or at the source's end.
struct PibAddressOrName {
    // Form 0: the flag and form 0, then the source's first 4 bytes (when
    // given); form 1: a name of at most 64 characters, the flag and form 1,
    // then the 65 bytes zeroed and the name copied (when given). 8, nothing
    // written: another form, a name too long, a source the rule refuses or
    // an address source of fewer than 4 bytes. Bits 3-7 are kept.
    static PIBStatus SetNamed(CPIBAccessorBase& a, const PibAddressOrNameLayout& g, bool enable, uint32_t form,
                              std::span<const uint8_t> source);
    // 12, nothing written: a form other than 0 and 1, or a name without a
    // terminator in its 65 bytes. Else the flag, isName (form 1) and, when
    // wanted, the 65 bytes behind the byte.
    static PIBStatus GetNamed(const CPIBAccessorBase& a, const PibAddressOrNameLayout& g, bool& enable, bool& isName,
                              std::span<uint8_t>* field = nullptr);
    // Entry `index` (0..2, else 8): bit 0 = enable, the other bits kept, and
    // the source's first 4 bytes behind it when given (the rule as above).
    static PIBStatus SetFlagged(CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index, bool enable,
                                std::span<const uint8_t> source);
    // enable is cleared first (on every refusal too); then bit 0 and, when
    // wanted, the entry's 4 address bytes.
    static PIBStatus GetFlagged(const CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index,
                                bool& enable, std::span<uint8_t>* address = nullptr);
    // Every test first (index above 2, form above 1, a missing source, value
    // above 3, a name too long, an address source under 4 bytes: 8, nothing
    // written); then bits 3-4 = value; form 0: bit 0 = enable, the 4 bytes;
    // form 1: bit 0 = enable and a name that is not empty, the 65 bytes
    // zeroed and the name copied.
    static PIBStatus SetEntry(CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index, bool enable,
                              uint32_t value, uint32_t form, std::span<const uint8_t> source);
    // Index above 2: 8. enable = 0 and value = bits 3-4, then 12 as
    // GetNamed; else the flag, isName and, when wanted, the 65 bytes.
    static PIBStatus GetEntry(const CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index,
                              bool& enable, uint32_t& value, bool& isName, std::span<uint8_t>* field = nullptr);
};

} // namespace halvex
