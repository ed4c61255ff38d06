#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"

#include <vector>

#include <gtest/gtest.h>

#include "fixtures/images/NvmFamilyBlock.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::FieldCase;
using test::RefusalCase;

using EttrinBlock = test::NvmFamilyBlock<CPIBAccessor_Ettrin, test::kEttrinPibLength>;

TEST_F(EttrinBlock, TableFieldsTouchOnlyTheirBytes)
{
    test::ExpectTableFields(acc, block, kPibHeaderFields, {});
    test::ExpectTableFields(acc, block, kEttrinFields, {});
}

TEST_F(EttrinBlock, NniByteKeepsTheOtherValueAndBit1)
{
    block[7450] = 0x02;
    ASSERT_EQ(acc.SetNNIEnable(1), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7450], 0x03);
    ASSERT_EQ(acc.SetSIRThreshold(20), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7450], 0x53);
    uint8_t enable = 0;
    uint8_t sir = 0;
    ASSERT_EQ(acc.GetNNIEnable(enable), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.GetSIRThreshold(sir), PIBStatus::PIB_OK);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(sir, 20);
    ASSERT_EQ(acc.SetNNIEnable(2), PIBStatus::PIB_OK); // only bit 0 counts
    EXPECT_EQ(block[7450], 0x52);

    struct Case {
        uint8_t before;
        uint32_t threshold;
        uint8_t after;
    };
    for (const Case c : {Case{0x03, 64, 0x03}, Case{0x03, 65, 0x07}, Case{0xFF, 0, 0x03}}) {
        block[7450] = c.before;
        ASSERT_EQ(acc.SetSIRThreshold(c.threshold), PIBStatus::PIB_OK);
        EXPECT_EQ(block[7450], c.after) << c.threshold;
    }
}

TEST_F(EttrinBlock, NniAccessorsNeedAValidatedBlock)
{
    test::FixturePib(image)[640] = 33;
    test::FixNvmChecksums(image);
    CPIBAccessor_Ettrin invalid;
    ASSERT_EQ(invalid.LoadFromNvm(image, true), PIBStatus::PIB_IMAGE_INVALID);
    uint8_t enable = 7;
    EXPECT_EQ(invalid.GetNNIEnable(enable), PIBStatus::PIB_NOT_VALIDATED);
    EXPECT_EQ(enable, 7);
    const std::vector<uint8_t> before(image);
    EXPECT_EQ(invalid.SetNNIEnable(1), PIBStatus::PIB_NOT_VALIDATED);
    EXPECT_EQ(image, before);
}

TEST_F(EttrinBlock, DeviceModeCouplings)
{
    struct Case {
        bool bit311;
        uint32_t type;
        uint8_t mode310, byte244, byte9647, byte4290, byte4276, byte4278;
    };
    const Case kCases[] = {
        {false, 4, 0x90, 2, 3, 1, 0, 1}, {true, 2, 0x84, 1, 0, 0, 0, 0}, {false, 2, 0x84, 1, 0, 0, 0, 0},
        {false, 1, 0x82, 2, 0, 0, 0, 0}, {false, 3, 0x88, 2, 3, 1, 0, 0}, {true, 3, 0x88, 1, 3, 1, 4, 0},
        {true, 5, 0xA0, 1, 3, 1, 4, 0},  {true, 0, 0x81, 1, 0, 0, 0, 0}, {false, 9, 0x80, 2, 3, 1, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "bit " << c.bit311 << " type " << c.type);
        block[311] = c.bit311 ? 0xF1 : 0xF0;
        ASSERT_EQ(acc.SetMode310(c.type), PIBStatus::PIB_OK);
        EXPECT_EQ(block[310], c.mode310);
        EXPECT_EQ(block[244], c.byte244);
        EXPECT_EQ(block[9647], c.byte9647);
        EXPECT_EQ(block[4290], c.byte4290);
        EXPECT_EQ(block[4276], c.byte4276);
        EXPECT_EQ(block[4278], c.byte4278);
    }
    bool set = false;
    ASSERT_EQ(acc.IsMode310Set(set), PIBStatus::PIB_OK);
    EXPECT_TRUE(set);
    uint32_t type = 99;
    ASSERT_EQ(acc.GetMode310(type), PIBStatus::PIB_OK);
    EXPECT_EQ(type, 0u);
    const ByteRange owned[] = {{310, 1}, {244, 1}, {4276, 1}, {4278, 1}, {4290, 1}, {9647, 1}};
    test::ExpectFieldCase(block, {}, FieldCase{"SetMode310 writes only its bytes", {std::begin(owned), std::end(owned)},
                                               [&] { return acc.SetMode310(3); }, nullptr});
}

TEST_F(EttrinBlock, Section7440Rules)
{
    struct Case {
        const char* name;
        PIBStatus (*call)(CPIBAccessor_Ettrin&);
        PIBStatus expected;
    };
    const Case kCases[] = {
        {"7467 65536", [](CPIBAccessor_Ettrin& a) { return a.SetValue7467(65536); }, PIBStatus::PIB_OK},
        {"7467 16777216", [](CPIBAccessor_Ettrin& a) { return a.SetValue7467(16777216); }, PIBStatus::PIB_OK},
        {"7467 0", [](CPIBAccessor_Ettrin& a) { return a.SetValue7467(0); }, PIBStatus::PIB_OK},
        {"7467 65537", [](CPIBAccessor_Ettrin& a) { return a.SetValue7467(65537); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"7471 16842752", [](CPIBAccessor_Ettrin& a) { return a.SetValue7471(16842752); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"7471 100", [](CPIBAccessor_Ettrin& a) { return a.SetValue7471(100); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"7442 99", [](CPIBAccessor_Ettrin& a) { return a.SetValue7442(99); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"7442 1001", [](CPIBAccessor_Ettrin& a) { return a.SetValue7442(1001); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"pair 3", [](CPIBAccessor_Ettrin& a) { return a.SetPair7477(true, 3, 100); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"pair 1441", [](CPIBAccessor_Ettrin& a) { return a.SetPair7477(true, 4, 1441); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"7475 16", [](CPIBAccessor_Ettrin& a) { return a.SetByte7475(16); }, PIBStatus::PIB_OUT_OF_RANGE},
        {"7481 66", [](CPIBAccessor_Ettrin& a) { return a.SetByte7481(66); }, PIBStatus::PIB_OUT_OF_RANGE},
    };
    for (const Case& c : kCases) {
        if (c.expected == PIBStatus::PIB_OK) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(acc), c.expected);
        } else {
            test::ExpectRefusal(block, {}, RefusalCase{c.name, c.expected, [&] { return c.call(acc); }});
        }
    }
}

TEST_F(EttrinBlock, PresenceFlaggedValues)
{
    uint32_t value = 5;
    block[7441] = 0;
    block[7442] = 0x2C;
    block[7443] = 0x01;
    EXPECT_EQ(acc.GetValue7442(value), PIBStatus::PIB_FIELD_ABSENT);
    EXPECT_EQ(value, 5u);
    ASSERT_EQ(acc.SetValue7442(500), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7441], 1);
    ASSERT_EQ(acc.GetValue7442(value), PIBStatus::PIB_OK);
    EXPECT_EQ(value, 500u);

    ASSERT_EQ(acc.SetPair7477(true, 4, 1440), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7476], 1);
    ASSERT_EQ(acc.SetPair7477(false, 0, 0), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7476], 0);
    uint16_t first = 0;
    uint16_t second = 0;
    EXPECT_EQ(acc.GetPair7477(first, second), PIBStatus::PIB_FIELD_ABSENT);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 1440);

    bool on = true;
    CPIBAccessor_Ettrin unattached;
    EXPECT_EQ(unattached.GetFlag320(on), PIBStatus::PIB_NO_IMAGE);
    EXPECT_FALSE(on); // cleared on a refused call
}

TEST_F(EttrinBlock, SharedGeneralFieldsSitAtTheEttrinOffsets)
{
    ASSERT_EQ(acc.SetBit984_5(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[984], 0x20);
    ASSERT_EQ(acc.SetEntry806Byte5(2, "Z"), PIBStatus::PIB_OK);
    EXPECT_EQ(block[806 + 24 + 5], 'Z');
    test::ExpectRefusal(block, {}, RefusalCase{"byte 988 above 3", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetByte988(4); }});
    test::ExpectRefusal(block, {}, RefusalCase{"entry index 8", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntry806Flag0(8, 1); }});
}

} // namespace
} // namespace halvex
