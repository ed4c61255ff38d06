#include "devicelogic/pib/CPIBAccessor_Oskel.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltBlocks.h"
#include "PlainHarness.h"

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ImageChecksum.h"
#include "devicelogic/pib/CPIBMgr_Oskel.h"
#include "devicelogic/pib/OskelDefaultTable.h"
#include "devicelogic/pib/PlainDefaultKeys.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"
#include "fixtures/images/TestSha256.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;

const ByteRange kKeep[] = {{0, 6}};

// Bit 12 of 8084 and bytes 256, 257: the mode word then decides the
// cross-field rule (with a value at 10890 that its own area accepts).
void armed(std::vector<uint8_t>& b)
{
    StoreLe16(b.data() + 8084, 0x1000);
    StoreLe32(b.data() + 10890, 10);
    b[256] = 1;
    b[257] = 1;
}

constexpr PIBStatus kOk = PIBStatus::PIB_OK;
constexpr PIBStatus kBad = PIBStatus::PIB_IMAGE_INVALID;

using test::plain::H;
using test::plain::Terminated;

std::vector<uint8_t> Zeros(size_t n)
{
    return std::vector<uint8_t>(n, 0);
}

// ---- the default block -------------------------------------------------------------

using test::plain::Golden;

std::vector<Golden> DefaultBytes()
{
    std::vector<Golden> golden = test::plain::SharedGoldenBytes();
    const std::vector<Golden> own{
        {0, H("04 05 00 00 7C 3F 00 00")},
        {244, Zeros(4)},
        {255, Zeros(13)},
        {268, Zeros(256)},
        {552, Zeros(8)},
        {2572, Zeros(4 + 48)},
        {2576 + 48, H("C7 00 00 00")},
        {7196, Zeros(303)},
        {7970, Zeros(8)},
        {8000, Zeros(22)},
        {8022, H("14 19 2D 0A")},
        {8026, H("10 01 00 00 E8 03 00 00 E8 03 00 00 88 13 00 00 00 00 00 00 00 00 00 00")},
        {8056, Zeros(16)},
        {8072, H("00 00 00 00 00 00 00 00 E0 93 04 00 00 00")},
        {8200, H("80 00 00 00 00 0C")},
        {8206 + 30 * 11, H("0B 02 3C 00 3C 00 00 00 00 00 00 00 00 00 00 01 00 00 00 10 00 10 00 10 00 10")},
        {8206 + 30 * 12, Zeros(30)},
        {9406, H("17 00 00 02 28 28 F0 0F 00")},
        {9407 + 11 * 19, H("13 11 08 00 09 20 01 00")},
        {9407 + 11 * 22, H("16 14 07 07 07 20 01 00")},
        {9407 + 11 * 23, Zeros(11)},
        {9981, H("50 78 00 00 96 01 14 05 05 01 00 00 28 00 00 00 A0 0F 00")},
        {10023, H("F4 01 B8 0B 30 75 02 00 C0 D4 01 00 C0 D4 01 00 30 75 30 75 00 00 00 00 00 00 00 00")},
        {10153, Zeros(9)},
        {10409, Zeros(28)},
        {11348, Zeros(14)},
        {11464, Zeros(4)},
        {15377, Terminated("EST5EDT4,M4.1.0/2,M10.5.0/2")},
        {15426, Zeros(6)},
        {15446, Zeros(4)},
        {15460, H("0D 00")},
        {15560, Zeros(22)},
        {15582, H("01 01 02 03 01 00 5E 00 00 00 FF FF FF 00 00 00 00 00 00 00 00 00 00 00")},
        {15606, H("00 00 00 00 00 00 00 00 00 00 00 00 E0 00 00 01 FF FF FF FF")},
        {15646, H("00 00 00 00 00 00 00 00 00 00 00 00 EF FF 00 00 FF FF 00 00")},
        {15706, H("00 00 00 00 00 00 00 00 00 00 00 00 E0 00 00 FB FF FF FF FF 00")},
        {15726, Zeros(60)},
        {15786, H("01 02 02 00 33 33 00 00 00 00 FF FF 00 00 00 00")},
        {15790 + 44, H("00 00 00 00 00 00 00 00 00 00 00 00 FF 01 00 00")},
        {15790 + 44 + 24, H("00 00 00 01 FF FF FF FF")},
        {15790 + 132, H("33 33 80 00 00 00 FF FF 80 00 00 00")},
        {15790 + 176 + 12, H("FF 00 00 00")},
        {15790 + 176 + 28, H("FF F0 00 00")},
        {15790 + 220, Zeros(220)},
        {16230, Zeros(22)},
    };
    golden.insert(golden.end(), own.begin(), own.end());
    return golden;
}

TEST(CPIBAccessor_OskelTest, DefaultBlockHoldsTheLayoutsValues)
{
    std::vector<uint8_t> pib(test::kOskelPibLength, 0x5A);
    CPIBAccessor_Oskel acc;
    (void)acc.Attach(pib);
    ASSERT_EQ(acc.BuildDefaultPIB(), kOk);
    for (const Golden& g : DefaultBytes()) {
        SCOPED_TRACE(g.offset);
        ASSERT_LE(g.offset + g.bytes.size(), pib.size());
        EXPECT_EQ(std::vector<uint8_t>(pib.begin() + g.offset, pib.begin() + g.offset + g.bytes.size()), g.bytes);
    }
    EXPECT_EQ(LoadLe32(pib.data() + 8), 0u);
    // The library's table copied unchanged (its known runs: OskelDefaultTable).
    for (uint32_t i = 0; i < kOskelTableValues; ++i) {
        ASSERT_EQ(LoadLe32(pib.data() + 2576 + 4 * i), kOskelDefaultTable2576[i]) << "table index " << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(kDefaultPibNMK.begin(), kDefaultPibNMK.end()),
              std::vector<uint8_t>(pib.begin() + 100, pib.begin() + 116));
    EXPECT_EQ(std::vector<uint8_t>(kDefaultPibDAK.begin(), kDefaultPibDAK.end()),
              std::vector<uint8_t>(pib.begin() + 18, pib.begin() + 34));
}

TEST(CPIBAccessor_OskelTest, DefaultBlockThroughTheManager)
{
    std::vector<uint8_t> pib = test::BuiltOskelPib();
    std::array<uint8_t, 16> nmk{};
    ASSERT_EQ(CPIBMgr_Oskel::GetInstance().GetNMK(pib, nmk), kOk);
    EXPECT_EQ(nmk, kDefaultPibNMK);
    const std::array<std::array<uint8_t, 4>, 1> address{{{239, 1, 2, 3}}};
    std::vector<uint8_t> old = pib;
    old[1] = 4; // version {4, 4}: too old for the update
    const std::vector<uint8_t> oldBefore = old;
    EXPECT_EQ(CPIBMgr_Oskel::GetInstance().UpdateMulticastList(old, address), PIBStatus::PIB_VERSION_TOO_OLD);
    EXPECT_EQ(old, oldBefore);
    ASSERT_EQ(CPIBMgr_Oskel::GetInstance().UpdateMulticastList(pib, address), kOk);
    EXPECT_EQ(pib[15582], 2); // group 0 now holds two entries
    EXPECT_EQ(std::vector<uint8_t>(pib.begin() + 15606, pib.begin() + 15626),
              H("00 00 00 00 00 00 00 00 00 00 00 00 EF 01 02 03 FF FF FF FF"));
    EXPECT_TRUE(VerifyImageChecksumInRecord(std::span<const uint8_t>(pib), 8));
    CPIBAccessor_Oskel acc;
    EXPECT_EQ(acc.Attach(pib), kOk);
}

// ---- validation ---------------------------------------------------------------------

TEST(CPIBAccessor_OskelTest, AreasCoverTheBlockInTheirOrder)
{
    const uint32_t kOrder[] = {12,   268,  396,  492,  524,   2572,  7499,  7692,  7820,  7864,
                               7992, 8056, 8072, 8136, 8200, 10248, 10888, 11400, 11464, 15560};
    ASSERT_EQ(CPIBAccessor_Oskel::kAreas.size(), std::size(kOrder));
    uint32_t next = 12;
    for (size_t i = 0; i < std::size(kOrder); ++i) {
        EXPECT_EQ(CPIBAccessor_Oskel::kAreas[i].offset, kOrder[i]);
        EXPECT_EQ(CPIBAccessor_Oskel::kAreas[i].offset, next);
        next = CPIBAccessor_Oskel::kAreas[i].offset + CPIBAccessor_Oskel::kAreas[i].size;
    }
    EXPECT_EQ(next, 16252u);
}

TEST(CPIBAccessor_OskelTest, AttachValidatesEachRuleInTurn)
{
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
        PIBStatus expected;
    };
    const Case kCases[] = {
        {"as built", [](std::vector<uint8_t>&) {}, PIBStatus::PIB_OK},
        {"length 16248", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 4, 16248); }, PIBStatus::PIB_WRONG_LENGTH},
        // One failing value per area, in the validator's order.
        {"header: byte 254 is 0x40", [](std::vector<uint8_t>& b) { b[254] = 0x40; }, kBad},
        {"268: group on, byte 269 is 0", [](std::vector<uint8_t>& b) { b[268] = 1; b[270] = 2; }, kBad},
        {"396 and 492 pass anything", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 396, 128, 0xEE); }, kOk},
        {"524: rate 9999", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 532, 9999); }, kBad},
        {"524: rule count 9", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 552, 9); }, kBad},
        {"2572: 18", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 2572, 18); }, kBad},
        {"7499: on, 7508 is 4", [](std::vector<uint8_t>& b) { b[7511] = 1; b[7508] = 4; }, kBad},
        {"7692: on, period 1441", [](std::vector<uint8_t>& b) { b[7716] = 1; StoreLe32(b.data() + 7720, 1441); }, kBad},
        {"7820: 7824 is 181", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 7824, 181); }, kBad},
        {"7864: on, 7974 is 99", [](std::vector<uint8_t>& b) { b[7970] = 1; StoreLe32(b.data() + 7974, 99); }, kBad},
        {"7992: 7992 is 13", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 7992, 13); }, kOk},
        {"7992: 7992 is 14", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 7992, 14); }, kBad},
        {"7992: 8000 is 98304 (no multiple test)", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 8000, 98304); }, kOk},
        {"7992: mode 1, value 1226", [](std::vector<uint8_t>& b) { b[8012] = 1; StoreLe32(b.data() + 8013, 1226); }, kBad},
        {"7992: mode 1, value 5016, code 24",
         [](std::vector<uint8_t>& b) { b[8012] = 1; StoreLe32(b.data() + 8013, 5016); StoreLe32(b.data() + 8017, 24); }, kOk},
        {"7992: mode 1, code 9",
         [](std::vector<uint8_t>& b) { b[8012] = 1; StoreLe32(b.data() + 8013, 2000); StoreLe32(b.data() + 8017, 9); }, kBad},
        {"7992: mode 3 is not tested", [](std::vector<uint8_t>& b) { b[8012] = 3; StoreLe32(b.data() + 8017, 9); }, kOk},
        {"7992: 8046 is 1, 8047 is 7", [](std::vector<uint8_t>& b) { b[8046] = 1; b[8047] = 7; }, kBad},
        {"7992: 8046 is 5, 8047 is 7", [](std::vector<uint8_t>& b) { b[8046] = 5; b[8047] = 7; }, kOk},
        {"7992: sum test on, 101", [](std::vector<uint8_t>& b) { b[8021] = 1; b[8022] = 21; }, kBad},
        {"7992: sum test on, 100", [](std::vector<uint8_t>& b) { b[8021] = 1; }, kOk},
        {"7992: record on, second value 100", [](std::vector<uint8_t>& b) { b[8026] = 0x11; StoreLe32(b.data() + 8034, 100); }, kOk},
        {"7992: record on, second value 99", [](std::vector<uint8_t>& b) { b[8026] = 0x11; StoreLe32(b.data() + 8034, 99); }, kBad},
        {"7992: record off, second value 99", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 8034, 99); }, kOk},
        {"8056 passes anything", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 8056, 16, 0xEE); }, kOk},
        {"8072: rate 2000001", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 8080, 2000001); }, kBad},
        {"8136: selector 0 with 8139 set", [](std::vector<uint8_t>& b) { b[8139] = 1; }, kBad},
        {"8136: selector 1 with 8139 clear", [](std::vector<uint8_t>& b) { b[8136] = 1; b[8137] = 1; b[8138] = 1; }, kBad},
        {"8200: on as built", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; }, kOk},
        {"8200: on, 9406 is 34", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9406] = 34; }, kOk},
        {"8200: on, 9406 is 35", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9406] = 35; }, kBad},
        {"8200: on, 11-byte entry byte 1 is 34", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9408] = 34; }, kBad},
        {"8200: on, 11-byte entry byte 0 is 34",
         [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9407 + 11 * 22] = 34; }, kBad},
        {"8200: on, 11-byte entry byte 2 is 40", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9409] = 40; }, kBad},
        {"8200: on, 8205 is 41", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[8205] = 41; }, kBad},
        {"8200: on, 9982 is 151", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9982] = 151; }, kBad},
        {"8200: on, 9985 is 151", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9985] = 151; }, kBad},
        {"8200: on, 9985 is 150", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[9985] = 150; }, kOk},
        {"8200: on, 10027 is 19999", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; StoreLe16(b.data() + 10027, 19999); }, kBad},
        {"8200: on, 10039 is 19999", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; StoreLe16(b.data() + 10039, 19999); }, kBad},
        {"8200: on, 10041 is 0", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; StoreLe16(b.data() + 10041, 0); }, kOk},
        {"8200: on, switch 10029 is 256", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; StoreLe16(b.data() + 10029, 256); }, kBad},
        {"8200: on, 8201 holds anything", [](std::vector<uint8_t>& b) { b[8200] = 0xC0; b[8201] = 0xFF; b[10044] = 9; }, kOk},
        {"10248: count 0", [](std::vector<uint8_t>& b) { b[10248] = 0; }, kBad},
        {"10248: key mode 0 with a key", [](std::vector<uint8_t>& b) { b[10410] = 1; }, kBad},
        {"10888: mode 256, 1000, 100000",
         [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 10888, 256); StoreLe32(b.data() + 10890, 1000); StoreLe32(b.data() + 11354, 100000); }, kBad},
        {"11400: 11410 is 45", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 11410, 45); }, kBad},
        {"11400: serial 11432 speed 921601", [](std::vector<uint8_t>& b) { StoreLe32(b.data() + 11432, 921601); }, kBad},

        {"version 1.4", [](std::vector<uint8_t>& b) { b[0] = 1; b[1] = 4; }, PIBStatus::PIB_VERSION_MISMATCH},
        {"byte 245 is 3", [](std::vector<uint8_t>& b) { b[245] = 3; }, PIBStatus::PIB_IMAGE_INVALID},
        {"text at 11981 without a zero", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 11981, 257, 'a'); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"block lengths 2561", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 12250, 2561); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"IPv4 class counts 3,3,3,2",
         [](std::vector<uint8_t>& b) { b[15582] = 3; b[15583] = 3; b[15584] = 3; b[15585] = 2; },
         PIBStatus::PIB_IMAGE_INVALID},
        {"IPv4 class counts 1,1,2,3",
         [](std::vector<uint8_t>& b) { b[15582] = 1; b[15583] = 1; b[15584] = 2; b[15585] = 3; }, PIBStatus::PIB_OK},
        {"IPv6 class counts 11", [](std::vector<uint8_t>& b) { b[15789] = 11; }, PIBStatus::PIB_IMAGE_INVALID},
        {"byte 16238 is 3", [](std::vector<uint8_t>& b) { b[16238] = 3; }, PIBStatus::PIB_IMAGE_INVALID},
        {"byte 16240 is 2", [](std::vector<uint8_t>& b) { b[16240] = 2; }, PIBStatus::PIB_IMAGE_INVALID},
        {"cross field by mode 0x2000", [](std::vector<uint8_t>& b) { armed(b); StoreLe16(b.data() + 10888, 0x2000); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"cross field by mode 0x8000", [](std::vector<uint8_t>& b) { armed(b); StoreLe16(b.data() + 10888, 0x8000); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"cross field with mode 0", [](std::vector<uint8_t>& b) { armed(b); }, PIBStatus::PIB_OK},
        {"cross field, byte 257 at 0",
         [](std::vector<uint8_t>& b) { armed(b); b[257] = 0; StoreLe16(b.data() + 10888, 0x2000); }, PIBStatus::PIB_OK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pib = test::BuiltOskelPib();
        c.change(pib);
        CPIBAccessor_Oskel acc;
        EXPECT_EQ(acc.Attach(pib), c.expected);
    }
}

class OskelBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), PIBStatus::PIB_OK); }

    std::vector<uint8_t> pib = test::BuiltOskelPib();
    CPIBAccessor_Oskel acc;
};

TEST_F(OskelBlock, TableFieldsTouchOnlyTheirBytes)
{
    test::ExpectTableFields(acc, pib, kPibHeaderFields, kKeep);
    test::ExpectTableFields(acc, pib, kOskelTailFields, kKeep);
    test::ExpectTableFields(acc, pib, kOskel15560Fields, kKeep);
}

TEST_F(OskelBlock, FieldsSitOneHundredBytesBelowBrivosAndTheBitGroup113)
{
    // Golden offsets from the layout of this family.
    ASSERT_EQ(acc.SetText14815(std::string(32, 'q').c_str()), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[14815 + 31], 'q');
    EXPECT_EQ(pib[14815 + 32], 0);
    EXPECT_EQ(acc.SetText14815(std::string(33, 'q').c_str()), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetBits15430Bit3(1), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15430], 0x08);
    ASSERT_EQ(acc.SetBits15430Bit3(2), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15430], 0x00);
    ASSERT_EQ(acc.SetBits15456Bit0(2), PIBStatus::PIB_OK); // any non-zero sets this one
    EXPECT_EQ(pib[15456], 0x01);
    ASSERT_EQ(acc.SetText15460("\r"), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15460], '\r');
    ASSERT_EQ(acc.SetValue12239(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(pib.data() + 12239), 3600u);
    ASSERT_EQ(acc.SetValue12239(7), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetValue12239(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(pib.data() + 12239), 7u);
    test::ExpectRefusal(pib, kKeep, RefusalCase{"16238 is 3", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetByte16238(3); }});
}

TEST_F(OskelBlock, SharedBlocksMoveWithTheirContents)
{
    const std::vector<uint8_t> a(100, 'a'), b(50, 'b'), c(10, 'c'), d(30, 'd');
    ASSERT_EQ(acc.SetBlock12254(0, static_cast<uint32_t>(a.size()), a), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12254(1, static_cast<uint32_t>(b.size()), b), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12254(2, static_cast<uint32_t>(c.size()), c), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12254(0, static_cast<uint32_t>(d.size()), d), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[12284], 'b');
    EXPECT_EQ(pib[12333], 'b');
    EXPECT_EQ(pib[12334], 'c');
    const std::vector<uint8_t> big(2600, 'z');
    EXPECT_EQ(acc.SetBlock12254(1, 2521, big), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetBlock12254(1, 0, {}), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[12284], 'c');
}

TEST_F(OskelBlock, EntriesAcceptNullDataWhileOffAndRefuseWithoutPartialWrites)
{
    ASSERT_EQ(acc.SetTextMode15092(false, 1, {}), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15092], 0x02);
    ASSERT_EQ(acc.SetEntry15163(2, false, {}), PIBStatus::PIB_OK);
    const std::string name65(65, 'n');
    const std::span longName(reinterpret_cast<const uint8_t*>(name65.c_str()), name65.size() + 1);
    // The 2-bit value is not stored before the too-long name is refused.
    test::ExpectRefusal(pib, kKeep, RefusalCase{"name of 65", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetEntry15179(0, true, 2, 1, longName); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"text mode, name of 65", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetTextMode15092(true, 1, longName); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"enabled without data", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetEntry15163(0, true, {}); }});
    const uint8_t name[] = "host";
    ASSERT_EQ(acc.SetEntry15179(2, true, 3, 1, name), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15179 + 132] & 0x1F, 0x1B);
    EXPECT_EQ(pib[15179 + 133], 'h');
    EXPECT_EQ(pib[15179 + 137], 0);
}

} // namespace
} // namespace halvex
