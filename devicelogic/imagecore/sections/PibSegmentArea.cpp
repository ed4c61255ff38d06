#include "devicelogic/imagecore/sections/PibSegmentArea.h"

#include <array>
#include <cstring>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

std::array<uint32_t, PibSegmentArea::kSegments> Lengths(std::span<const uint8_t> bytes)
{
    return {LoadLe16(bytes.data()), LoadLe16(bytes.data() + 2), LoadLe16(bytes.data() + 4)};
}

// Sums in 64 bits: three stored u16 never wrap.
uint64_t Sum(const std::array<uint32_t, PibSegmentArea::kSegments>& len, uint32_t from, uint32_t to)
{
    uint64_t sum = 0;
    for (uint32_t k = from; k < to; ++k) {
        sum += len[k];
    }
    return sum;
}

// The gate, the lengths and the area inside the block, then the segment
// number (8 above 2).
PIBStatus Places(const CPIBAccessorBase& a, const PibSegmentArea& g, uint32_t segment, std::span<uint8_t>& head,
                 std::span<uint8_t>& bytes)
{
    if (const PIBStatus s = a.GatedBytes(g.lengths, 2 * PibSegmentArea::kSegments, head); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (const PIBStatus s = a.GatedBytes(g.area, g.size, bytes); s != PIBStatus::PIB_OK) {
        return s;
    }
    return segment < PibSegmentArea::kSegments ? PIBStatus::PIB_OK : PIBStatus::PIB_OUT_OF_RANGE;
}

} // namespace

PIBStatus PibSegmentArea::Set(CPIBAccessorBase& a, uint32_t segment, uint32_t length,
                              std::span<const uint8_t> data) const
{
    std::span<uint8_t> head;
    std::span<uint8_t> bytes;
    if (const PIBStatus s = Places(a, *this, segment, head, bytes); s != PIBStatus::PIB_OK) {
        return s;
    }
    const auto len = Lengths(head);
    const uint64_t total = Sum(len, 0, kSegments);
    const uint64_t others = total - len[segment];
    if (total > size || length > size - others || (length > 0 && data.size() < length)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const uint64_t start = Sum(len, 0, segment);
    const uint64_t tail = Sum(len, segment + 1, kSegments);
    // Overlapping moves inside the area: start + max(old, new) + tail <= size.
    std::memmove(bytes.data() + start + length, bytes.data() + start + len[segment], tail);
    if (length > 0) {
        std::memmove(bytes.data() + start, data.data(), length);
    }
    StoreLe16(head.data() + 2 * segment, static_cast<uint16_t>(length));
    return PIBStatus::PIB_OK;
}

PIBStatus PibSegmentArea::Get(const CPIBAccessorBase& a, uint32_t segment, uint32_t& length,
                              std::span<uint8_t>* place) const
{
    std::span<uint8_t> head;
    std::span<uint8_t> bytes;
    if (const PIBStatus s = Places(a, *this, segment, head, bytes); s != PIBStatus::PIB_OK) {
        return s;
    }
    const auto len = Lengths(head);
    length = len[segment];
    if (length == 0 || place == nullptr) {
        return PIBStatus::PIB_OK;
    }
    const uint64_t start = Sum(len, 0, segment);
    if (!RangeInside(start, length, size)) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    *place = bytes.subspan(start, length);
    return PIBStatus::PIB_OK;
}

bool PibSegmentArea::Check(std::span<const uint8_t> block) const
{
    if (!RangeInside(lengths, 2 * kSegments, block.size())) {
        return false;
    }
    return Sum(Lengths(block.subspan(lengths)), 0, kSegments) <= size;
}

} // namespace halvex
