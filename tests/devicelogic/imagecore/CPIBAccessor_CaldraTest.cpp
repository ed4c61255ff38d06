#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"
#include "fixtures/images/NvmFamilyBlock.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::FieldCase;
using test::RefusalCase;

// One change to an all-zero block and whether the shared Caldra/Ettrin
// whole-image validator still accepts it.
struct RuleCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
    bool valid;
};

const RuleCase kRuleCases[] = {
    {"all zero", {}, true},
    {"multicast device MAC", {{12, 0x01}}, false},
    {"byte 244 above 4", {{244, 5}}, false},
    {"byte 245 above 2", {{245, 3}}, false},
    {"byte 246 above 2", {{246, 3}}, false},
    {"security level 1", {{254, 0x10}}, true},
    {"security level bit 5", {{254, 0x20}}, false},
    {"NID byte bit 6", {{254, 0x40}}, false},
    {"byte 257 above 1 while 256 is 1", {{256, 1}, {257, 2}}, false},
    {"byte 257 above 1 while 256 is 2", {{256, 2}, {257, 2}}, true},
    {"byte 265 is 255", {{265, 255}}, false},
    {"mode 266 above 3", {{266, 4}}, false},
    {"mode 0 with a block byte", {{270, 1}}, false},
    {"mode 0 with flag 267", {{267, 1}}, false},
    {"mode 1 with block and flag", {{266, 1}, {270, 1}, {267, 1}}, true},
    {"text 292 without a zero",
     {{292, 1}, {293, 1}, {294, 1}, {295, 1}, {296, 1}, {297, 1}, {298, 1}, {299, 1},
      {300, 1}, {301, 1}, {302, 1}, {303, 1}, {304, 1}, {305, 1}, {306, 1}, {307, 1}},
     false},
    {"text 292 with its zero in byte 15",
     {{292, 1}, {293, 1}, {294, 1}, {295, 1}, {296, 1}, {297, 1}, {298, 1}, {299, 1},
      {300, 1}, {301, 1}, {302, 1}, {303, 1}, {304, 1}, {305, 1}, {306, 1}},
     true},
    {"list count 33", {{640, 33}}, false},
    {"list count 32", {{640, 32}}, true},
    {"listed entry byte 3 above 32", {{640, 1}, {641 + 3, 33}}, false},
    {"listed entry byte 4 above 1", {{640, 2}, {646 + 4, 2}}, false},
    {"unlisted garbage entry", {{640, 0}, {641 + 3, 0xFF}, {641 + 4, 0xFF}}, true},
};

TEST(CPIBAccessor_CaldraTest, ValidatorRulesOfBothNvmFamilies)
{
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        for (const uint32_t length : {test::kCaldraPibLength, test::kEttrinPibLength}) {
            std::vector<uint8_t> pib(length, 0);
            for (const auto& [offset, value] : c.bytes) {
                pib[offset] = value;
            }
            const bool valid = length == test::kCaldraPibLength ? CPIBAccessor_Caldra::ValidatePIBImage(pib)
                                                                 : CPIBAccessor_Ettrin::ValidatePIBImage(pib);
            EXPECT_EQ(valid, c.valid) << length;
        }
    }
    // A block too short for the bytes the rules read fails rather than reads past it.
    const std::vector<uint8_t> shortBlock(700, 0);
    EXPECT_FALSE(CPIBAccessor_Caldra::ValidatePIBImage(shortBlock));
}

using CaldraBlock = test::NvmFamilyBlock<CPIBAccessor_Caldra, test::kCaldraPibLength>;

TEST_F(CaldraBlock, LoadRunsTheFamilyValidator)
{
    test::FixturePib(image)[640] = 33;
    test::FixNvmChecksums(image);
    CPIBAccessor_Caldra other;
    EXPECT_EQ(other.LoadFromNvm(image, true), PIBStatus::PIB_IMAGE_INVALID);
    EXPECT_EQ(other.SetValue802(1), PIBStatus::PIB_NOT_VALIDATED);
    // An Ettrin-sized PIB is refused by the Caldra constants.
    std::vector<uint8_t> ettrin = test::MakeNvmImage(test::kEttrinPibLength);
    EXPECT_EQ(other.LoadFromNvm(ettrin, true), PIBStatus::PIB_WRONG_LENGTH);
}

TEST_F(CaldraBlock, TableFieldsTouchOnlyTheirBytes)
{
    test::ExpectTableFields(acc, block, kPibHeaderFields, {});
    test::ExpectTableFields(acc, block, kCaldraFields, {});
}

TEST_F(CaldraBlock, NamedMembersReachTheDocumentedBytes)
{
    // Golden offsets from the byte layout, not from the table.
    ASSERT_EQ(acc.SetValue802(0x11223344), PIBStatus::PIB_OK);
    EXPECT_EQ((std::vector<uint8_t>{block.begin() + 802, block.begin() + 806}),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    ASSERT_EQ(acc.SetWord954(0xBEEF), PIBStatus::PIB_OK);
    EXPECT_EQ(block[954], 0xEF);
    EXPECT_EQ(block[955], 0xBE);
    ASSERT_EQ(acc.SetBit1025_3(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[1025], 0x08);
    EXPECT_EQ(acc.IsBit1025_3Set(), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.IsBit1025_4Set(), PIBStatus::PIB_FIELD_ABSENT);
    ASSERT_EQ(acc.SetByte941(0x1FF), PIBStatus::PIB_OK); // the low byte is stored
    EXPECT_EQ(block[941], 0xFF);
    ASSERT_EQ(acc.SetByte957(2), PIBStatus::PIB_OK);
    bool on = false;
    ASSERT_EQ(acc.GetFlag957(on), PIBStatus::PIB_OK);
    EXPECT_TRUE(on); // any non-zero byte reads as set
    block[968] = 2;
    ASSERT_EQ(acc.GetFlag968(on), PIBStatus::PIB_OK);
    EXPECT_FALSE(on); // only 1 reads as set
    block[801] = 1;
    ASSERT_EQ(acc.GetFlag801(on), PIBStatus::PIB_OK);
    EXPECT_FALSE(on); // only 3 reads as set
    ASSERT_EQ(acc.SetByte801(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[801], 3);
}

TEST_F(CaldraBlock, DeviceModeCouplings)
{
    struct Case {
        bool bit312;
        uint32_t type;
        uint8_t mode311, byte244, byte3868, byte3870;
    };
    const Case kCases[] = {
        {false, 4, 0x90, 2, 0, 1}, {false, 2, 0x84, 1, 0, 0}, {false, 3, 0x88, 2, 0, 0},
        {true, 3, 0x88, 1, 4, 0},  {true, 5, 0xA0, 1, 4, 0},  {true, 4, 0x90, 1, 0, 1},
        {true, 2, 0x84, 1, 0, 0},  {false, 9, 0x80, 2, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "bit " << c.bit312 << " type " << c.type);
        block[312] = c.bit312 ? 0xF1 : 0xF0;
        block[3868] = 0x77;
        block[3870] = 0x77;
        ASSERT_EQ(acc.SetMode311(c.type), PIBStatus::PIB_OK);
        EXPECT_EQ(block[311], c.mode311);
        EXPECT_EQ(block[244], c.byte244);
        EXPECT_EQ(block[3868], c.byte3868);
        EXPECT_EQ(block[3870], c.byte3870);
        uint32_t type = 99;
        ASSERT_EQ(acc.GetMode311(type), PIBStatus::PIB_OK);
        EXPECT_EQ(type, c.type <= 6 ? c.type : 0u);
    }
    const ByteRange owned[] = {{311, 1}, {244, 1}, {3868, 1}, {3870, 1}};
    test::ExpectFieldCase(block, {}, FieldCase{"SetMode311 writes only its bytes", {std::begin(owned), std::end(owned)},
                                               [&] { return acc.SetMode311(4); }, nullptr});
    ASSERT_EQ(acc.SetMode311Flag(false), PIBStatus::PIB_OK);
    EXPECT_EQ(block[311], 0);
}

TEST_F(CaldraBlock, FiveByteListIsAllOrNothing)
{
    const std::array<sFiveByteEntry, 3> bad{{{1, 0x0203, 4, 0}, {5, 0, 1, 2}, {9, 0, 1, 1}}};
    test::ExpectRefusal(block, {}, RefusalCase{"second entry invalid", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntries640(3, bad); }});
    test::ExpectRefusal(block, {}, RefusalCase{"count 0", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntries640(0, bad); }});
    test::ExpectRefusal(block, {}, RefusalCase{"count above the entries given", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntries640(4, bad); }});
    test::ExpectRefusal(block, {}, RefusalCase{"entry number 33", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntry640(33, 0, 0, 0, 0); }});

    const std::array<sFiveByteEntry, 2> good{{{1, 0x0203, 4, 0}, {5, 0x0607, 32, 1}}};
    ASSERT_EQ(acc.SetEntries640(2, good), PIBStatus::PIB_OK);
    EXPECT_EQ(block[640], 2);
    EXPECT_EQ((std::vector<uint8_t>{block.begin() + 641, block.begin() + 651}),
              (std::vector<uint8_t>{1, 0x03, 0x02, 4, 0, 5, 0x07, 0x06, 32, 1}));
    ASSERT_EQ(acc.SetEntry640(32, 7, 0x0809, 3, 1), PIBStatus::PIB_OK);
    EXPECT_EQ(block[796], 7);
    EXPECT_EQ(block[800], 1);

    std::array<sFiveByteEntry, 32> out{};
    uint32_t count = 0;
    ASSERT_EQ(acc.GetEntries640(count, out), PIBStatus::PIB_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[1].word1, 0x0607);
    // A count changed to above the capacity after validation is refused.
    block[640] = 200;
    EXPECT_EQ(acc.GetEntries640(count, out), PIBStatus::PIB_IMAGE_INVALID);
    EXPECT_EQ(count, 2u);
}

TEST_F(CaldraBlock, TwelveByteEntries)
{
    ASSERT_EQ(acc.SetEntry806Flag2(7, true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[806 + 7 * 12 + 2], 0); // stored inverted
    bool on = false;
    ASSERT_EQ(acc.GetEntry806Flag2(7, on), PIBStatus::PIB_OK);
    EXPECT_TRUE(on);
    ASSERT_EQ(acc.SetEntry806Nibble9(1, 0xAB), PIBStatus::PIB_OK);
    EXPECT_EQ(block[806 + 12 + 9], 0x0B);
    const uint8_t byte5 = 0x5A;
    ASSERT_EQ(acc.SetEntry806Byte5(0, &byte5), PIBStatus::PIB_OK);
    EXPECT_EQ(block[806 + 5], 0x5A);

    test::ExpectRefusal(block, {}, RefusalCase{"index 8", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntry806Byte8(8, 1); }});
    test::ExpectRefusal(block, {}, RefusalCase{"byte 6 above 2", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntry806Byte6(0, 3); }});
    test::ExpectRefusal(block, {}, RefusalCase{"byte 7 above 1", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetEntry806Byte7(0, 2); }});
    test::ExpectRefusal(block, {}, RefusalCase{"pair 902 above range", PIBStatus::PIB_OUT_OF_RANGE,
                                               [&] { return acc.SetPair902(2, 32); }});
}

TEST_F(CaldraBlock, TextAndAreas)
{
    const char text[] = "abc";
    std::copy(std::begin(text), std::end(text), block.begin() + 292);
    std::array<uint8_t, 16> out{};
    out.fill(0xEE);
    ASSERT_EQ(acc.GetText292(out), PIBStatus::PIB_OK);
    EXPECT_EQ(out[2], 'c');
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0xEE); // copied up to and including the zero
    EXPECT_EQ(acc.GetArea396(), block.data() + 396);
    EXPECT_EQ(acc.GetArea460(), block.data() + 460);
    CPIBAccessor_Caldra unattached;
    EXPECT_EQ(unattached.GetArea396(), nullptr);
    EXPECT_EQ(unattached.SetMode311(1), PIBStatus::PIB_NO_IMAGE);
}

} // namespace
} // namespace halvex
