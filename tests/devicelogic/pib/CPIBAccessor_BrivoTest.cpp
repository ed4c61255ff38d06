#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;

const ByteRange kKeep[] = {{0, 6}}; // version and length bytes the gate reads

// Changes made to a valid default block, and the status Attach gives then.
struct ValidationCase {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
    PIBStatus expected;
};

void CrossFieldArmed(std::vector<uint8_t>& b)
{
    StoreLe16(b.data() + 8084, 0x1000);
    b[256] = 1;
    b[257] = 1;
}

const ValidationCase kValidationCases[] = {
    {"as built", [](std::vector<uint8_t>&) {}, PIBStatus::PIB_OK},
    {"version 5.8", [](std::vector<uint8_t>& b) { b[1] = 8; }, PIBStatus::PIB_VERSION_MISMATCH},
    {"length 16436", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 4, 16436); }, PIBStatus::PIB_WRONG_LENGTH},
    {"multicast MAC", [](std::vector<uint8_t>& b) { b[12] = 0x01; }, PIBStatus::PIB_IMAGE_INVALID},
    {"byte 244 is 5", [](std::vector<uint8_t>& b) { b[244] = 5; }, PIBStatus::PIB_IMAGE_INVALID},
    {"byte 246 is 3", [](std::vector<uint8_t>& b) { b[246] = 3; }, PIBStatus::PIB_IMAGE_INVALID},
    {"byte 254 is 0x40", [](std::vector<uint8_t>& b) { b[254] = 0x40; }, PIBStatus::PIB_IMAGE_INVALID},
    {"byte 254 is 0x20", [](std::vector<uint8_t>& b) { b[254] = 0x20; }, PIBStatus::PIB_IMAGE_INVALID},
    {"byte 257 is 2 with 256 set", [](std::vector<uint8_t>& b) { b[256] = 1; b[257] = 2; }, PIBStatus::PIB_IMAGE_INVALID},
    {"reserved MAC :01 passes the rule", [](std::vector<uint8_t>& b) { b[13] = 0xB0; b[14] = 0x52; b[17] = 1; },
     PIBStatus::PIB_OK},
    {"text 1 of 257 characters", [](std::vector<uint8_t>& b) { std::memset(b.data() + 11565, 'a', 257); },
     PIBStatus::PIB_IMAGE_INVALID},
    {"text 3 of 256 characters", [](std::vector<uint8_t>& b) { std::memset(b.data() + 12081, 'a', 256); },
     PIBStatus::PIB_OK},
    {"buffer lengths 2561", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 12348, 2000); StoreLe16(b.data() + 12352, 561); },
     PIBStatus::PIB_IMAGE_INVALID},
    {"cross field by mode 0x8000",
     [](std::vector<uint8_t>& b) { CrossFieldArmed(b); StoreLe16(b.data() + 10888, 0x8000); }, PIBStatus::PIB_IMAGE_INVALID},
    {"cross field by bit 0 of 11364", [](std::vector<uint8_t>& b) { CrossFieldArmed(b); b[11364] = 1; },
     PIBStatus::PIB_IMAGE_INVALID},
    {"cross field with byte 257 at 0",
     [](std::vector<uint8_t>& b) { CrossFieldArmed(b); b[257] = 0; StoreLe16(b.data() + 10888, 0x8000); }, PIBStatus::PIB_OK},
    {"cross field with mode 2048", [](std::vector<uint8_t>& b) { CrossFieldArmed(b); StoreLe16(b.data() + 10888, 2048); },
     PIBStatus::PIB_OK},
    {"cross field with mode 0x2000", [](std::vector<uint8_t>& b) { CrossFieldArmed(b); StoreLe16(b.data() + 10888, 0x2000); },
     PIBStatus::PIB_OK},
};

TEST(CPIBAccessor_BrivoTest, AttachValidatesEachRuleInTurn)
{
    for (const ValidationCase& c : kValidationCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pib = test::MakeBrivoPib();
        c.change(pib);
        CPIBAccessor_Brivo acc;
        EXPECT_EQ(acc.Attach(pib), c.expected);
        EXPECT_EQ(acc.IsValid(), c.expected == PIBStatus::PIB_OK);
    }
}

TEST(CPIBAccessor_BrivoTest, VersionGatedTwinWorksOnAnOldBlock)
{
    std::vector<uint8_t> pib = test::MakeBrivoPib();
    pib[0] = 1;
    pib[1] = 9;
    CPIBAccessor_Brivo acc;
    EXPECT_EQ(acc.Attach(pib), PIBStatus::PIB_VERSION_MISMATCH);
    EXPECT_EQ(acc.SetText15573("x"), PIBStatus::PIB_WRONG_VERSION);
    std::array<uint8_t, 65> text{};
    text[0] = 'y';
    text[64] = 'z';
    ASSERT_EQ(acc.SetText15573Compat(text), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15573], 'y');
    EXPECT_EQ(pib[15573 + 64], 'z');
    pib[1] = 8;
    EXPECT_EQ(acc.SetText15573Compat(text), PIBStatus::PIB_WRONG_VERSION);
}

class BrivoBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), PIBStatus::PIB_OK); }

    std::vector<uint8_t> pib = test::MakeBrivoPib();
    CPIBAccessor_Brivo acc;
};

TEST_F(BrivoBlock, TableFieldsTouchOnlyTheirBytes)
{
    test::ExpectTableFields(acc, pib, kPibHeaderFields, kKeep);
    test::ExpectTableFields(acc, pib, kBrivoTailFields, kKeep);
    test::ExpectTableFields(acc, pib, kBrivo11464Fields, kKeep);
}

TEST_F(BrivoBlock, NamedSettersFollowTheirRules)
{
    const std::string text256(256, 't');
    ASSERT_EQ(acc.SetText11565(text256.c_str()), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[11565 + 255], 't');
    EXPECT_EQ(pib[11565 + 256], 0);
    const std::string text257(257, 't');
    test::ExpectRefusal(pib, kKeep, RefusalCase{"text of 257", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetText11565(text257.c_str()); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"null text", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetTimeZone15477(nullptr); }});
    ASSERT_EQ(acc.SetTimeZone15477("EST5EDT4,M4.1.0/2,M10.5.0/2"), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15477], 'E');

    StoreLe32(pib.data() + 12339, 0);
    ASSERT_EQ(acc.SetValue12339(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(pib.data() + 12339), 3600u);
    StoreLe32(pib.data() + 12339, 45);
    ASSERT_EQ(acc.SetValue12339(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(pib.data() + 12339), 45u);

    pib[15543] = 0xFF;
    ASSERT_EQ(acc.SetBits15543Bit3(2), PIBStatus::PIB_OK); // only exactly 1 sets
    EXPECT_EQ(pib[15543], 0xF7);
    ASSERT_EQ(acc.SetBits15543Bit3(0x101), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15543], 0xFF);
    ASSERT_EQ(acc.SetValue11468(0x12345), PIBStatus::PIB_OK); // the low 16 bits, as a u32
    EXPECT_EQ(LoadLe32(pib.data() + 11468), 0x2345u);
    test::ExpectRefusal(pib, kKeep, RefusalCase{"15559 above 500000", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetValue15559(500001); }});
}

TEST_F(BrivoBlock, SharedBufferKeepsTheTextsBackToBack)
{
    std::vector<uint8_t> a(10, 'a'), b(20, 'b'), c(30, 'c');
    ASSERT_EQ(acc.SetBlock12354(0, a), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12354(1, b), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12354(2, c), PIBStatus::PIB_OK);
    const std::vector<uint8_t> x(5, 'x');
    ASSERT_EQ(acc.SetBlock12354(0, x), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe16(pib.data() + 12348), 5);
    EXPECT_EQ(pib[12354 + 4], 'x');
    EXPECT_EQ(pib[12354 + 5], 'b');
    EXPECT_EQ(pib[12354 + 25], 'c');
    EXPECT_EQ(pib[12354 + 54], 'c');
    ASSERT_EQ(acc.SetBlock12354(1, {}), PIBStatus::PIB_OK); // removes text 1
    EXPECT_EQ(pib[12354 + 5], 'c');
    EXPECT_EQ(LoadLe16(pib.data() + 12350), 0);

    const std::vector<uint8_t> big(1000, 'z');
    ASSERT_EQ(acc.SetBlock12354(0, big), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12354(1, big), PIBStatus::PIB_OK);
    const std::vector<uint8_t> full = pib;
    EXPECT_EQ(acc.SetBlock12354(2, std::span(big).first(561)), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetBlock12354(3, std::span(big).first(1)), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(pib, full);
    EXPECT_EQ(acc.SetBlock12354(2, std::span(big).first(560)), PIBStatus::PIB_OK);
    // Lengths changed to past the buffer since validation are refused, not followed.
    StoreLe16(pib.data() + 12348, 0xFFFF);
    const std::vector<uint8_t> before = pib;
    EXPECT_EQ(acc.SetBlock12354(1, std::span(big).first(1)), PIBStatus::PIB_IMAGE_INVALID);
    EXPECT_EQ(pib, before);
}

TEST_F(BrivoBlock, AddressOrNameEntries)
{
    const uint8_t address[4] = {10, 0, 0, 1};
    const uint8_t kEmptyName[1] = {0};
    ASSERT_EQ(acc.SetEntry15279(1, true, 2, 0, address), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15279 + 66], 0x11); // value 2 in bits 3-4, flag in bit 0, kind 0
    EXPECT_EQ(pib[15279 + 66 + 1], 10);
    ASSERT_EQ(acc.SetEntry15279(0, true, 0, 1, kEmptyName), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15279], 0x02); // an empty name clears the flag whatever was asked
    const std::string name65(65, 'n');
    const std::span longName(reinterpret_cast<const uint8_t*>(name65.c_str()), name65.size() + 1);
    test::ExpectRefusal(pib, kKeep, RefusalCase{"name of 65", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetEntry15279(0, true, 2, 1, longName); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"null source", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetTextMode15192(false, 0, {}); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"address of 3 bytes", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetTextMode15192(true, 0, std::span(address).first(3)); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"kind 2", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetTextMode15192(true, 2, address); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"entry index 3", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetEntry15263(3, true, address); }});
}

TEST_F(BrivoBlock, ClearAllAreasKeepsTheConstantsAndFillsThePackedArray)
{
    std::fill(pib.begin() + 12, pib.end(), uint8_t{0x5A});
    ASSERT_EQ(acc.ClearAllAreas(), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[0], 5);
    EXPECT_EQ(LoadLe16(pib.data() + 4), 16440);
    EXPECT_EQ(pib[16352], 0x5A);
    EXPECT_EQ(pib[16439], 0x5A);
    EXPECT_EQ(pib[12], 0);
    EXPECT_EQ(pib[16351], 0);
    const uint32_t kCycle[] = {0x20080200, 0x08020080, 0x02008020, 0x00802008, 0x80200802};
    for (uint32_t word = 0; word < 900; ++word) {
        ASSERT_EQ(LoadLe32(pib.data() + 2608 + 4 * word), kCycle[word % 5]) << word;
    }
    EXPECT_EQ(pib[6208], 0);
    CPIBAccessor_Brivo unattached;
    EXPECT_EQ(unattached.ClearAllAreas(), PIBStatus::PIB_NO_IMAGE);
}

TEST(CPIBAccessor_BrivoTest, RecordTests)
{
    using Mac = std::array<uint8_t, 6>;
    EXPECT_TRUE(CPIBAccessor_Brivo::CheckRecordMac(Mac{0x00, 0xB0, 0x52, 0x00, 0x00, 0x04}));
    EXPECT_FALSE(CPIBAccessor_Brivo::CheckRecordMac(Mac{0x00, 0xB0, 0x52, 0x00, 0x00, 0x03}));
    EXPECT_FALSE(CPIBAccessor_Brivo::CheckRecordMac(Mac{}));
    EXPECT_FALSE(CPIBAccessor_Brivo::CheckRecordMac(Mac{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}));

    std::vector<uint8_t> lists(208, 0);
    lists[0] = 4;
    lists[3] = 6;
    lists[204] = 10;
    EXPECT_TRUE(CPIBAccessor_Brivo::CheckGroupSums(lists));
    lists[207] = 1;
    EXPECT_FALSE(CPIBAccessor_Brivo::CheckGroupSums(lists));
    EXPECT_FALSE(CPIBAccessor_Brivo::CheckGroupSums(std::span(lists).first(207)));

    std::array<char, 5> out{'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(CPIBAccessor_Brivo::CopyUpToFour(out, "abcdef"), 4u);
    EXPECT_EQ(std::string(out.data()), "abcd");
    EXPECT_EQ(CPIBAccessor_Brivo::CopyUpToFour(out, "z"), 1u);
    EXPECT_EQ(std::string(out.data()), "z");
}

} // namespace
} // namespace halvex
