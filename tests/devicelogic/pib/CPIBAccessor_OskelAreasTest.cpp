// The Oskel areas the Brivo block does not share: the table at 2576 with its
// default, and the mode model of area 10888.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltBlocks.h"

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/OskelDefaultTable.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;

const ByteRange kKeep[] = {{0, 6}};

// The table's known zero runs and telling values, written from the layout.
struct KnownRun {
    uint32_t first;
    uint32_t last;
    uint32_t value;
};
constexpr KnownRun kKnownRuns[] = {
    {0, 11, 0},         {66, 93, 0},        {141, 151, 0},      {209, 228, 0},    {336, 345, 0},
    {496, 517, 0},      {663, 674, 0},      {783, 808, 0},      {942, 953, 0},    {1070, 1154, 0},
    {12, 16, 199},      {17, 38, 198},      {94, 94, 220},      {229, 229, 203},  {230, 230, 258},
    {461, 495, 314},    {518, 518, 312},    {662, 662, 253},    {1063, 1068, 248}, {1069, 1069, 176},
};

bool IsZeroRun(uint32_t i)
{
    for (const KnownRun& r : kKnownRuns) {
        if (r.value == 0 && i >= r.first && i <= r.last) {
            return true;
        }
    }
    return false;
}

TEST(OskelDefaultTable, MeetsTheKnownRunsAndStaysInItsRange)
{
    for (const KnownRun& r : kKnownRuns) {
        for (uint32_t i = r.first; i <= r.last; ++i) {
            EXPECT_EQ(kOskelDefaultTable2576[i], r.value) << "index " << i;
        }
    }
    for (uint32_t i = 0; i < kOskelTableValues; ++i) {
        if (!IsZeroRun(i)) {
            EXPECT_GE(kOskelDefaultTable2576[i], 176u) << "index " << i;
            EXPECT_LE(kOskelDefaultTable2576[i], 314u) << "index " << i;
        }
    }
}

// A zero block of the family's version and length: every area passes.
class OskelOwnAreas : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), PIBStatus::PIB_OK); }

    std::vector<uint8_t> pib = test::BuiltOskelPib();
    CPIBAccessor_Oskel acc;
};

TEST_F(OskelOwnAreas, TableIsSetWholeAndResetToTheLibraryDefault)
{
    const std::vector<uint8_t> table(4620, 0x5A);
    for (const size_t size : {4619u, 4621u}) {
        const std::vector<uint8_t> wrong(size, 1);
        test::ExpectRefusal(pib, kKeep, RefusalCase{"table of " + std::to_string(size), PIBStatus::PIB_OUT_OF_RANGE,
                                                    [&] { return acc.SetTable2576(wrong); }});
    }
    const std::vector<uint8_t> before = pib;
    ASSERT_EQ(acc.SetTable2576(table), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[2575], before[2575]);
    EXPECT_EQ(pib[2576], 0x5A);
    EXPECT_EQ(pib[7195], 0x5A);
    EXPECT_EQ(pib[7196], before[7196]);
    std::span<const uint8_t> place;
    uint32_t length = 0;
    ASSERT_EQ(acc.GetTable2576(place, length), PIBStatus::PIB_OK);
    EXPECT_EQ(place.data(), pib.data() + 2576);
    EXPECT_EQ(length, 4620u);

    // Area operation: no gate but an attached block that holds the table.
    ASSERT_EQ(acc.SetValue2572(17), PIBStatus::PIB_OK);
    pib[0] = 9; // wrong version
    ASSERT_EQ(acc.ResetTable2576(), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(pib.data() + 2572), 17u);
    for (uint32_t i = 0; i < kOskelTableValues; ++i) {
        ASSERT_EQ(LoadLe32(pib.data() + 2576 + 4 * i), kOskelDefaultTable2576[i]) << "index " << i;
    }
    CPIBAccessor_Oskel none;
    EXPECT_EQ(none.ResetTable2576(), PIBStatus::PIB_NO_IMAGE);
}

TEST_F(OskelOwnAreas, ResetStaysInsideAShortBuffer)
{
    // A buffer that ends inside the table: nothing is written past its end.
    std::vector<uint8_t> shortBlock(pib.begin(), pib.begin() + 7000);
    CPIBAccessor_Oskel shortAcc;
    (void)shortAcc.Attach(shortBlock);
    const std::vector<uint8_t> before = shortBlock;
    EXPECT_EQ(shortAcc.ResetTable2576(), PIBStatus::PIB_WRONG_LENGTH);
    EXPECT_EQ(shortBlock, before);
}

TEST_F(OskelOwnAreas, AreaRulesOf2572And10888)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        PIBStatus expected;
    };
    const auto mode = [](std::vector<uint8_t>& b, uint16_t m, uint32_t value, uint32_t limit) {
        StoreLe16(b.data() + 10888, m);
        StoreLe32(b.data() + 10890, value);
        StoreLe32(b.data() + 11354, limit);
    };
    const auto item = [](std::vector<uint8_t>& b, uint32_t table, uint32_t count, uint32_t type, uint32_t value) {
        StoreLe16(b.data() + count, 1);
        StoreLe32(b.data() + table + 60, 1);
        StoreLe32(b.data() + table, type);
        StoreLe32(b.data() + table + 4, value);
    };
    const Case kCases[] = {
        {"2572 is 17", [](auto& b) { StoreLe32(b.data() + 2572, 17); }, PIBStatus::PIB_OK},
        {"2572 is 18", [](auto& b) { StoreLe32(b.data() + 2572, 18); }, PIBStatus::PIB_IMAGE_INVALID},
        {"mode 0 passes whatever follows", [&](auto& b) { mode(b, 0, 0, 0xFFFFFFFF); }, PIBStatus::PIB_OK},
        {"mode 256, 1000, 99999", [&](auto& b) { mode(b, 256, 1000, 99999); }, PIBStatus::PIB_OK},
        {"mode 256, 1000, 100000", [&](auto& b) { mode(b, 256, 1000, 100000); }, PIBStatus::PIB_IMAGE_INVALID},
        {"mode 256, value 0", [&](auto& b) { mode(b, 256, 0, 0); }, PIBStatus::PIB_IMAGE_INVALID},
        {"mode 256, value 144001", [&](auto& b) { mode(b, 256, 144001, 0); }, PIBStatus::PIB_IMAGE_INVALID},
        {"mode 256, 10898 is 101", [&](auto& b) { mode(b, 256, 10, 0); b[10898] = 101; }, PIBStatus::PIB_IMAGE_INVALID},
        {"mode 256, two bytes of 11", [&](auto& b) { mode(b, 256, 10, 0); b[10904] = 2; b[10900] = 11; b[10901] = 11; },
         PIBStatus::PIB_OK},
        {"mode 256, second byte 12", [&](auto& b) { mode(b, 256, 10, 0); b[10904] = 2; b[10901] = 12; },
         PIBStatus::PIB_IMAGE_INVALID},
        {"mode 256, three bytes", [&](auto& b) { mode(b, 256, 10, 0); b[10904] = 3; }, PIBStatus::PIB_IMAGE_INVALID},
        // 100 x 50000000 wraps in 32 bits to 705032704, below 10^9.
        {"mode 2048, product past 2^32", [&](auto& b) { mode(b, 2048, 50000000, 1000000000); }, PIBStatus::PIB_OK},
        {"mode 32768, 10899 is 12 while 10898 is 0", [&](auto& b) { mode(b, 32768, 10, 0); b[10899] = 12; },
         PIBStatus::PIB_OK},
        {"mode 32768, 10899 is 12 while 10898 is 1",
         [&](auto& b) { mode(b, 32768, 10, 0); b[10898] = 1; b[10899] = 12; }, PIBStatus::PIB_IMAGE_INVALID},
        {"mode 8192, lists 2 and 3 of 11", [&](auto& b) {
             mode(b, 8192, 10, 0);
             b[10902] = 2; b[10898] = 11; b[10899] = 11;
             b[10908] = 3; b[10903] = 11; b[10904] = 11; b[10905] = 11;
         }, PIBStatus::PIB_OK},
        {"mode 512, second list 4 long", [&](auto& b) { mode(b, 512, 10, 0); b[10908] = 4; },
         PIBStatus::PIB_IMAGE_INVALID},
        {"mode 512, first list byte 12", [&](auto& b) { mode(b, 512, 10, 0); b[10902] = 1; b[10898] = 12; },
         PIBStatus::PIB_IMAGE_INVALID},
        {"mode 1 (no setter) tests the value only", [&](auto& b) { mode(b, 1, 10, 0); b[10904] = 9; }, PIBStatus::PIB_OK},
        {"type 1 value 11", [&](auto& b) { mode(b, 2048, 10, 0); item(b, 10938, 11142, 1, 11); }, PIBStatus::PIB_OK},
        {"type 1 value 12", [&](auto& b) { mode(b, 2048, 10, 0); item(b, 10938, 11142, 1, 12); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"type 128 is no type here", [&](auto& b) { mode(b, 2048, 10, 0); item(b, 10938, 11142, 128, 1); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"type 0x20000 in the first table", [&](auto& b) { mode(b, 2048, 10, 0); item(b, 10938, 11142, 0x20000, 5); },
         PIBStatus::PIB_OK},
        {"type 0x20000 in the second table",
         [&](auto& b) { mode(b, 2048, 10, 0); item(b, 11144, 11348, 0x20000, 5); }, PIBStatus::PIB_IMAGE_INVALID},
        {"count 0xFFFF with mode 0", [](auto& b) { StoreLe16(b.data() + 11142, 0xFFFF); }, PIBStatus::PIB_OK},
        {"count 4 with mode 2048", [&](auto& b) { mode(b, 2048, 10, 0); StoreLe16(b.data() + 11348, 4); },
         PIBStatus::PIB_IMAGE_INVALID},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = test::BuiltOskelPib();
        c.change(block);
        CPIBAccessor_Oskel a;
        EXPECT_EQ(a.Attach(block), c.expected);
    }
}

TEST(OskelAreaRules, TableRuleNeedsAnAlignedBuffer)
{
    const std::vector<uint8_t> pib = test::BuiltOskelPib();
    std::vector<uint8_t> storage(pib.size() + 8);
    for (size_t shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        uint8_t* at = storage.data() + shift;
        std::copy(pib.begin(), pib.end(), at);
        CPIBAccessor_Oskel a;
        const bool aligned = reinterpret_cast<std::uintptr_t>(at) % 4 == 0;
        EXPECT_EQ(a.Attach(std::span(at, pib.size())), aligned ? PIBStatus::PIB_OK : PIBStatus::PIB_IMAGE_INVALID);
    }
}

TEST_F(OskelOwnAreas, ModeWordTakesTheLowSixteenBitsOfSixValues)
{
    for (const uint32_t v : {0u, 256u, 512u, 2048u, 8192u, 32768u, 0x18000u}) {
        SCOPED_TRACE(v);
        ASSERT_EQ(acc.SetWord10888(v), PIBStatus::PIB_OK);
        EXPECT_EQ(LoadLe16(pib.data() + 10888), v & 0xFFFF);
        EXPECT_EQ(pib[10890], 0);
    }
    for (const uint32_t v : {0x8001u, 1u, 4096u, 0x2000u | 1u, 0x10001u}) {
        test::ExpectRefusal(pib, kKeep, RefusalCase{"mode " + std::to_string(v), PIBStatus::PIB_OUT_OF_RANGE,
                                                    [&] { return acc.SetWord10888(v); }});
    }
    ASSERT_EQ(acc.SetBits11358Bit0(true), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.IsBits11358Bit0Set(), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[11358] & 0x01, 0x01);
    CPIBAccessor_Oskel none;
    EXPECT_EQ(none.SetWord10888(0x8001), PIBStatus::PIB_NO_IMAGE);
}

} // namespace
} // namespace halvex
