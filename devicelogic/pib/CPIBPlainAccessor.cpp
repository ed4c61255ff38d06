#include "devicelogic/pib/CPIBPlainAccessor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kHeaderBytesRead = 258;
constexpr uint32_t kNameLimit = 64;
constexpr uint32_t kEntry5Size = 5;
constexpr uint32_t kEntry66Size = 66;
constexpr uint32_t kEntryCount = 3;
constexpr uint32_t kWord8084 = 8084;

// Length of a text of at most `limit` characters, or limit + 1 when longer.
size_t BoundedLength(const uint8_t* text, size_t limit)
{
    const void* zero = std::memchr(text, 0, limit + 1);
    return zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - text) : limit + 1;
}

// Length of a caller's text, reading no further than limit + 1 characters.
size_t CallerTextLength(const char* text, size_t limit)
{
    return strnlen(text, limit + 1);
}

// Length of a name in a sized source: up to its first zero or the source's
// end, looking at no more than limit + 1 bytes.
size_t NameLength(std::span<const uint8_t> source, size_t limit)
{
    const size_t look = std::min(source.size(), limit + 1);
    const auto zero = std::find(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(look), uint8_t{0});
    return static_cast<size_t>(zero - source.begin());
}

constexpr size_t kAddressBytes = 4;

// Bits 0 (flag) and 1..2 (kind) of an address-or-name byte; others kept.
uint8_t WithFlagAndKind(uint8_t byte, bool flag, uint32_t kind)
{
    return static_cast<uint8_t>((byte & ~0x07u) | (flag ? 1u : 0u) | (kind << 1));
}

// What follows an address-or-name byte: kind 0 the 4 address bytes, kind 1
// the name of nameLength characters and its zero. Nothing without a source.
void WriteAddressOrName(std::span<uint8_t> place, uint32_t kind, std::span<const uint8_t> source, size_t nameLength)
{
    if (source.empty()) {
        return;
    }
    if (kind == 0) {
        std::copy_n(source.begin(), kAddressBytes, place.begin() + 1);
    } else {
        std::copy_n(source.begin(), nameLength, place.begin() + 1);
        place[1 + nameLength] = 0;
    }
}

} // namespace

bool CPIBPlainAccessor::HeaderRule(std::span<const uint8_t> b)
{
    if (b.size() < kHeaderBytesRead) {
        return false;
    }
    return (b[12] & 0x01) == 0 && b[244] <= 4 && b[245] <= 2 && b[246] <= 2 && (b[254] & 0xE0) == 0 &&
           !(b[256] == 1 && b[257] > 1);
}

bool CPIBPlainAccessor::TextAreaRule(std::span<const uint8_t> block, const PlainTailLayout& layout)
{
    for (const uint32_t text : {layout.text1, layout.text2, layout.text3}) {
        if (!RangeInside(text, kTextLimit + 1, block.size()) ||
            BoundedLength(block.data() + text, kTextLimit) > kTextLimit) {
            return false;
        }
    }
    if (!RangeInside(layout.bufferLengths, 6, block.size())) {
        return false;
    }
    const uint8_t* lengths = block.data() + layout.bufferLengths;
    const uint32_t sum = uint32_t{LoadLe16(lengths)} + LoadLe16(lengths + 2) + LoadLe16(lengths + 4);
    return sum <= kSharedBufferSize;
}

bool CPIBPlainAccessor::CrossFieldCommonPart(std::span<const uint8_t> b)
{
    return RangeInside(kWord8084, 2, b.size()) && (LoadLe16(b.data() + kWord8084) & 0x1000) != 0 && b[256] == 1 &&
           b[257] == 1;
}

bool CPIBPlainAccessor::ListCountsFit(std::span<const uint8_t> block, size_t counts)
{
    if (!RangeInside(counts, kListHeaderSize, block.size())) {
        return false;
    }
    const uint32_t sum = uint32_t{block[counts]} + block[counts + 1] + block[counts + 2] + block[counts + 3];
    return sum <= kAddressListEntries;
}

bool CPIBPlainAccessor::WalkAreas(std::span<const uint8_t> block, std::span<const PlainPibArea> areas)
{
    return std::all_of(areas.begin(), areas.end(), [block](const PlainPibArea& area) {
        return RangeInside(area.offset, area.size, block.size()) && (area.rule == nullptr || area.rule(block));
    });
}

PIBStatus CPIBPlainAccessor::SetTextField(const PibField& f, const char* text, PibGate gate)
{
    if (const PIBStatus s = Gate(gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const size_t limit = f.width - 1u;
    if (text == nullptr) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const size_t length = CallerTextLength(text, limit);
    if (length > limit) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> place = Bytes(f.offset, f.width);
    if (place.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    // The text and its zero; bytes of the field behind it keep what they held.
    std::memcpy(place.data(), text, length);
    place[length] = 0;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetValueOr3600(const PibField& f, uint32_t v)
{
    if (v != 0) {
        return SetField(f, v);
    }
    uint32_t stored = 0;
    if (const PIBStatus s = GetField(f, stored); s != PIBStatus::PIB_OK) {
        return s;
    }
    return stored == 0 ? SetField(f, 3600) : PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SharedBufferOf(uint32_t number, SharedBuffer& shared) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (number > 2) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    shared.lengthBytes = Bytes(m_layout->bufferLengths, 6);
    shared.buffer = Bytes(m_layout->buffer, kSharedBufferSize);
    if (shared.lengthBytes.empty() || shared.buffer.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        shared.lengths[i] = LoadLe16(shared.lengthBytes.data() + 2 * i);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetSharedText(uint32_t number, std::span<const uint8_t> text)
{
    SharedBuffer shared;
    if (const PIBStatus s = SharedBufferOf(number, shared); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::array<uint32_t, 3>& lengths = shared.lengths;
    const std::span<uint8_t> buffer = shared.buffer;
    const std::span<uint8_t> lengthBytes = shared.lengthBytes;
    // Stored lengths past the buffer (changed since validation) would move
    // bytes outside it: refused.
    if (lengths[0] + lengths[1] + lengths[2] > kSharedBufferSize) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    const uint32_t others = lengths[0] + lengths[1] + lengths[2] - lengths[number];
    if (text.size() > kSharedBufferSize - others) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    uint32_t start = 0;
    for (uint32_t i = 0; i < number; ++i) {
        start += lengths[i];
    }
    uint32_t tail = 0;
    for (uint32_t i = number + 1; i < 3; ++i) {
        tail += lengths[i];
    }
    // The texts behind this one move to follow its new end directly.
    const auto length = static_cast<uint32_t>(text.size());
    std::memmove(buffer.data() + start + length, buffer.data() + start + lengths[number], tail);
    std::copy(text.begin(), text.end(), buffer.begin() + start);
    StoreLe16(lengthBytes.data() + 2 * number, static_cast<uint16_t>(length));
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetTextMode(bool flag, uint32_t kind, std::span<const uint8_t> source)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    const bool sourceMissing = source.empty() && (flag || !m_layout->nullDataWhenOff);
    if (sourceMissing || kind > 1 || (kind == 0 && !source.empty() && source.size() < kAddressBytes)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const size_t textLength = kind == 1 ? NameLength(source, kNameLimit) : 0;
    if (textLength > kNameLimit) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> place = Bytes(m_layout->textMode, 1 + kNameLimit + 1);
    if (place.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    place[0] = WithFlagAndKind(place[0], flag, kind);
    WriteAddressOrName(place, kind, source, textLength);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetEntry5(uint32_t index, bool flag, std::span<const uint8_t> source)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    const bool sourceMissing = source.empty() && (flag || !m_layout->nullDataWhenOff);
    if (index >= kEntryCount || sourceMissing || (!source.empty() && source.size() < kAddressBytes)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = Bytes(m_layout->entries5 + index * kEntry5Size, kEntry5Size);
    if (entry.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    entry[0] = static_cast<uint8_t>((entry[0] & ~0x01u) | (flag ? 1u : 0u));
    if (!source.empty()) {
        std::copy_n(source.begin(), kAddressBytes, entry.begin() + 1);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetEntry66(uint32_t index, bool flag, uint32_t value, uint32_t kind,
                                        std::span<const uint8_t> source)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    const bool sourceMissing = source.empty() && (flag || !m_layout->nullDataWhenOff);
    const bool shortAddress = kind == 0 && !source.empty() && source.size() < kAddressBytes;
    if (index >= kEntryCount || kind > 1 || sourceMissing || shortAddress || value > 3) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    // Every test comes before the first write.
    const size_t textLength = kind == 1 ? NameLength(source, kNameLimit) : 0;
    if (textLength > kNameLimit) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = Bytes(m_layout->entries66 + index * kEntry66Size, kEntry66Size);
    if (entry.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    const bool on = kind == 0 ? flag : (flag && textLength > 0);
    const uint8_t withValue = static_cast<uint8_t>((entry[0] & ~0x18u) | (value << 3));
    entry[0] = WithFlagAndKind(withValue, on, kind);
    WriteAddressOrName(entry, kind, source, textLength);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetList(uint32_t offset, std::span<const uint8_t, 4> counts,
                                     std::span<const uint8_t> entries)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::span<uint8_t> place = Bytes(offset, static_cast<uint32_t>(kListHeaderSize + entries.size()));
    if (place.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    std::copy(counts.begin(), counts.end(), place.begin());
    std::copy(entries.begin(), entries.end(), place.begin() + kListHeaderSize);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetText65Compat(std::span<const uint8_t, 65> bytes)
{
    if (const PIBStatus s = Gate(PibGate::FirstMinimum); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::span<uint8_t> place = Bytes(m_layout->text65, 65);
    if (place.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    std::copy(bytes.begin(), bytes.end(), place.begin());
    return PIBStatus::PIB_OK;
}

// ---- read side of the tail ------------------------------------------------------

PIBStatus CPIBPlainAccessor::GetTextField(const PibField& f, std::span<const uint8_t>& text) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(f.offset, f.width, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    // The scan stops at the field's end: a text without its zero is too long.
    const size_t limit = f.width - 1u;
    const size_t length = BoundedLength(place.data(), limit);
    if (length > limit) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    text = place.first(length);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetBoundedByte(const PibField& f, uint8_t& v) const
{
    uint32_t stored = 0;
    if (const PIBStatus s = GetField(f, stored); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (stored > f.max) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    v = static_cast<uint8_t>(stored);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetValueOr3600(const PibField& f, uint32_t& v) const
{
    uint32_t stored = 0;
    if (const PIBStatus s = GetField(f, stored); s != PIBStatus::PIB_OK) {
        return s;
    }
    v = stored != 0 ? stored : 3600;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetPlace(const PibField& f, std::span<const uint8_t>& place) const
{
    return GetAreaPlace(f.offset, f.offset + f.width, place);
}

PIBStatus CPIBPlainAccessor::GetAreaPlace(uint32_t offset, uint32_t areaEnd, std::span<const uint8_t>& place) const
{
    std::span<uint8_t> found;
    if (const PIBStatus s = GatedBytes(offset, areaEnd - offset, found); s != PIBStatus::PIB_OK) {
        return s;
    }
    place = found;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetSharedText(uint32_t number, uint32_t& length, std::span<const uint8_t>* place) const
{
    SharedBuffer shared;
    if (const PIBStatus s = SharedBufferOf(number, shared); s != PIBStatus::PIB_OK) {
        return s;
    }
    length = shared.lengths[number];
    if (length == 0 || place == nullptr) {
        return PIBStatus::PIB_OK;
    }
    // Summed wide: earlier lengths past the buffer never wrap into a place.
    uint32_t before = 0;
    for (uint32_t i = 0; i < number; ++i) {
        before += shared.lengths[i];
    }
    if (before > kSharedBufferSize || kSharedBufferSize - before < length) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    *place = shared.buffer.subspan(before, length);
    return PIBStatus::PIB_OK;
}

namespace {

// Kind 0: the 4-byte value; kind 1: the name (at most 64 characters, its
// zero inside the 65 bytes). Bits 1-2 of the mode byte.
struct AddressOrName {
    uint8_t kind = 0;
    size_t nameLength = 0;
};

std::optional<AddressOrName> ReadAddressOrName(std::span<const uint8_t> place)
{
    const auto kind = static_cast<uint8_t>((place[0] >> 1) & 0x03u);
    if (kind > 1) {
        return std::nullopt;
    }
    const size_t length = kind == 1 ? BoundedLength(place.data() + 1, kNameLimit) : 0;
    if (length > kNameLimit) {
        return std::nullopt;
    }
    return AddressOrName{kind, length};
}

std::span<const uint8_t> ValueOrName(std::span<const uint8_t> place, const AddressOrName& a)
{
    return a.kind == 0 ? place.subspan(1, kAddressBytes) : place.subspan(1, a.nameLength);
}

} // namespace

PIBStatus CPIBPlainAccessor::GetTextMode(uint8_t& flag, uint8_t& hasText, std::span<const uint8_t>* place) const
{
    std::span<uint8_t> entry;
    if (const PIBStatus s = GatedBytes(m_layout->textMode, 1 + kNameLimit + 1, entry); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::optional<AddressOrName> a = ReadAddressOrName(entry);
    if (!a) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    flag = entry[0] & 0x01u;
    hasText = a->kind;
    if (place != nullptr) {
        *place = ValueOrName(entry, *a);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetEntry5(uint8_t index, uint8_t& flag, std::span<const uint8_t>* place) const
{
    flag = 0;
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEntryCount) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = Bytes(m_layout->entries5 + index * kEntry5Size, kEntry5Size);
    if (entry.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    flag = entry[0] & 0x01u;
    if (place != nullptr) {
        *place = entry.subspan(1, kAddressBytes);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetEntry66(uint8_t index, uint8_t& flag, uint8_t& mode, uint8_t& hasText,
                                        std::span<const uint8_t>* place) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEntryCount) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> entry = Bytes(m_layout->entries66 + index * kEntry66Size, kEntry66Size);
    if (entry.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    // The flag and the 2-bit value are written before the kind is judged.
    flag = 0;
    mode = static_cast<uint8_t>((entry[0] >> 3) & 0x03u);
    const std::optional<AddressOrName> a = ReadAddressOrName(entry);
    if (!a) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    flag = entry[0] & 0x01u;
    hasText = a->kind;
    if (place != nullptr) {
        *place = ValueOrName(entry, *a);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetList(uint32_t offset, std::span<uint8_t, 4> counts, std::span<uint8_t> entries) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(offset, static_cast<uint32_t>(kListHeaderSize + entries.size()), place);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    std::copy_n(place.begin(), counts.size(), counts.begin());
    std::copy(place.begin() + kListHeaderSize, place.end(), entries.begin());
    return PIBStatus::PIB_OK;
}

} // namespace halvex
