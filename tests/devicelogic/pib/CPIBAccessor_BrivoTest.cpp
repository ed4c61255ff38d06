#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ImageChecksum.h"
#include "devicelogic/pib/CPIBMgr_Brivo.h"
#include "devicelogic/pib/BrivoDefaults.h"
#include "devicelogic/pib/PlainDefaultKeys.h"
#include "fixtures/images/HexText.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"
#include "fixtures/images/TestSha256.h"
#include "BuiltBlocks.h"
#include "PlainHarness.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;

const ByteRange kKeep[] = {{0, 268}}; // the header and the constants the gate reads

using test::plain::H;
using test::plain::Terminated;

// ---- the default block -------------------------------------------------------------

using test::plain::Golden;

std::vector<Golden> DefaultBytes()
{
    std::vector<Golden> golden = test::plain::SharedGoldenBytes();
    const std::vector<Golden> own{
        {0, H("05 07 00 00 38 40 00 00")},
        {268, std::vector<uint8_t>(256, 0)},
        {552, std::vector<uint8_t>(8, 0)},
        {2572, std::vector<uint8_t>(36, 0)},
        {2608, H("00 02 08 20 80 00 02 08 20 80 00 02 08 20 80 00 02 08 20 80")},
        {6204, H("02 08 20 80 00")},
        {8012, H("00 00 00 00 00 00 00 00 00 00 14 19 2D 0A")},
        {8026, H("10 01 00 00 E8 03 00 00 E8 03 00 00 88 13 00 00 00 00 00 00 02 01 00 00")},
        {8078, H("00 01 E0 93 04 00 00 00")},
        {8200, H("80 06 00 00 00 0E")},
        {8206 + 30 * 13, H("0D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 10 00 10 00 10 00 10 00 10")},
        {8206 + 30 * 14, std::vector<uint8_t>(30, 0)},
        {9406, H("19 00 23 0D 28 28 F0 0F 00")},
        {9407 + 11 * 21, H("15 11 08 00 09 20 01 00")},
        {9407 + 11 * 24, H("18 14 07 07 07 20 01 00")},
        {9407 + 11 * 25, std::vector<uint8_t>(11, 0)},
        {9981, H("50 78 00 00 98 01 14 05 05 01 00 00 28 00 00 00 A0 0F 00")},
        {10023, H("F4 01 B8 0B 30 75 02 00 C0 D4 01 00 C0 D4 01 00 30 75 30 75 00 00 00 00 40 77 1B 00")},
        {10153, H("64 00 E8 03 E8 03 98 3A 0C")},
        {10409, std::vector<uint8_t>(28, 0)},
        {11364, H("00")},
        {11464, H("00 01 01 00 00 00 00 00")},
        {11480, H("14 00 00 00 0A 00 00 00")},
        {11496, H("C8 AF 00 00 00 00 00 00 60 EA 00 00 00 00 00 00 5F 00 00 00 00 00 00 00 B8 0B 00 00 00 00 00 00 1E 00 00 00 0F 00 00 00")},
        {11564, H("00 00")},
        {15477, Terminated("EST5EDT4,M4.1.0/2,M10.5.0/2")},
        {15573, H("0D 00")},
        {15682, H("01 01 02 03 01 00 5E 00 00 00 FF FF FF 00 00 00 00 00 00 00 00 00 00 00")},
        {15706, H("00 00 00 00 00 00 00 00 00 00 00 00 E0 00 00 01 FF FF FF FF")},
        {15746, H("00 00 00 00 00 00 00 00 00 00 00 00 EF FF 00 00 FF FF 00 00")},
        {15806, H("00 00 00 00 00 00 00 00 00 00 00 00 E0 00 00 FB FF FF FF FF 00")},
        {15886, H("01 02 02 00 33 33 00 00 00 00 FF FF 00 00 00 00")},
        {15890 + 44, H("00 00 00 00 00 00 00 00 00 00 00 00 FF 01 00 00")},
        {15890 + 44 + 24, H("00 00 00 01 FF FF FF FF")},
        {15890 + 132, H("33 33 00 00 00 00 FF FF 80 00 00 00")},
        {15890 + 176 + 12, H("FF 00 00 00")},
        {15890 + 176 + 28, H("FF F0 00 00")},
        {16352, H("00 00 00 00 74 00 00 00")},
        {16376, H("01 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 02 00 00 00 02 00 00 00")},
        {16408, H("00 64 50 0A E8 03 00 00 80 01 00 00 98 3A 00 00 00 00 00 00")},
    };
    golden.insert(golden.end(), own.begin(), own.end());
    return golden;
}

TEST(CPIBAccessor_BrivoTest, DefaultBlockHoldsTheLayoutsValues)
{
    const std::vector<uint8_t> pib = test::BuiltBrivoPib();
    for (const Golden& g : DefaultBytes()) {
        SCOPED_TRACE(g.offset);
        ASSERT_LE(g.offset + g.bytes.size(), pib.size());
        EXPECT_EQ(std::vector<uint8_t>(pib.begin() + g.offset, pib.begin() + g.offset + g.bytes.size()), g.bytes);
    }
    // Every packed value is 512, the last one included.
    for (uint32_t word = 0; word < 900; ++word) {
        const uint32_t kCycle[] = {0x20080200, 0x08020080, 0x02008020, 0x00802008, 0x80200802};
        ASSERT_EQ(LoadLe32(pib.data() + 2608 + 4 * word), kCycle[word % 5]) << word;
    }
    EXPECT_EQ(std::vector<uint8_t>(kDefaultPibNMK.begin(), kDefaultPibNMK.end()),
              std::vector<uint8_t>(pib.begin() + 100, pib.begin() + 116));
    EXPECT_EQ(std::vector<uint8_t>(kDefaultPibDAK.begin(), kDefaultPibDAK.end()),
              std::vector<uint8_t>(pib.begin() + 18, pib.begin() + 34));
}

TEST(CPIBAccessor_BrivoTest, DefaultBlockThroughTheManager)
{
    std::vector<uint8_t> pib = test::BuiltBrivoPib();
    std::array<uint8_t, 16> nmk{};
    ASSERT_EQ(CPIBMgr_Brivo::GetInstance().GetNMK(pib, nmk), PIBStatus::PIB_OK);
    EXPECT_EQ(nmk, kDefaultPibNMK);
    const std::array<std::array<uint8_t, 4>, 1> address{{{239, 1, 2, 3}}};
    ASSERT_EQ(CPIBMgr_Brivo::GetInstance().UpdateMulticastList(pib, address), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15682], 2); // group 0 now holds two entries
    EXPECT_TRUE(VerifyImageChecksumInRecord(std::span<const uint8_t>(pib), 8));
    CPIBAccessor_Brivo acc;
    EXPECT_EQ(acc.Attach(pib), PIBStatus::PIB_OK);
}

TEST(CPIBAccessor_BrivoTest, TableProvidersCopyTheirRowsWithoutABlock)
{
    std::array<BrivoRow8206, 50> rows30{};
    EXPECT_EQ(ProvideTable8206(rows30), 14u);
    EXPECT_EQ(rows30[13][4], 13);
    EXPECT_EQ(LoadLe16(rows30[13].data() + 18), 2048);
    std::array<BrivoRow8206, 3> few{};
    EXPECT_EQ(ProvideTable8206(few), 3u);
    std::array<sBrivoRow9407, 50> rows11{};
    EXPECT_EQ(ProvideTable9407(rows11), 25u);
    EXPECT_EQ(rows11[21].a, 0x00081115u);
    EXPECT_EQ(rows11[21].b, 0x00012009u);
}

// ---- validation ---------------------------------------------------------------------

// Changes made to the default block, and the status Attach gives then. Each
// row first switches its rule on where the default leaves it off.
struct ValidationCase {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
    PIBStatus expected;
};

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    StoreLe16(b.data() + at, v);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    StoreLe32(b.data() + at, v);
}

void CrossFieldArmed(std::vector<uint8_t>& b)
{
    Put16(b, 8084, 0x1000);
    b[256] = 1;
    b[257] = 1;
}

void Group268On(std::vector<uint8_t>& b)
{
    b[268] = 1;
    b[269] = 2;
    b[270] = 0x02;
}

// Area 7499's rule on, every value of it in range.
void Block7499On(std::vector<uint8_t>& b)
{
    b[7511] = 1;
    Put32(b, 7512, 10);
    Put32(b, 7536, 1);
    Put32(b, 7540, 1);
    Put32(b, 7544, 5);
    Put32(b, 7548, 6);
}

void Area8200On(std::vector<uint8_t>& b)
{
    b[8200] = 0xC0;
}

void Mode2048(std::vector<uint8_t>& b)
{
    Put16(b, 10888, 2048);
    Put32(b, 10890, 150);
    Put32(b, 11354, 14999);
}

constexpr PIBStatus kOk = PIBStatus::PIB_OK;
constexpr PIBStatus kBad = PIBStatus::PIB_IMAGE_INVALID;

const ValidationCase kValidationCases[] = {
    {"as built", [](std::vector<uint8_t>&) {}, kOk},
    {"version 5.8", [](std::vector<uint8_t>& b) { b[1] = 8; }, PIBStatus::PIB_VERSION_MISMATCH},
    {"length 16436", [](std::vector<uint8_t>& b) { Put16(b, 4, 16436); }, PIBStatus::PIB_WRONG_LENGTH},
    // Header.
    {"multicast MAC", [](std::vector<uint8_t>& b) { b[12] = 0x01; }, kBad},
    {"byte 244 is 5", [](std::vector<uint8_t>& b) { b[244] = 5; }, kBad},
    {"byte 246 is 3", [](std::vector<uint8_t>& b) { b[246] = 3; }, kBad},
    {"byte 254 is 0x40", [](std::vector<uint8_t>& b) { b[254] = 0x40; }, kBad},
    {"byte 257 is 2 with 256 set", [](std::vector<uint8_t>& b) { b[256] = 1; b[257] = 2; }, kBad},
    // Group 268.
    {"group off, rest garbage", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 269, 127, 0xFF); }, kOk},
    {"group on", [](std::vector<uint8_t>& b) { Group268On(b); }, kOk},
    {"group byte 269 is 255", [](std::vector<uint8_t>& b) { Group268On(b); b[269] = 255; }, kBad},
    {"group MAC multicast", [](std::vector<uint8_t>& b) { Group268On(b); b[270] = 0x01; }, kBad},
    {"group entry 9 invalid, count 9", [](std::vector<uint8_t>& b) {
         Group268On(b);
         b[277] = 9;
         for (int i = 0; i < 8; ++i) { b[278 + 7 * i] = 1; }
         b[278 + 56] = 0; // the ninth, behind the list
     }, kBad},
    // Area 524.
    {"level 527 is 4", [](std::vector<uint8_t>& b) { b[527] = 4; }, kBad},
    {"rate 3 is 9999", [](std::vector<uint8_t>& b) { Put32(b, 540, 9999); }, kBad},
    {"classifier count 0x80000000", [](std::vector<uint8_t>& b) { Put32(b, 552, 0x80000000); }, kBad},
    {"classifier count 9", [](std::vector<uint8_t>& b) { Put32(b, 552, 9); }, kBad},
    {"auto-connection count 17", [](std::vector<uint8_t>& b) { Put32(b, 556, 17); }, kBad},
    {"auto-connection 0 listed, invalid", [](std::vector<uint8_t>& b) { Put32(b, 556, 1); }, kBad},
    {"list count 9", [](std::vector<uint8_t>& b) { b[2384] = 9; }, kBad},
    // Area 2572.
    {"mode 2572 is 18", [](std::vector<uint8_t>& b) { Put32(b, 2572, 18); }, kBad},
    {"selector 2604 is 2", [](std::vector<uint8_t>& b) { Put32(b, 2604, 2); }, kBad},
    {"window start not below end", [](std::vector<uint8_t>& b) { Put32(b, 2576, 1); Put32(b, 2580, 100); Put32(b, 2584, 100); }, kBad},
    {"window off, bounds free", [](std::vector<uint8_t>& b) { Put32(b, 2580, 5000); Put32(b, 2584, 9000); }, kOk},
    // Area 7499.
    {"block rule on, all in range", [](std::vector<uint8_t>& b) { Block7499On(b); }, kOk},
    {"block 7544 not below 7512", [](std::vector<uint8_t>& b) { Block7499On(b); Put32(b, 7544, 10); }, kBad},
    {"block count 7552 is 33", [](std::vector<uint8_t>& b) { Block7499On(b); Put32(b, 7552, 33); }, kBad},
    {"block count 7552 is 0x80000000", [](std::vector<uint8_t>& b) { Block7499On(b); Put32(b, 7552, 0x80000000); }, kBad},
    {"block count 7552 is 32", [](std::vector<uint8_t>& b) { Block7499On(b); Put32(b, 7552, 32); }, kOk},
    {"block 7658 is 15", [](std::vector<uint8_t>& b) { Block7499On(b); Put16(b, 7658, 15); }, kBad},
    {"block 7658 is 20", [](std::vector<uint8_t>& b) { Block7499On(b); Put16(b, 7658, 20); }, kOk},
    {"block 7676 above 7677", [](std::vector<uint8_t>& b) { Block7499On(b); b[7676] = 3; b[7677] = 2; }, kBad},
    {"block 7508 is 9", [](std::vector<uint8_t>& b) { Block7499On(b); b[7508] = 9; }, kBad},
    {"block off, values free", [](std::vector<uint8_t>& b) { Put32(b, 7552, 0x80000000); }, kOk},
    // Areas 7692, 7820, 7864.
    {"period on at 1441", [](std::vector<uint8_t>& b) { Put32(b, 7716, 1); Put32(b, 7720, 1441); }, kBad},
    {"7824 is 181", [](std::vector<uint8_t>& b) { Put32(b, 7824, 181); }, kBad},
    {"pair on, 7829 above 7830", [](std::vector<uint8_t>& b) { b[7828] = 1; b[7829] = 101; }, kBad},
    {"index 7855 is 12", [](std::vector<uint8_t>& b) { b[7855] = 12; }, kBad},
    {"7974 on at 99", [](std::vector<uint8_t>& b) { Put32(b, 7970, 1); Put32(b, 7974, 99); }, kBad},
    // Area 7992.
    {"7992 is 13", [](std::vector<uint8_t>& b) { Put32(b, 7992, 13); }, kBad},
    {"8000 is 65535", [](std::vector<uint8_t>& b) { Put32(b, 8000, 65535); }, kBad},
    {"8000 is 65537 (no multiple test)", [](std::vector<uint8_t>& b) { Put32(b, 8000, 65537); }, kOk},
    {"mode 1 value 2452", [](std::vector<uint8_t>& b) { b[8012] = 1; Put32(b, 8013, 2452); }, kBad},
    {"mode 3 value free", [](std::vector<uint8_t>& b) { b[8012] = 3; Put32(b, 8013, 1); }, kOk},
    {"sum 101 with 8021 on", [](std::vector<uint8_t>& b) { b[8021] = 1; b[8025] = 11; }, kBad},
    {"sum 100 with 8021 on", [](std::vector<uint8_t>& b) { b[8021] = 1; }, kOk},
    {"record on, 8034 is 499", [](std::vector<uint8_t>& b) { b[8026] = 1; Put32(b, 8034, 499); }, kBad},
    {"8046 is 4", [](std::vector<uint8_t>& b) { b[8046] = 4; }, kBad},
    // Area 8072.
    {"8080 is 299999", [](std::vector<uint8_t>& b) { Put32(b, 8080, 299999); }, kBad},
    {"option 3 with a zero value", [](std::vector<uint8_t>& b) { Put16(b, 8084, 0x0008); Put32(b, 8086, 1); }, kBad},
    {"option 6 with code 6", [](std::vector<uint8_t>& b) { Put16(b, 8084, 0x0040); Put16(b, 8112, 6 << 9); }, kBad},
    {"option 7 with 60 and 41", [](std::vector<uint8_t>& b) { Put16(b, 8084, 0x0080); b[8123] = 60; b[8124] = 41; }, kBad},
    {"option 8 with a zero byte", [](std::vector<uint8_t>& b) { Put16(b, 8084, 0x0100); b[8118] = 1; b[8119] = 1; }, kBad},
    // Area 8136.
    {"8136 is 3", [](std::vector<uint8_t>& b) { b[8136] = 3; }, kBad},
    {"8136 is 0 with 8139 set", [](std::vector<uint8_t>& b) { b[8139] = 1; }, kBad},
    {"8136 is 1 with 8139 clear", [](std::vector<uint8_t>& b) { b[8136] = 1; b[8137] = 1; b[8138] = 1; }, kBad},
    {"window on at 1441", [](std::vector<uint8_t>& b) { b[8158] = 1; Put16(b, 8159, 1441); }, kBad},
    // Area 8200.
    {"8200 off, garbage", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 8201, 2047, 0xFF); }, kOk},
    {"8200 on with the defaults", [](std::vector<uint8_t>& b) { Area8200On(b); }, kOk},
    {"8200 on, 8205 is 41", [](std::vector<uint8_t>& b) { Area8200On(b); b[8205] = 41; }, kBad},
    {"8200 on, 9406 is 51", [](std::vector<uint8_t>& b) { Area8200On(b); b[9406] = 51; }, kBad},
    {"8200 on, 11-byte entry byte 2 is 40", [](std::vector<uint8_t>& b) { Area8200On(b); b[9409] = 40; }, kBad},
    {"8200 on, 11-byte entry key 39 skips values", [](std::vector<uint8_t>& b) { Area8200On(b); b[9408] = 39; b[9409] = 40; }, kOk},
    {"8200 on, 30-byte entry byte 1 is 7", [](std::vector<uint8_t>& b) { Area8200On(b); b[8207] = 7; }, kBad},
    {"8200 on, 9981 not below 9982", [](std::vector<uint8_t>& b) { Area8200On(b); b[9981] = 120; }, kBad},
    {"8200 on, 9992 above 9996", [](std::vector<uint8_t>& b) { Area8200On(b); Put32(b, 9992, 2000000); }, kBad},
    {"8200 on, switch 10029 is 256", [](std::vector<uint8_t>& b) { Area8200On(b); Put16(b, 10029, 256); }, kBad},
    {"8200 on, 10047 below 20000 with 10043 set", [](std::vector<uint8_t>& b) { Area8200On(b); b[10043] = 1; Put32(b, 10047, 19999); }, kBad},
    {"8200 on, 8201 bit 5 with value 11", [](std::vector<uint8_t>& b) { Area8200On(b); b[8201] = 0x2B; }, kBad},
    {"8200 on, 10044 is 3", [](std::vector<uint8_t>& b) { Area8200On(b); b[10044] = 3; }, kBad},
    {"8200 on, switch 10055 is 256", [](std::vector<uint8_t>& b) { Area8200On(b); Put16(b, 10055, 256); }, kBad},
    {"8200 on, 10079 is 10001", [](std::vector<uint8_t>& b) { Area8200On(b); Put16(b, 10079, 10001); }, kBad},
    {"8200 on, 10153 is 99", [](std::vector<uint8_t>& b) { Area8200On(b); Put16(b, 10153, 99); }, kBad},
    {"8200 on, 10099 on with 10101 is 2", [](std::vector<uint8_t>& b) { Area8200On(b); Put16(b, 10099, 1); b[10101] = 2; }, kBad},
    {"8200 on, 10128 on with 10137 is 8", [](std::vector<uint8_t>& b) { Area8200On(b); Put16(b, 10128, 1); b[10137] = 8; }, kBad},
    // Area 10248.
    {"5-byte count 0", [](std::vector<uint8_t>& b) { b[10248] = 0; }, kBad},
    {"5-byte count 33", [](std::vector<uint8_t>& b) { b[10248] = 33; }, kBad},
    {"5-byte entry byte 3 is 33", [](std::vector<uint8_t>& b) { b[10252] = 33; }, kBad},
    {"key mode 4", [](std::vector<uint8_t>& b) { b[10409] = 4; }, kBad},
    {"key mode 0 with a key byte", [](std::vector<uint8_t>& b) { b[10425] = 1; }, kBad},
    {"key mode 0 with 10820 set", [](std::vector<uint8_t>& b) { b[10820] = 1; }, kBad},
    {"range list on, empty", [](std::vector<uint8_t>& b) { b[10426] = 1; }, kBad},
    {"range count 255 with the list off", [](std::vector<uint8_t>& b) { b[10435] = 255; }, kOk},
    {"range count 17 with the list on", [](std::vector<uint8_t>& b) { b[10426] = 1; b[10435] = 17; }, kBad},
    // Area 10888.
    {"mode word 0x8000, tables garbage", [](std::vector<uint8_t>& b) { Put16(b, 10888, 0x8000); Put16(b, 11142, 0xFFFF); }, kOk},
    {"mode word 1", [](std::vector<uint8_t>& b) { Put16(b, 10888, 1); }, kBad},
    {"mode 2048 in range", [](std::vector<uint8_t>& b) { Mode2048(b); }, kOk},
    {"mode 2048 limit reached", [](std::vector<uint8_t>& b) { Mode2048(b); Put32(b, 11354, 15000); }, kBad},
    {"mode 2048 value 144001 with 11363", [](std::vector<uint8_t>& b) {
         Put16(b, 10888, 2048); b[11363] = 1; Put32(b, 10890, 144001); Put32(b, 11354, 100);
     }, kBad},
    {"mode 2048 value 144000 with 11363", [](std::vector<uint8_t>& b) {
         Put16(b, 10888, 2048); b[11363] = 1; Put32(b, 10890, 144000); Put32(b, 11354, 14399999);
     }, kOk},
    {"mode 2048 value 31", [](std::vector<uint8_t>& b) { Mode2048(b); Put32(b, 10890, 31); }, kBad},
    {"alternative mode, values in range", [](std::vector<uint8_t>& b) { b[11364] = 1; Put32(b, 10890, 4); Put32(b, 11354, 11); }, kOk},
    {"alternative mode, 11354 is 15", [](std::vector<uint8_t>& b) { b[11364] = 1; Put32(b, 10890, 4); Put32(b, 11354, 15); }, kBad},
    {"mode 2048, 10899 is 12", [](std::vector<uint8_t>& b) { Mode2048(b); b[10898] = 1; b[10899] = 12; }, kBad},
    {"mode 2048, table count 4", [](std::vector<uint8_t>& b) { Mode2048(b); Put16(b, 11142, 4); }, kBad},
    {"mode 2048, item type 128 value 12", [](std::vector<uint8_t>& b) {
         Mode2048(b); Put16(b, 11142, 1); Put32(b, 10938 + 60, 1); Put32(b, 10938, 128); b[10942] = 12;
     }, kBad},
    {"mode 2048, second table type 0x20000", [](std::vector<uint8_t>& b) {
         Mode2048(b); Put16(b, 11348, 1); Put32(b, 11144 + 60, 1); Put32(b, 11144, 0x20000); Put32(b, 11148, 1);
     }, kBad},
    {"mode 2048, first table type 0x20000", [](std::vector<uint8_t>& b) {
         Mode2048(b); Put16(b, 11142, 1); Put32(b, 10938 + 60, 1); Put32(b, 10938, 0x20000); Put32(b, 10942, 1);
     }, kOk},
    // Area 11400.
    {"11401 is 2", [](std::vector<uint8_t>& b) { b[11401] = 2; }, kBad},
    {"11408 is 9", [](std::vector<uint8_t>& b) { Put16(b, 11408, 9); }, kBad},
    {"11410 free while 11401 is 0", [](std::vector<uint8_t>& b) { b[11401] = 0; Put16(b, 11410, 0); }, kOk},
    {"serial 11444 speed 921601", [](std::vector<uint8_t>& b) { Put32(b, 11444, 921601); }, kBad},
    {"serial 11432 stop bits 3", [](std::vector<uint8_t>& b) { b[11438] = 3; }, kBad},
    // Area 11564.
    {"text 1 of 257 characters", [](std::vector<uint8_t>& b) { std::memset(b.data() + 11565, 'a', 257); }, kBad},
    {"text 3 of 256 characters", [](std::vector<uint8_t>& b) { std::memset(b.data() + 12081, 'a', 256); }, kOk},
    {"buffer lengths 2561", [](std::vector<uint8_t>& b) { Put16(b, 12348, 2000); Put16(b, 12352, 561); }, kBad},
    // Areas nothing tests, and the cross-field rule.
    {"areas 396, 11464, 15660 garbage", [](std::vector<uint8_t>& b) {
         std::fill_n(b.begin() + 396, 128, 0xFF); std::fill_n(b.begin() + 11464, 100, 0xFF); std::fill_n(b.begin() + 15660, 692, 0xFF);
     }, kOk},
    {"cross field by mode 0x8000", [](std::vector<uint8_t>& b) { CrossFieldArmed(b); Put16(b, 10888, 0x8000); }, kBad},
    {"cross field by bit 0 of 11364", [](std::vector<uint8_t>& b) {
         CrossFieldArmed(b); b[11364] = 1; Put32(b, 10890, 4); Put32(b, 11354, 11);
     }, kBad},
    {"cross field with byte 257 at 0", [](std::vector<uint8_t>& b) { CrossFieldArmed(b); b[257] = 0; Put16(b, 10888, 0x8000); }, kOk},
    {"cross field with mode 2048", [](std::vector<uint8_t>& b) { CrossFieldArmed(b); Mode2048(b); }, kOk},
};

TEST(CPIBAccessor_BrivoTest, AttachValidatesEachRuleInTurn)
{
    const std::vector<uint8_t> built = test::BuiltBrivoPib();
    for (const ValidationCase& c : kValidationCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pib = built;
        c.change(pib);
        CPIBAccessor_Brivo acc;
        EXPECT_EQ(acc.Attach(pib), c.expected);
        EXPECT_EQ(acc.IsValid(), c.expected == kOk);
    }
}

TEST(CPIBAccessor_BrivoTest, BlockRuleQueryIsTheValidatorsRule)
{
    std::vector<uint8_t> pib = test::BuiltBrivoPib();
    CPIBAccessor_Brivo acc;
    ASSERT_EQ(acc.Attach(pib), kOk);
    EXPECT_EQ(acc.IsArea7499BlockValid(), kOk);
    pib[7511] = 1; // the rule on, its values still zero
    EXPECT_EQ(acc.IsArea7499BlockValid(), PIBStatus::PIB_FIELD_ABSENT);
    EXPECT_EQ(acc.Attach(pib), kBad);
    EXPECT_EQ(acc.IsArea7499BlockValid(), PIBStatus::PIB_NOT_VALIDATED);
}

TEST(CPIBAccessor_BrivoTest, VersionGatedTwinWorksOnAnOldBlock)
{
    std::vector<uint8_t> pib = test::BuiltBrivoPib();
    pib[0] = 1;
    pib[1] = 9;
    CPIBAccessor_Brivo acc;
    EXPECT_EQ(acc.Attach(pib), PIBStatus::PIB_VERSION_MISMATCH);
    EXPECT_EQ(acc.SetText15573("x"), PIBStatus::PIB_WRONG_VERSION);
    std::array<uint8_t, 65> text{};
    text[0] = 'y';
    text[64] = 'z';
    ASSERT_EQ(acc.SetText15573Compat(text), kOk);
    EXPECT_EQ(pib[15573], 'y');
    EXPECT_EQ(pib[15573 + 64], 'z');
    pib[1] = 8;
    EXPECT_EQ(acc.SetText15573Compat(text), PIBStatus::PIB_WRONG_VERSION);
}

TEST(CPIBAccessor_BrivoTest, ClearAllAreasKeepsTheConstantsAndFillsThePackedArray)
{
    std::vector<uint8_t> pib = test::BuiltBrivoPib();
    CPIBAccessor_Brivo acc;
    ASSERT_EQ(acc.Attach(pib), kOk);
    const std::vector<uint8_t> built = pib;
    std::fill(pib.begin() + 12, pib.begin() + 16352, uint8_t{0x5A});
    ASSERT_EQ(acc.ClearAllAreas(), kOk);
    EXPECT_TRUE(std::equal(built.begin(), built.begin() + 12, pib.begin()));
    EXPECT_TRUE(std::equal(built.begin() + 16352, built.end(), pib.begin() + 16352));
    EXPECT_EQ(pib[12], 0);
    EXPECT_EQ(pib[16351], 0);
    EXPECT_EQ(std::vector<uint8_t>(pib.begin() + 2608, pib.begin() + 6208),
              std::vector<uint8_t>(built.begin() + 2608, built.begin() + 6208));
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
