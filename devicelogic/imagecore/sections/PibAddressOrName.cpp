#include "devicelogic/imagecore/sections/PibAddressOrName.h"

#include <algorithm>

namespace halvex {

namespace {

constexpr uint8_t kEnableBit = 0x01;
constexpr uint8_t kFormBits = 0x06;
constexpr uint8_t kValueBits = 0x18;

uint8_t Form(uint8_t mode)
{
    return static_cast<uint8_t>((mode & kFormBits) >> 1);
}

// The name in `source`: its bytes before the first zero byte, at most one
// past the limit (enough to see that it is too long).
std::span<const uint8_t> NameOf(std::span<const uint8_t> source)
{
    const auto bounded = source.first(std::min<size_t>(source.size(), kAddressOrNameLimit + 1));
    return bounded.first(static_cast<size_t>(std::find(bounded.begin(), bounded.end(), uint8_t{0}) - bounded.begin()));
}

bool SourceMissing(std::span<const uint8_t> source)
{
    return source.data() == nullptr;
}

// The tests every address-or-name write makes before it writes.
bool WriteFits(uint32_t form, std::span<const uint8_t> source)
{
    if (form > 1) {
        return false;
    }
    if (SourceMissing(source)) {
        return true;
    }
    return form == 0 ? source.size() >= kAddressBytes : NameOf(source).size() <= kAddressOrNameLimit;
}

// Writes the form bits and the field (when a source is given).
void WriteField(std::span<uint8_t> at, uint32_t form, std::span<const uint8_t> source)
{
    at[0] = static_cast<uint8_t>((at[0] & ~kFormBits) | (form << 1));
    if (SourceMissing(source)) {
        return;
    }
    const std::span<uint8_t> field = at.subspan(1, kAddressOrNameField);
    if (form == 0) {
        std::copy_n(source.begin(), kAddressBytes, field.begin());
        return;
    }
    const std::span<const uint8_t> name = NameOf(source);
    std::fill(field.begin(), field.end(), uint8_t{0});
    std::copy(name.begin(), name.end(), field.begin());
}

void SetEnable(uint8_t& mode, bool on)
{
    mode = static_cast<uint8_t>(on ? (mode | kEnableBit) : (mode & ~kEnableBit));
}

// 12 for a form other than 0 and 1 or a name without its terminator.
bool ReadsAsAddressOrName(std::span<const uint8_t> at)
{
    const uint8_t form = Form(at[0]);
    if (form == 0) {
        return true;
    }
    const std::span<const uint8_t> field = at.subspan(1, kAddressOrNameField);
    return form == 1 && std::find(field.begin(), field.end(), uint8_t{0}) != field.end();
}

// The flag, isName and (when wanted) the 65 bytes of a readable field.
PIBStatus ReadField(std::span<uint8_t> at, bool& enable, bool& isName, std::span<uint8_t>* field)
{
    if (!ReadsAsAddressOrName(at)) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    enable = (at[0] & kEnableBit) != 0;
    isName = Form(at[0]) != 0;
    if (field != nullptr) {
        *field = at.subspan(1, kAddressOrNameField);
    }
    return PIBStatus::PIB_OK;
}

bool RuleRefuses(PibSourceRule rule, bool enable, std::span<const uint8_t> source)
{
    return SourceMissing(source) && (rule == PibSourceRule::Always || enable);
}

} // namespace

PIBStatus PibAddressOrName::SetNamed(CPIBAccessorBase& a, const PibAddressOrNameLayout& g, bool enable, uint32_t form,
                                     std::span<const uint8_t> source)
{
    std::span<uint8_t> at;
    if (const PIBStatus s = a.GatedBytes(g.named, 1 + kAddressOrNameField, at); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (RuleRefuses(g.sourceRule, enable, source) || !WriteFits(form, source)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    SetEnable(at[0], enable);
    WriteField(at, form, source);
    return PIBStatus::PIB_OK;
}

PIBStatus PibAddressOrName::GetNamed(const CPIBAccessorBase& a, const PibAddressOrNameLayout& g, bool& enable,
                                     bool& isName, std::span<uint8_t>* field)
{
    std::span<uint8_t> at;
    if (const PIBStatus s = a.GatedBytes(g.named, 1 + kAddressOrNameField, at); s != PIBStatus::PIB_OK) {
        return s;
    }
    return ReadField(at, enable, isName, field);
}

PIBStatus PibAddressOrName::SetFlagged(CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index,
                                       bool enable, std::span<const uint8_t> source)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = a.GatedBytes(g.flagged, kAddressEntries * kFlaggedEntrySize, table);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kAddressEntries || RuleRefuses(g.sourceRule, enable, source) ||
        (!SourceMissing(source) && source.size() < kAddressBytes)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = table.subspan(index * kFlaggedEntrySize, kFlaggedEntrySize);
    SetEnable(entry[0], enable);
    if (!SourceMissing(source)) {
        std::copy_n(source.begin(), kAddressBytes, entry.begin() + 1);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus PibAddressOrName::GetFlagged(const CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index,
                                       bool& enable, std::span<uint8_t>* address)
{
    enable = false;
    std::span<uint8_t> table;
    if (const PIBStatus s = a.GatedBytes(g.flagged, kAddressEntries * kFlaggedEntrySize, table);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kAddressEntries) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = table.subspan(index * kFlaggedEntrySize, kFlaggedEntrySize);
    enable = (entry[0] & kEnableBit) != 0;
    if (address != nullptr) {
        *address = entry.subspan(1, kAddressBytes);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus PibAddressOrName::SetEntry(CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index,
                                     bool enable, uint32_t value, uint32_t form, std::span<const uint8_t> source)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = a.GatedBytes(g.entries, kAddressEntries * kNamedEntrySize, table);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kAddressEntries || value > 3 || SourceMissing(source) || !WriteFits(form, source)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = table.subspan(index * kNamedEntrySize, kNamedEntrySize);
    entry[0] = static_cast<uint8_t>((entry[0] & ~kValueBits) | (value << 3));
    // A name entry is on only with a name.
    SetEnable(entry[0], enable && (form == 0 || !NameOf(source).empty()));
    WriteField(entry, form, source);
    return PIBStatus::PIB_OK;
}

PIBStatus PibAddressOrName::GetEntry(const CPIBAccessorBase& a, const PibAddressOrNameLayout& g, uint32_t index,
                                     bool& enable, uint32_t& value, bool& isName, std::span<uint8_t>* field)
{
    if (g.clearEntryFlag) {
        enable = false;
    }
    std::span<uint8_t> table;
    if (const PIBStatus s = a.GatedBytes(g.entries, kAddressEntries * kNamedEntrySize, table);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kAddressEntries) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = table.subspan(index * kNamedEntrySize, kNamedEntrySize);
    enable = false;
    value = (entry[0] & kValueBits) >> 3;
    return ReadField(entry, enable, isName, field);
}

} // namespace halvex
