#include "devicelogic/pib/CPIBAccessor_Oskel.h"

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

bool TextArea11464Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::TextAreaRule(block, CPIBAccessor_Oskel::kLayout);
}

const PibFamily kOskelFamily{kOskelConstants, &CPIBAccessor_Oskel::ValidatePIBImage,
                             &CPIBAccessor_Oskel::CrossFieldRule};

} // namespace

const PlainTailLayout CPIBAccessor_Oskel::kLayout{11465,
                                                  11724,
                                                  11981,
                                                  {12248, 12254, kSharedBufferSize},
                                                  {15092, 15163, 15179, PibSourceRule::WhenEnabling, false},
                                                  kMulticastList,
                                                  kSecondList,
                                                  15460};

constinit const std::array<PlainPibArea, 20> CPIBAccessor_Oskel::kAreas{{
    {12, 256, &HeaderRule},
    {268, 128, nullptr},
    {396, 96, nullptr},
    {492, 32, nullptr},
    {524, 2048, nullptr},
    {2572, 4927, &CPIBAccessor_Oskel::Rule2572},
    {7499, 193, nullptr},
    {7692, 128, nullptr},
    {7820, 44, nullptr},
    {7864, 128, nullptr},
    {7992, 64, nullptr},
    {8056, 16, nullptr},
    {8072, 64, nullptr},
    {8136, 64, nullptr},
    {8200, 2048, nullptr},
    {10248, 640, nullptr},
    {10888, 512, &CPIBAccessor_Oskel::Rule10888},
    {11400, 64, nullptr},
    {11464, 4096, &TextArea11464Rule},
    {15560, 692, &CPIBAccessor_Oskel::ClassCountRule},
}};

CPIBAccessor_Oskel::CPIBAccessor_Oskel() : CPIBPlainAccessor(kOskelFamily, kLayout) {}

bool CPIBAccessor_Oskel::ValidatePIBImage(std::span<const uint8_t> block)
{
    return WalkAreas(block, kAreas);
}

bool CPIBAccessor_Oskel::CrossFieldRule(std::span<const uint8_t> block)
{
    if (!RangeInside(kWord10888, 2, block.size())) {
        return false;
    }
    const uint16_t mode = LoadLe16(block.data() + kWord10888);
    return !((mode == 0x8000 || mode == 0x2000) && CrossFieldCommonPart(block));
}

bool CPIBAccessor_Oskel::ClassCountRule(std::span<const uint8_t> block)
{
    if (!RangeInside(15560, 692, block.size())) {
        return false;
    }
    return ListCountsFit(block, kMulticastList) && ListCountsFit(block, kSecondList) && block[16238] < 3 &&
           block[16239] < 2 && block[16240] < 2;
}

} // namespace halvex
