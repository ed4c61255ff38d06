#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <algorithm>
#include <cstring>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

// Area 2572's packed array: 2880 values of 10 bits, LSB first, from 2608.
constexpr uint32_t kPackedValues = 2608;
constexpr uint32_t kPackedCount = 2880;
constexpr uint32_t kPackedBits = 10;
constexpr uint32_t kPackedDefault = 512;

bool TextArea11564Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::TextAreaRule(block, CPIBAccessor_Brivo::kLayout);
}

const PibFamily kBrivoFamily{kBrivoConstants, &CPIBAccessor_Brivo::ValidatePIBImage,
                             &CPIBAccessor_Brivo::CrossFieldRule};

// Little-endian words, least significant bit first: bit p of the array is
// bit p % 8 of byte p / 8.
void StorePackedValue(std::span<uint8_t> packed, uint32_t index, uint32_t value)
{
    for (uint32_t k = 0; k < kPackedBits; ++k) {
        const uint32_t bit = index * kPackedBits + k;
        const auto mask = static_cast<uint8_t>(1u << (bit % 8));
        packed[bit / 8] = static_cast<uint8_t>((value >> k) & 1u ? packed[bit / 8] | mask : packed[bit / 8] & ~mask);
    }
}

} // namespace

const PlainTailLayout CPIBAccessor_Brivo::kLayout{
    11565, 11824, 12081, 12348, 12354, 15192, 15263, 15279, kMulticastList, kSecondList, 15573, false};

// The areas up to 11463 are laid out as in Oskel.
constinit const std::array<PlainPibArea, 21> CPIBAccessor_Brivo::kAreas = WithLeadingAreas<3>({{
    {11464, 100, nullptr},
    {11564, 4096, &TextArea11564Rule},
    {15660, 692, nullptr},
}});

CPIBAccessor_Brivo::CPIBAccessor_Brivo() : CPIBPlainAccessor(kBrivoFamily, kLayout) {}

bool CPIBAccessor_Brivo::ValidatePIBImage(std::span<const uint8_t> block)
{
    return WalkAreas(block, kAreas);
}

bool CPIBAccessor_Brivo::CrossFieldRule(std::span<const uint8_t> block)
{
    if (!RangeInside(kByte11364, 1, block.size())) {
        return false;
    }
    const bool mode = LoadLe16(block.data() + kWord10888) == 0x8000 || (block[kByte11364] & 0x01) != 0;
    return !(mode && CrossFieldCommonPart(block));
}

bool CPIBAccessor_Brivo::CheckRecordMac(std::span<const uint8_t, 6> mac)
{
    if (IsMulticastMac(mac)) {
        return false;
    }
    const PibMac zero{};
    return !MacEquals(mac, zero) && std::none_of(kPibReservedMacs.begin(), kPibReservedMacs.begin() + 3,
                                                 [mac](const PibMac& reserved) { return MacEquals(mac, reserved); });
}

bool CPIBAccessor_Brivo::CheckGroupSums(std::span<const uint8_t> at)
{
    constexpr size_t kSecondGroup = kSecondList - kMulticastList; // 204
    return ListCountsFit(at, 0) && ListCountsFit(at, kSecondGroup);
}

size_t CPIBAccessor_Brivo::CopyUpToFour(std::span<char, 5> dst, const char* src)
{
    const size_t n = src != nullptr ? strnlen(src, 4) : 0;
    std::copy_n(src, n, dst.begin());
    dst[n] = 0;
    return n;
}

PIBStatus CPIBAccessor_Brivo::ClearAllAreas()
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    if (!Fits(0, kBuilderBytes)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    const std::span<uint8_t> block = Block();
    for (const PlainPibArea& area : kAreas) {
        std::fill_n(block.begin() + area.offset, area.size, uint8_t{0});
    }
    const std::span<uint8_t> packed = block.subspan(kPackedValues, kPackedCount * kPackedBits / 8);
    for (uint32_t i = 0; i < kPackedCount; ++i) {
        StorePackedValue(packed, i, kPackedDefault);
    }
    return PIBStatus::PIB_OK;
}

} // namespace halvex
