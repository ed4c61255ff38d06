#include "devicelogic/imagecore/ettrin/EttrinSectionChecks.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"
#include "devicelogic/imagecore/sections/PibSettingsGroup5800.h"

namespace halvex::ettrin {

namespace {

constexpr uint32_t kLevels = 1792;
constexpr uint32_t kValues1796 = 1796;
constexpr uint32_t kValue1812 = 1812;
constexpr uint32_t kShares = 3720;
constexpr uint32_t kByte4242 = 4242;
constexpr uint32_t kSection7440 = 7440;
constexpr uint32_t kLength20379 = 20379;
constexpr uint32_t kTwoPartSelector = 76;
constexpr uint32_t kPartSize = 36;
constexpr uint32_t kTexts[] = {9881, 10140, 10397};
constexpr uint32_t kTextField = 257;

bool PartPasses(std::span<const uint8_t> p)
{
    const uint64_t a = LoadLe32(p.data());
    const uint64_t b = LoadLe32(p.data() + 16);
    const uint64_t c = LoadLe32(p.data() + 8);
    const uint64_t d = LoadLe32(p.data() + 24);
    // a + b in 64 bits: a sum that wraps in 32 bits must not pass.
    const bool lengths = a >= 40 && b >= 40 && (a != b ? a + b <= 2000 : a <= 2000);
    const bool spans = InRange(c, 20, 1000000) && InRange(d, 20, 1000000);
    const bool steps = a % 20 == 0 && b % 20 == 0 && c % 20 == 0 && d % 20 == 0;
    return lengths && spans && steps && p[4] == 0 && p[20] == 0 && p[13] <= 100 && LoadLe32(p.data() + 32) <= 25000;
}

} // namespace

bool CheckSection1792(std::span<const uint8_t> block)
{
    if (!RangeInside(kLevels, kShares + 4 - kLevels, block.size())) {
        return false;
    }
    const auto levels = block.subspan(kLevels, 4);
    if (std::any_of(levels.begin(), levels.end(), [](uint8_t v) { return v > 3; })) {
        return false;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (!InRange(LoadLe32(block.data() + kValues1796 + 4 * i), 10000, 65000000)) {
            return false;
        }
    }
    if (!InRange(LoadLe32(block.data() + kValue1812), 300000, 2000000) ||
        !CPIBAccessor_Ettrin::RuleTables::Check(block)) {
        return false;
    }
    const auto shares = block.subspan(kShares, 4);
    uint32_t sum = 0;
    for (const uint8_t share : shares) {
        sum += share;
    }
    return sum <= 100;
}

bool CheckRangeSection(std::span<const uint8_t> block)
{
    return kEttrinRangeList.Check(block) && RangeInside(kByte4242, 1, block.size()) && block[kByte4242] <= 2;
}

bool CheckSlots4440(std::span<const uint8_t> block)
{
    for (uint32_t s = 0; s < kEttrinSlotCount; ++s) {
        const uint32_t at = kEttrinSlots + kEttrinSlotSize * s + 60;
        if (!RangeInside(at, 4, block.size()) || LoadLe32(block.data() + at) > 1) {
            return false;
        }
    }
    return true;
}

bool CheckSection7440(std::span<const uint8_t> block)
{
    if (!CheckSection5800(block, kSection7440)) {
        return false;
    }
    // CheckSection5800 held, so 7440..7481 lie inside the block.
    const uint8_t mode = block[7444];
    const bool flag7448 = block[7448] == 1;
    const bool flag7449 = block[7449] == 1;
    return !(mode == 0 && flag7449) && !(mode == 1 && flag7448 && flag7449);
}

bool CheckSection7700(std::span<const uint8_t> block)
{
    return PibGroup6016::Check(block, kEttrinGroup7700);
}

bool CheckSection9236(std::span<const uint8_t> block)
{
    return PibGroup7552::Check(block, kEttrinGroup9236);
}

bool CheckTwoPartRecord(std::span<const uint8_t> record)
{
    if (record.size() <= kTwoPartSelector) {
        return false;
    }
    switch (record[kTwoPartSelector]) {
    case 0:
        return true;
    case 1:
        return PartPasses(record.first(kPartSize));
    case 2:
        return PartPasses(record.first(kPartSize)) && PartPasses(record.subspan(kPartSize, kPartSize));
    default:
        return false;
    }
}

bool CheckSection9880(std::span<const uint8_t> block)
{
    for (const uint32_t at : kTexts) {
        if (!RangeInside(at, kTextField, block.size())) {
            return false;
        }
        const auto field = block.subspan(at, kTextField);
        if (std::find(field.begin(), field.end(), uint8_t{0}) == field.end()) {
            return false;
        }
    }
    return kEttrinSegments.Check(block);
}

bool CheckBlock19928(std::span<const uint8_t> block)
{
    return RangeInside(kLength20379, 2, block.size()) && LoadLe16(block.data() + kLength20379) <= kEttrinBlock19928Size;
}

void CopyUpToFour(std::span<uint8_t, 4> destination, std::span<const uint8_t> source, size_t length)
{
    const size_t n = std::min({length, destination.size(), source.size()});
    std::copy_n(source.begin(), n, destination.begin());
}

} // namespace halvex::ettrin
