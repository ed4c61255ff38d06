#include "devicelogic/pib/CPIBAccessor_Oskel.h"

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

bool TextArea11464Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::TextAreaRule(block, CPIBAccessor_Oskel::kLayout);
}

bool Oskel7992Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::Rule7992(block, kOskel7992Rules);
}

bool Oskel8200Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::Rule8200(block, kOskel8200Rules);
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

constinit const std::array<PlainPibArea, 20> CPIBAccessor_Oskel::kAreas =
    AreaTable({&Rule2572, &Oskel7992Rule, &Oskel8200Rule, &Rule10888}, std::array<PlainPibArea, 2>{{
                                                                           {11464, 4096, &TextArea11464Rule},
                                                                           {15560, 692, &ClassCountRule},
                                                                       }});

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
