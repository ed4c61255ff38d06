#include "devicelogic/pib/detail/PlainImageRules.h"

#include <cstring>

namespace halvex::pib::detail {

namespace {

constexpr std::size_t kHeaderBytesRead = 258;
constexpr std::size_t kTextLimit = 256;
constexpr std::uint32_t kSharedBufferSize = 2560;

std::uint16_t LoadU16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A text of at most 256 characters has its zero byte within 257 bytes.
bool TextFits(std::span<const std::uint8_t> block, std::uint32_t at)
{
    if (at + kTextLimit + 1 > block.size()) {
        return false;
    }
    const auto* p = block.data() + at;
    return std::memchr(p, 0, kTextLimit + 1) != nullptr;
}

} // namespace

bool PlainHeaderRule(std::span<const std::uint8_t> b)
{
    if (b.size() < kHeaderBytesRead) {
        return false;
    }
    return (b[12] & 0x01) == 0 && b[244] <= 4 && b[245] <= 2 && b[246] <= 2 && (b[254] & 0xE0) == 0 &&
           !(b[256] == 1 && b[257] > 1);
}

bool TextAreaRule(std::span<const std::uint8_t> block, const TextAreaPlace& place)
{
    if (!TextFits(block, place.text1) || !TextFits(block, place.text2) || !TextFits(block, place.text3)) {
        return false;
    }
    if (place.lengths + 6 > block.size()) {
        return false;
    }
    const std::uint32_t sum = std::uint32_t{LoadU16(block, place.lengths)} + LoadU16(block, place.lengths + 2) +
                              LoadU16(block, place.lengths + 4);
    return sum <= kSharedBufferSize;
}

bool WalkAreas(std::span<const std::uint8_t> block, std::span<const PlainArea> areas)
{
    for (const PlainArea& area : areas) {
        if (std::size_t{area.offset} + area.size > block.size()) {
            return false;
        }
        if (area.rule != nullptr && !area.rule(block)) {
            return false;
        }
    }
    return true;
}

bool CrossFieldCommonPart(std::span<const std::uint8_t> b)
{
    return b.size() > 8085 && (LoadU16(b, 8084) & 0x1000) != 0 && b[256] == 1 && b[257] == 1;
}

} // namespace halvex::pib::detail
