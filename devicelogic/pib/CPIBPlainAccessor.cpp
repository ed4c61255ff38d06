#include "devicelogic/pib/CPIBPlainAccessor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kHeaderBytesRead = 258;
constexpr uint32_t kWord8084 = 8084;

// Length of a text of at most `limit` characters, or limit + 1 when longer.
size_t BoundedLength(const uint8_t* text, size_t limit)
{
    const void* zero = std::memchr(text, 0, limit + 1);
    return zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - text) : limit + 1;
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
    return layout.buffer.Check(block);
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

PIBStatus CPIBPlainAccessor::SetTextField(const PibField& f, const char* text)
{
    if (text == nullptr) {
        const PIBStatus s = CheckState();
        return s != PIBStatus::PIB_OK ? s : PIBStatus::PIB_OUT_OF_RANGE;
    }
    // Looked at no further than one past the limit: enough to refuse it.
    return SetText(f, std::string_view(text, strnlen(text, f.max + 1u)));
}

PIBStatus CPIBPlainAccessor::SetList(uint32_t offset, std::span<const uint8_t, 4> counts,
                                     std::span<const uint8_t> entries)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(offset, static_cast<uint32_t>(kListHeaderSize + entries.size()), place);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    std::copy(counts.begin(), counts.end(), place.begin());
    std::copy(entries.begin(), entries.end(), place.begin() + kListHeaderSize);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetText65Compat(std::span<const uint8_t, 65> bytes)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(m_layout->text65, 65, place, PibGate::FirstMinimum); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::copy(bytes.begin(), bytes.end(), place.begin());
    return PIBStatus::PIB_OK;
}

// ---- read side of the tail ------------------------------------------------------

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

PIBStatus CPIBPlainAccessor::GetTablePlace(uint32_t offset, uint32_t width, std::span<const uint8_t>& place,
                                           uint32_t& length) const
{
    std::span<uint8_t> table;
    if (const PIBStatus s = GatedBytes(offset, width, table); s != PIBStatus::PIB_OK) {
        return s;
    }
    place = table;
    length = width;
    return PIBStatus::PIB_OK;
}

} // namespace halvex
