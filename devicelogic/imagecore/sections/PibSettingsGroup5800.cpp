#include "devicelogic/imagecore/sections/PibSettingsGroup5800.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kGroupBytes = 42;

bool UnitsOf64k(uint32_t v)
{
    return v == 0 || InRange(v, 65536, 16777216);
}

} // namespace

bool CheckSection5800(std::span<const uint8_t> block, uint32_t base)
{
    if (!RangeInside(base, kGroupBytes, block.size())) {
        return false;
    }
    const std::span<const uint8_t> b = block.subspan(base, kGroupBytes);
    if (b[1] == 1 && !InRange(LoadLe16(b.data() + 2), 100, 1000)) {
        return false;
    }
    const uint8_t mode = b[4];
    if (mode >= 3) {
        return false;
    }
    const auto flags = b.subspan(5, 4);
    const auto block16 = b.subspan(11, 16);
    if (mode == 0 && (std::any_of(flags.begin(), flags.end(), [](uint8_t v) { return v == 1; }) ||
                      std::any_of(block16.begin(), block16.end(), [](uint8_t v) { return v != 0; }))) {
        return false;
    }
    if (mode == 1 && (b[5] == 0 || b[6] == 0 || b[7] == 0)) {
        return false;
    }
    if (!UnitsOf64k(LoadLe32(b.data() + 27)) || !UnitsOf64k(LoadLe32(b.data() + 31)) || b[35] >= 16) {
        return false;
    }
    if (b[36] == 1 && !(InRange(LoadLe16(b.data() + 37), 4, 1440) && InRange(LoadLe16(b.data() + 39), 4, 1440))) {
        return false;
    }
    return b[41] < 66;
}

} // namespace halvex
