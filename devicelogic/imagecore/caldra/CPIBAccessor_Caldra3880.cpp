// CPIBAccessor_Caldra: section 3880 (byte table, range list, groups 5711
// and 5800, bytes 5851/5852).
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/sections/PibSettingsGroup5800.h"

namespace halvex {

namespace {

constexpr uint32_t kByte5228 = 5228;
constexpr uint32_t kFlag5711 = 5711;
constexpr uint32_t kBits5715 = 5715;
constexpr uint32_t kByte5851 = 5851;

// The byte at `offset` of a block that holds it.
const uint8_t* ByteAt(std::span<const uint8_t> block, uint32_t offset)
{
    return RangeInside(offset, 1, block.size()) ? block.data() + offset : nullptr;
}

} // namespace

PIBStatus CPIBAccessor_Caldra::ZeroByte(uint32_t offset)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = AreaBytes(offset, 1, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    place[0] = 0;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Caldra::ResetTableSection()
{
    // The table and its mode byte are written together: both must fit.
    std::span<uint8_t> section;
    if (const PIBStatus s = AreaBytes(kCaldraTable3880, kByte5228 + 1 - kCaldraTable3880, section);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    PibByteTable::Fill(section);
    section.back() = 0;
    return PIBStatus::PIB_OK;
}

bool CPIBAccessor_Caldra::CheckTableSection(std::span<const uint8_t> block)
{
    const uint8_t* mode = ByteAt(block, kByte5228);
    return mode != nullptr && *mode < 3;
}

bool CPIBAccessor_Caldra::CheckMaskSection(std::span<const uint8_t> block)
{
    if (!RangeInside(kFlag5711, 4, block.size())) {
        return false;
    }
    const uint8_t* g = block.data() + kFlag5711;
    return g[0] != 1 || ((g[1] & 0x03) != 0 && (g[2] & 0x03) != 0 && (g[3] & 0x01) != 0);
}

bool CPIBAccessor_Caldra::CheckBits5715(std::span<const uint8_t> block)
{
    const uint8_t* bits = ByteAt(block, kBits5715);
    return bits != nullptr && (*bits & 0x03) <= 2 && (*bits & 0x7C) == 0;
}

bool CPIBAccessor_Caldra::CheckSection5800(std::span<const uint8_t> block)
{
    return ::halvex::CheckSection5800(block, kSection5800);
}

PIBStatus CPIBAccessor_Caldra::ClearPair5851()
{
    std::span<uint8_t> pair;
    if (const PIBStatus s = AreaBytes(kByte5851, 2, pair); s != PIBStatus::PIB_OK) {
        return s;
    }
    pair[0] = 0;
    pair[1] = 0;
    return PIBStatus::PIB_OK;
}

bool CPIBAccessor_Caldra::CheckPair5851(std::span<const uint8_t> block)
{
    return RangeInside(kByte5851, 2, block.size()) && block[kByte5851] <= 1 && block[kByte5851 + 1] <= 1;
}

} // namespace halvex
