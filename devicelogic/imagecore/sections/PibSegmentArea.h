#pragma once
// A data area that three segments share, packed from its start in the order
// 0, 1, 2, with their lengths in three u16 in front of it (Ettrin 10664 and
// 10670, Brivo 12348 and 12354); only the area's size differs by family.

#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

struct PibSegmentArea {
    static constexpr uint32_t kSegments = 3;

    uint32_t lengths = 0; // u16 lengths of segments 0, 1, 2
    uint32_t area = 0;    // the area's first byte
    uint32_t size = 0;    // the area's bytes

    // Replaces segment `segment` by `length` bytes of `data`; the segments
    // behind it move to follow it (the bytes behind the last one are not
    // cleared), length 0 empties it. 8, nothing written: segment above 2,
    // stored lengths that already add up to more than the area (a corrupt
    // block: no move may run past it), length above the room (the area less
    // the other two), or length > 0 with fewer bytes of data.
    PIBStatus Set(CPIBAccessorBase& a, uint32_t segment, uint32_t length, std::span<const uint8_t> data) const;
    // length = the segment's stored length (segment above 2: 8). With a
    // place wanted and a length above 0: the segment's bytes in the block,
    // or 12 when it does not lie inside the area (place untouched).
    PIBStatus Get(const CPIBAccessorBase& a, uint32_t segment, uint32_t& length,
                  std::span<uint8_t>* place = nullptr) const;
    // Section check: the three lengths add up to at most the area; false
    // when they lie outside `block`.
    [[nodiscard]] bool Check(std::span<const uint8_t> block) const;
};

} // namespace halvex
