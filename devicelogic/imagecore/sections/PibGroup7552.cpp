#include "devicelogic/imagecore/sections/PibGroup7552.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kGroupBytes = 310;
constexpr uint32_t kValue = 2;       // u32, first bytes of the 48-byte block
constexpr uint32_t kLimit = 298;     // u32 the mode-2048 rule compares
constexpr uint32_t kByte307 = 307;

} // namespace

bool PibGroup7552::IsMode(uint32_t mode)
{
    return mode == 0 || mode == 512 || mode == 2048 || mode == 8192 || mode == 32768;
}

bool PibGroup7552::Check(std::span<const uint8_t> block, const PibGroup7552Layout& g)
{
    if (!RangeInside(g.base, kGroupBytes, block.size())) {
        return false;
    }
    const std::span<const uint8_t> b = block.subspan(g.base, kGroupBytes);
    const uint32_t mode = LoadLe16(b.data());
    if (mode == 0) {
        return true;
    }
    const uint64_t value = LoadLe32(b.data() + kValue);
    const uint64_t limit = LoadLe32(b.data() + kLimit);
    if (mode == 2048) {
        if (!InRange(value, 50, 144000) || 100 * value <= limit) {
            return false;
        }
    } else if (mode == 32768) {
        if (!InRange(value, 5, 10) || !InRange(limit, 12, 14)) {
            return false;
        }
    } else {
        return false;
    }
    if (b[10] != 0 && b[11] > 12) {
        return false;
    }
    const uint32_t levels = b[16];
    if (levels > 2 || std::any_of(b.begin() + 12, b.begin() + 12 + levels, [](uint8_t v) { return v > 12; })) {
        return false;
    }
    return CheckItemList(block, Group7552ListA(g.base), g.items, true) &&
           CheckItemList(block, Group7552ListB(g.base), g.items, false) && b[kByte307] <= 2;
}

} // namespace halvex
