// The Oskel areas the Brivo block does not share (the table at 2576 with its
// default, the mode model of area 10888), the operations whose Oskel form
// differs, every getter against the default block, the edge cases as
// tables, and corrupt or truncated blocks.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltBlocks.h"
#include "PlainHarness.h"

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/OskelDefaultTable.h"
#include "devicelogic/pib/PlainDefaultKeys.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;
using Oskel = CPIBAccessor_Oskel;
using test::plain::B;
using test::plain::Cat;
using test::plain::H;
using test::plain::NoPlace;
using test::plain::Out;
using test::plain::Place;
using test::plain::Rep;
using test::plain::Str;
using test::plain::U16;
using test::plain::U32;
using test::plain::U8;
using GetterCase = test::plain::GetterCase<Oskel>;

constexpr PIBStatus kOk = PIBStatus::PIB_OK;
constexpr PIBStatus kAbsent = PIBStatus::PIB_FIELD_ABSENT;
constexpr PIBStatus kRange = PIBStatus::PIB_OUT_OF_RANGE;
constexpr PIBStatus kFull = PIBStatus::PIB_TABLE_FULL;
constexpr PIBStatus kOff = PIBStatus::PIB_FEATURE_OFF;
constexpr PIBStatus kIndex = PIBStatus::PIB_BAD_INDEX;
constexpr PIBStatus kBad = PIBStatus::PIB_IMAGE_INVALID;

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

// ---- every getter against the default block ------------------------------------

// The list rows' getters read back the defaults of the layout tables: the
// values below (0 when absent), the bytes below (zeros when absent).
const std::map<std::string, uint32_t> kDefaultValues{
    {"Byte524", 1},      {"Byte525", 1},       {"Byte526", 3},       {"Byte527", 2},      {"Flag544", 1},
    {"Flag7692", 1},     {"Value7720", 1440},  {"Value8080", 300000}, {"Byte8205", 12},   {"Count9406", 23},
    {"Byte9957", 12},    {"Word9961", 6},      {"Word9963", 4080},   {"Flag9986", 1},     {"Word10029", 2},
    {"Switch10055", 2},  {"Switch10077", 4},   {"Byte10130", 1},     {"Byte10138", 2},    {"Count10248", 1},
    {"Byte11401", 1},    {"Word11408", 1000},  {"Word11410", 500},   {"Value7992", 6},    {"Byte9985", 150},
};
const std::map<std::string, Out> kDefaultBytes{
    {"Block9958", H("01 02 0C")},
    {"Mac10102", H("FF FF FF FF FF FF")},
    {"Mac10131", H("FF FF FF FF FF FF")},
    {"Record8026", H("10 01 00 00 E8 03 00 00 E8 03 00 00 88 13 00 00 00 00 00 00")},
};
// List rows whose getter refuses on the default block (their enable is off).
const std::set<std::string> kAbsentByDefault{"GetByte8047"};

#define GETTER_PLAIN(Name, row, S, G) HALVEX_TEST_GETTER_##G(Oskel, Name, HALVEX_PLAIN_ROW(Name))
#define GETTER_OSKEL(Name, row, S, G) HALVEX_TEST_GETTER_##G(Oskel, Name, HALVEX_OSKEL_ROW(Name))
#define GETTER_TAIL(nb, no, ob, oo, kind, arg) HALVEX_TEST_TAIL_GETTER_##kind(Oskel, no, oo, arg)

using Cases = test::plain::CasesOf<Oskel>;

using A6 = std::array<uint8_t, 6>;
using A7 = std::array<uint8_t, 7>;
using A8 = std::array<uint8_t, 8>;
using A16 = std::array<uint8_t, 16>;
using A64 = std::array<uint8_t, 64>;
using Place_ = std::span<const uint8_t>;
using Bytes_ = std::span<uint8_t>;
using Fives = std::array<sFiveByteEntry, 32>;
using U16x2 = std::tuple<uint16_t, uint16_t>;

std::vector<GetterCase> GetterCases()
{
    std::vector<GetterCase> cases{HALVEX_PLAIN_FIELDS(GETTER_PLAIN) HALVEX_OSKEL_FIELDS(GETTER_OSKEL)
                                      HALVEX_PLAIN_TAIL_FIELDS(GETTER_TAIL)};
    for (GetterCase& c : cases) {
        if (kAbsentByDefault.count(c.name) != 0) {
            c.expected = kAbsent;
            c.out.clear();
        }
    }
    const std::vector<GetterCase> shared = test::plain::SharedGetterCases<Oskel>();
    cases.insert(cases.end(), shared.begin(), shared.end());
    const Out list1 = Cat({H("01 01 02 03"), H("01 00 5E 00 00 00 FF FF FF 00 00 00 00 00 00 00 00 00 00 00")});
    const std::vector<GetterCase> hand{
        // Area 2572.
        Cases::Hand<Place_, uint32_t>("GetTable2576", kOk, Cat({Place(2576, 4620), U32(4620)}),
                               [](const Oskel& a, Place_& p, uint32_t& n) { return a.GetTable2576(p, n); }),
        // Areas 7499 to 8135.
        Cases::Disabled<uint8_t, uint8_t>("GetPairUnchecked7829",
                                   [](uint8_t& x, uint8_t& y) { return Oskel::GetPairUnchecked7829(x, y); }),
        Cases::Disabled<>("IsFlag8072Set", [] { return Oskel::IsFlag8072Set(); }),
        Cases::Disabled<>("IsFlag8076Set", [] { return Oskel::IsFlag8076Set(); }),
        Cases::Disabled<uint32_t>("GetValue8126", [](uint32_t& v) { return Oskel::GetValue8126(v); }),
        Cases::Hand<uint32_t, uint32_t, uint32_t>("GetMode8012", kOk, Cat({U32(0), U32(0), U32(0)}),
                                           [](const Oskel& a, uint32_t& m, uint32_t& v, uint32_t& c) {
                                               return a.GetMode8012(m, v, c);
                                           }),
        // Areas 8136 and 8200.
        Cases::Hand<A8>("FindEntry9407(0)", kOk, H("00 00 02 28 28 F0 0F 00"), [](const Oskel& a, A8& v) { return a.FindEntry9407(0, v); }),
        Cases::Hand<A8>("FindEntry9407(31)", kOk, H("05 1F 04 28 28 00 08 00"), [](const Oskel& a, A8& v) { return a.FindEntry9407(31, v); }),
        Cases::Hand<A8>("FindEntry9407(20)", kOk, H("16 14 07 07 07 20 01 00"), [](const Oskel& a, A8& v) { return a.FindEntry9407(20, v); }),
        Cases::Hand<A8>("FindEntry9407(33)", kRange, Rep(0xA5, 8), [](const Oskel& a, A8& v) { return a.FindEntry9407(33, v); }),
        Cases::Hand<A8>("FindEntry9407(34)", kRange, Rep(0xA5, 8), [](const Oskel& a, A8& v) { return a.FindEntry9407(34, v); }),
        Cases::Hand<uint8_t, uint8_t>("GetBytes9981", kOk, H("50 78"),
                               [](const Oskel& a, uint8_t& x, uint8_t& y) { return a.GetBytes9981(x, y); }),
        Cases::Hand<uint16_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t>(
            "GetGroup10023", kOk,
            Cat({U16(500), U16(3000), U16(30000), U32(120000), U32(120000), U16(30000), U16(30000)}),
            [](const Oskel& a, uint16_t& w1, uint16_t& w2, uint16_t& w3, uint32_t& v1, uint32_t& v2, uint16_t& w4,
               uint16_t& w5) { return a.GetGroup10023(w1, w2, w3, v1, v2, w4, w5); }),
        Cases::Hand<uint16_t, uint16_t>("GetPair10073", kOk, Cat({U16(300), U16(3000)}),
                                 [](const Oskel& a, uint16_t& x, uint16_t& y) { return a.GetPair10073(x, y); }),
        // Areas 10248 to 11400.
        Cases::Hand<Bytes_>("GetEntryAddress11144", kRange, NoPlace(),
                     [](const Oskel& a, Bytes_& p) { return a.GetEntryAddress11144(0, p); }),
        // Areas 11464 and 15560.
        Cases::Hand<uint32_t, Bytes_>("GetBlock12254(0)", kOk, Cat({U32(0), NoPlace()}),
                               [](const Oskel& a, uint32_t& n, Bytes_& p) { return a.GetBlock12254(0, n, &p); }),
        Cases::Hand<uint32_t, Bytes_>("GetBlock12254(3)", kRange, Cat({U32(0xA5A5A5A5), NoPlace()}),
                               [](const Oskel& a, uint32_t& n, Bytes_& p) { return a.GetBlock12254(3, n, &p); }),
        Cases::Hand<bool, bool, Bytes_>("GetTextMode15092", kOk, Cat({B(false), B(false), Place(15093, 65)}),
                                 [](const Oskel& a, bool& f, bool& t, Bytes_& p) { return a.GetTextMode15092(f, t, &p); }),
        Cases::Hand<bool, Bytes_>("GetEntry15163(2)", kOk, Cat({B(false), Place(15174, 4)}),
                           [](const Oskel& a, bool& f, Bytes_& p) { return a.GetEntry15163(2, f, &p); }, true),
        Cases::Hand<bool, Bytes_>("GetEntry15163(3)", kRange, Cat({B(false), NoPlace()}),
                           [](const Oskel& a, bool& f, Bytes_& p) { return a.GetEntry15163(3, f, &p); }, true),
        Cases::Hand<bool, uint32_t, bool, Bytes_>("GetEntry15179(2)", kOk, Cat({B(false), U32(0), B(false), Place(15312, 65)}),
                                           [](const Oskel& a, bool& f, uint32_t& m, bool& t, Bytes_& p) {
                                               return a.GetEntry15179(2, f, m, t, &p);
                                           }),
        Cases::Hand<Place_>("GetAddress11464", kOk, Place(11464, 4096), [](const Oskel& a, Place_& p) { return a.GetAddress11464(p); }),
        Cases::Hand<Place_>("GetAddress15017", kOk, Place(15017, 543), [](const Oskel& a, Place_& p) { return a.GetAddress15017(p); }),
        Cases::Hand<Place_>("GetAddress15178", kOk, Place(15178, 382), [](const Oskel& a, Place_& p) { return a.GetAddress15178(p); }),
        Cases::Hand<std::array<uint8_t, 4>, std::array<uint8_t, 200>>(
            "GetList15582", kOk, Cat({list1, H("00 00 00 00 00 00 00 00 00 00 00 00 E0 00 00 01 FF FF FF FF")}),
            [](const Oskel& a, std::array<uint8_t, 4>& c, std::array<uint8_t, 200>& e) { return a.GetList15582(c, e); }),
        Cases::Hand<std::array<uint8_t, 4>, std::array<uint8_t, 440>>(
            "GetList15786", kOk, H("01 02 02 00 33 33 00 00 00 00 FF FF 00 00 00 00"),
            [](const Oskel& a, std::array<uint8_t, 4>& c, std::array<uint8_t, 440>& e) { return a.GetList15786(c, e); }),
        Cases::Hand<uint8_t>("GetByte16238", kOk, U8(0), [](const Oskel& a, uint8_t& v) { return a.GetByte16238(v); }),
        Cases::Hand<uint8_t>("GetByte16239", kOk, U8(0), [](const Oskel& a, uint8_t& v) { return a.GetByte16239(v); }),
        Cases::Hand<uint8_t>("GetByte16240", kOk, U8(0), [](const Oskel& a, uint8_t& v) { return a.GetByte16240(v); }),

    };
    cases.insert(cases.end(), hand.begin(), hand.end());
    return cases;
}

// ---- Oskel's own setters: only their bytes and declared extras ----------------------

// A validated default block; tests then change its bytes under the
// accessor, which the gate does not see.
class OskelAreasBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), kOk); }

    std::vector<uint8_t> pib = test::BuiltOskelPib();
    Oskel acc;
};

const ByteRange kMarkerKeep[] = {{0, 268}};

using HandCase = test::plain::SetterCase<Oskel>;
using test::plain::Byte;

void ExpectHandCase(Oskel& acc, std::vector<uint8_t>& pib, const HandCase& c)
{
    test::plain::ExpectSetterCase(acc, pib, kMarkerKeep, c);
}

TEST_F(OskelAreasBlock, OwnSettersTouchOnlyTheirBytes)
{
    static const std::array<uint8_t, 20> record{0x11, 1, 0, 0, 0xE8, 3, 0, 0, 100, 0, 0, 0, 0xE8, 3, 0, 0};
    static const std::array<uint8_t, 20> badRecord{0x11, 1, 0, 0, 0xE8, 3, 0, 0, 99, 0, 0, 0, 0xE8, 3, 0, 0};
    static const std::array<uint8_t, 26> entry26{33, 2, 1, 0, 2};
    static const std::vector<uint8_t> table(4620, 0x3C);
    static const std::array<uint8_t, 6> mac{0x02, 1, 2, 3, 4, 5};
    const auto groupOn = [](std::vector<uint8_t>& b) {
        b[268] = 1;
        b[277] = 0;
    };
    const HandCase kCases[] = {
        {"AddEntry278(byte, MAC)", groupOn, [](Oskel& a) { return a.AddEntry278(7, mac); }, kOk, {{277, 1}, {278, 7}}},
        {"AddEntry278(255, MAC)", groupOn, [](Oskel& a) { return a.AddEntry278(255, mac); }, kRange, {}},
        {"SetMode8012(1, ..)", nullptr, [](Oskel& a) { return a.SetMode8012(1, 3000, 8); }, kOk, {{8012, 9}}},
        {"SetMode8012(2, ..) only the mode", nullptr, [](Oskel& a) { return a.SetMode8012(2, 3000, 8); }, kOk, {{8012, 1}}},
        {"SetMode8012(4, ..)", nullptr, [](Oskel& a) { return a.SetMode8012(4, 3000, 8); }, kRange, {}},
        {"SetParams8026", nullptr, [](Oskel& a) { return a.SetParams8026(record); }, kOk, {{8026, 20}}},
        {"SetParams8026 second value 99", nullptr, [](Oskel& a) { return a.SetParams8026(badRecord); }, kRange, {}},
        {"SetByte8047(true, 6)", nullptr, [](Oskel& a) { return a.SetByte8047(true, 6); }, kOk, {{8046, 2}}},
        {"SetByte8047(true, 7)", nullptr, [](Oskel& a) { return a.SetByte8047(true, 7); }, kRange, {}},
        {"SetByte8047(false, 7) keeps 8047", nullptr, [](Oskel& a) { return a.SetByte8047(false, 7); }, kOk, {{8046, 1}}},
        {"SetFlag8056", nullptr, [](Oskel& a) { return a.SetFlag8056(true); }, kOk, {{8056, 4}}},
        {"SetEntry8206(33, ..) 26 bytes", nullptr, [](Oskel& a) { return a.SetEntry8206(33, entry26); }, kOk, {{8206 + 990, 26}}},
        {"SetEntry8206(40, ..)", nullptr, [](Oskel& a) { return a.SetEntry8206(40, entry26); }, kFull, {}},
        {"SetEntry9407 index 33", nullptr, [](Oskel& a) { return a.SetEntry9407(0x01020321, 0x05060708); }, kOk, {{9770, 8}}},
        {"SetEntry9407 index 34", nullptr, [](Oskel& a) { return a.SetEntry9407(0x01020322, 0x05060708); }, kFull, {}},
        {"SetBytes9981", nullptr, [](Oskel& a) { return a.SetBytes9981(1, 2); }, kOk, {{9981, 2}}},
        {"SetGroup10023", nullptr, [](Oskel& a) { return a.SetGroup10023(1, 2, 3, 4, 5, 6, 7); }, kOk,
         {{10023, 6}, {10031, 12}}},
        {"SetPair10073", nullptr, [](Oskel& a) { return a.SetPair10073(1, 2); }, kOk, {{10073, 4}}},
        {"SetTable2576", nullptr, [](Oskel& a) { return a.SetTable2576(table); }, kOk, {{2576, 4620}}},
        {"SetValue2572(17)", nullptr, [](Oskel& a) { return a.SetValue2572(17); }, kOk, {{2572, 4}}},
        {"SetWord10888(0x18000)", nullptr, [](Oskel& a) { return a.SetWord10888(0x18000); }, kOk, {{10888, 2}}},
        {"SetWord10888(0x8001)", nullptr, [](Oskel& a) { return a.SetWord10888(0x8001); }, kRange, {}},
        {"SetBits11358Bit0", nullptr, [](Oskel& a) { return a.SetBits11358Bit0(true); }, kOk, {{11358, 1}}},
        {"AddPair10436 sets the switch", Byte(10435, 0), [](Oskel& a) { return a.AddPair10436(1, 5); }, kOk,
         {{10426, 1}, {10435, 1}, {10436, 24}}},
        {"SetPair10436 out of the count", Byte(10435, 0), [](Oskel& a) { return a.SetPair10436(0, 1, 5); }, kIndex, {}},
        {"SetByte16238(2)", nullptr, [](Oskel& a) { return a.SetByte16238(2); }, kOk, {{16238, 1}}},
        {"SetByte16239(2)", nullptr, [](Oskel& a) { return a.SetByte16239(2); }, kRange, {}},
        {"SetFlag8072 refused always", nullptr, [](Oskel&) { return Oskel::SetFlag8072(false); }, kRange, {}},
        {"SetValue8126 refused always", nullptr, [](Oskel&) { return Oskel::SetValue8126(0); }, kRange, {}},
        {"SetPairUnchecked7829 refused always", nullptr, [](Oskel&) { return Oskel::SetPairUnchecked7829(1, 2); }, kRange, {}},
    };
    for (const HandCase& c : kCases) {
        ExpectHandCase(acc, pib, c);
    }
}

// ---- edge cases as tables ------------------------------------------------------------

// One call on the default block (after `prepare`), its status, and the
// bytes it leaves from `offset`.
struct EdgeCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> prepare;
    std::function<PIBStatus(Oskel&)> call;
    PIBStatus expected;
    uint32_t offset;
    Out bytes;
};

TEST_F(OskelAreasBlock, SetterEdgeCases)
{
    const EdgeCase kCases[] = {
        // The mode at 8012, its value clamped to 1227..5016, its code 0..7 or even to 24.
        {"SetMode8012(1, 9000, 9)", nullptr, [](Oskel& a) { return a.SetMode8012(1, 9000, 9); }, kOk, 8012,
         H("01 98 13 00 00 00 00 00 00")},
        {"SetMode8012(3, 100, 24)", nullptr, [](Oskel& a) { return a.SetMode8012(3, 100, 24); }, kOk, 8012,
         H("03 CB 04 00 00 18 00 00 00")},
        {"SetMode8012(1, 1228, 7)", nullptr, [](Oskel& a) { return a.SetMode8012(1, 1228, 7); }, kOk, 8012,
         H("01 CC 04 00 00 07 00 00 00")},
        {"SetMode8012(1, 5016, 8)", nullptr, [](Oskel& a) { return a.SetMode8012(1, 5016, 8); }, kOk, 8012,
         H("01 98 13 00 00 08 00 00 00")},
        {"SetMode8012(1, 2000, 25)", nullptr, [](Oskel& a) { return a.SetMode8012(1, 2000, 25); }, kOk, 8012,
         H("01 D0 07 00 00 00 00 00 00")},
        {"SetMode8012(1, 2000, 26)", nullptr, [](Oskel& a) { return a.SetMode8012(1, 2000, 26); }, kOk, 8012,
         H("01 D0 07 00 00 00 00 00 00")},
        {"SetMode8012(2, 9000, 9)", Byte(8013, 0x77), [](Oskel& a) { return a.SetMode8012(2, 9000, 9); }, kOk, 8012,
         H("02 77 00 00 00 00 00 00 00")},
        {"SetMode8012(4, 2000, 8)", nullptr, [](Oskel& a) { return a.SetMode8012(4, 2000, 8); }, kRange, 8012,
         H("00 00 00 00 00 00 00 00 00")},
        // The mode word: the low 16 bits of six values.
        {"SetWord10888(0x8001)", nullptr, [](Oskel& a) { return a.SetWord10888(0x8001); }, kRange, 10888, H("00 00")},
        {"SetWord10888(0x18000) stores 0x8000", nullptr, [](Oskel& a) { return a.SetWord10888(0x18000); }, kOk, 10888,
         H("00 80")},
        {"SetWord10888(0x2000)", nullptr, [](Oskel& a) { return a.SetWord10888(0x2000); }, kOk, 10888, H("00 20")},
        {"SetWord10888(4096)", nullptr, [](Oskel& a) { return a.SetWord10888(4096); }, kRange, 10888, H("00 00")},
        // The low 16 bits of 11408, 11410 and 8159 are tested the same way.
        {"SetWord11408 of 0x10000 + 1000", nullptr, [](Oskel& a) { return a.SetWord11408(static_cast<uint16_t>(0x10000 + 999)); },
         kOk, 11408, H("E7 03")},
        {"SetOptionalPair8159(true, 3, 100)", nullptr, [](Oskel& a) { return a.SetOptionalPair8159(true, 3, 100); }, kRange,
         8158, H("00 0F 00 04 00")},
        {"SetOptionalPair8159(false, 3, 100)", nullptr, [](Oskel& a) { return a.SetOptionalPair8159(false, 3, 100); }, kOk,
         8158, H("00 0F 00 04 00")},
        // The enable of 8047.
        {"SetByte8047(true, 0x106) tests the low byte", nullptr, [](Oskel& a) { return a.SetByte8047(true, 0x106); }, kOk,
         8046, H("01 06")},
        {"SetByte8047(false, 3) keeps 8047", Byte(8047, 5), [](Oskel& a) { return a.SetByte8047(false, 3); }, kOk, 8046,
         H("00 05")},
        // Kept as asked: 98304 is refused though the rule lets it pass.
        {"SetValue8000(98304)", nullptr, [](Oskel& a) { return a.SetValue8000(98304); }, kRange, 8000, H("00 00 00 00")},
        {"SetValue8000(131072)", nullptr, [](Oskel& a) { return a.SetValue8000(131072); }, kOk, 8000, H("00 00 02 00")},
        {"SetValue7992(13)", nullptr, [](Oskel& a) { return a.SetValue7992(13); }, kOk, 7992, H("0D 00 00 00")},
        {"SetValue7992(14)", nullptr, [](Oskel& a) { return a.SetValue7992(14); }, kRange, 7992, H("06 00 00 00")},
        {"SetByte405(2)", nullptr, [](Oskel& a) { return a.SetByte405(2); }, kRange, 405, H("00")},
        {"SetByte493 stores the whole byte", nullptr, [](Oskel& a) { return a.SetByte493(0xFF); }, kOk, 493, H("FF")},
        {"SetBits493Bit1(false) of 0xFF", Byte(493, 0xFF), [](Oskel& a) { return a.SetBits493Bit1(false); }, kOk, 493,
         H("FD")},
        // The 11-byte table holds 34 entries.
        {"SetEntry9407 index 33", nullptr, [](Oskel& a) { return a.SetEntry9407(0x28280021, 0x00080002); }, kOk, 9770,
         H("21 00 28 28 02 00 08 00 00")},
        // The 5-byte list: all or nothing.
        {"SetEntries10249 valid then invalid", nullptr,
         [](Oskel& a) {
             const sFiveByteEntry e[] = {{0, 1, 2, 1}, {0, 1, 2, 5}, {0, 1, 2, 1}};
             return a.SetEntries10249(3, e);
         },
         kRange, 10248, H("01 00 01 00 02 01 00 00 00 00 00")},
        {"SetEntries10249(33)", nullptr, [](Oskel& a) { return a.SetEntries10249(33, {}); }, kRange, 10248, H("01")},
        // Serial lines: 8 for any refusal, also of the gate.
        {"SetSerial11420 of 921601", nullptr, [](Oskel& a) { return a.SetSerial11420(921601, 8, 0, 1, 0); }, kRange, 11420,
         H("00 C2 01 00 08 00 01 00")},
        {"SetSerial11420 of 300, 7, 2, 2, 1", nullptr, [](Oskel& a) { return a.SetSerial11420(300, 7, 2, 2, 1); }, kOk,
         11420, H("2C 01 00 00 07 02 02 01")},
        {"CheckSerialLine stop bits 3", nullptr, [](Oskel& a) { return a.CheckSerialLine(9600, 8, 0, 3, 0); }, kRange, 11420,
         H("00 C2 01 00")},
        {"SetText14984 of 33", nullptr, [](Oskel& a) { return a.SetText14984(std::string(33, 'z').c_str()); }, kRange, 14984,
         H("00")},
        {"SetText14984 of 32", nullptr, [](Oskel& a) { return a.SetText14984(std::string(32, 'z').c_str()); }, kOk, 15015,
         H("7A 00")},
        // Setters that take a byte test and store the argument's low byte.
        {"SetBytes409(257, 1)", nullptr, [](Oskel& a) { return a.SetBytes409(257, 1); }, kOk, 409, H("01 01")},
        {"SetBytes409(0x100, 0x11F)", Byte(409, 1), [](Oskel& a) { return a.SetBytes409(0x100, 0x11F); }, kOk, 409,
         H("00 1F")},
        {"SetBytes409(1, 0x120)", nullptr, [](Oskel& a) { return a.SetBytes409(1, 0x120); }, kRange, 409, H("00 00")},
        {"SetByte8048(0x164)", nullptr, [](Oskel& a) { return a.SetByte8048(0x164); }, kOk, 8048, H("64")},
        {"SetByte8048(0x165)", nullptr, [](Oskel& a) { return a.SetByte8048(0x165); }, kRange, 8048, H("00")},
        {"SetByte8049(259)", nullptr, [](Oskel& a) { return a.SetByte8049(259); }, kOk, 8049, H("03")},
        {"SetByte8157(259)", nullptr, [](Oskel& a) { return a.SetByte8157(259); }, kOk, 8157, H("03")},
        {"SetByte8157(0x142)", nullptr, [](Oskel& a) { return a.SetByte8157(0x142); }, kRange, 8157, H("00")},
        {"SetEntry10249(259, ..) is entry 3", nullptr, [](Oskel& a) { return a.SetEntry10249(259, 4, 0x0605, 7, 1); },
         kOk, 10259, H("04 05 06 07 01")},
        {"SetEntry10249(0x100, ..)", nullptr, [](Oskel& a) { return a.SetEntry10249(0x100, 4, 0x0605, 7, 1); }, kRange,
         10249, H("00 01 00 02 01 00 00 00 00 00")},
        {"SetEntries10249(0x101, ..) stores one", nullptr,
         [](Oskel& a) {
             const sFiveByteEntry e[] = {{4, 0x0605, 7, 1}};
             return a.SetEntries10249(0x101, e);
         },
         kOk, 10248, H("01 04 05 06 07 01")},
        {"SetByte11401(0x100)", nullptr, [](Oskel& a) { return a.SetByte11401(0x100); }, kOk, 11401, H("00")},
        {"SetEntry15163(0x102, false, ..) is entry 2", Byte(15173, 0xFF),
         [](Oskel& a) { return a.SetEntry15163(0x102, false, {}); }, kOk, 15173, H("FE")},
        {"SetEntry15179(0x100, true, 0x102, 0x100, ..)", nullptr,
         [](Oskel& a) {
             static const uint8_t address[4] = {10, 0, 0, 1};
             return a.SetEntry15179(0x100, true, 0x102, 0x100, address);
         },
         kOk, 15179, H("11 0A 00 00 01")},
        {"SetEntry15179(0, true, 0x104, 0, ..)", nullptr,
         [](Oskel& a) {
             static const uint8_t address[4] = {10, 0, 0, 1};
             return a.SetEntry15179(0, true, 0x104, 0, address);
         },
         kRange, 15179, H("00 00")},
        // A signed count: only values above 1 are refused.
        {"SetPair11412(7, 8, -1)", nullptr, [](Oskel& a) { return a.SetPair11412(7, 8, -1); }, kOk, 11412,
         H("07 00 08 00")},
        {"SetPair11412(7, 8, 2)", nullptr, [](Oskel& a) { return a.SetPair11412(7, 8, 2); }, kRange, 11412,
         H("00 00 00 00")},
        // The signed 7992 is tested whole (its negative arguments below).
        {"SetValue7992(0x105)", nullptr, [](Oskel& a) { return a.SetValue7992(0x105); }, kRange, 7992, H("06 00 00 00")},
    };
    const std::vector<uint8_t> built = pib;
    for (const EdgeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        pib = built;
        if (c.prepare) {
            c.prepare(pib);
        }
        EXPECT_EQ(c.call(acc), c.expected);
        EXPECT_EQ(Out(pib.begin() + c.offset, pib.begin() + c.offset + static_cast<std::ptrdiff_t>(c.bytes.size())), c.bytes);
    }
}

// Arguments the layout gives as signed 32-bit numbers: negative ones are
// refused as above the bound (a byte of 255 was stored for -1).
TEST_F(OskelAreasBlock, NegativeArgumentsAreRefused)
{
    const int32_t kNegatives[] = {-1, -2, -255, -256, INT32_MIN};
    const std::function<PIBStatus(Oskel&, int32_t)> kSetters[] = {
        [](Oskel& a, int32_t v) { return a.SetByte405(static_cast<uint32_t>(v)); },
        [](Oskel& a, int32_t v) { return a.SetByte406(static_cast<uint32_t>(v)); },
        [](Oskel& a, int32_t v) { return a.SetValue7992(static_cast<uint32_t>(v)); },
        // The header's signed arguments share the form.
        [](Oskel& a, int32_t v) { return a.SetByte244(static_cast<uint32_t>(v)); },
        [](Oskel& a, int32_t v) { return a.SetByte245(static_cast<uint32_t>(v)); },
        [](Oskel& a, int32_t v) { return a.SetByte246(static_cast<uint32_t>(v)); },
        [](Oskel& a, int32_t v) { return a.SetNMK(kDefaultPibNMK, static_cast<uint32_t>(v)); },
    };
    for (const auto& set : kSetters) {
        for (const int32_t v : kNegatives) {
            SCOPED_TRACE(v);
            const std::vector<uint8_t> before = pib;
            EXPECT_EQ(set(acc, v), kRange);
            EXPECT_EQ(pib, before);
        }
        EXPECT_EQ(set(acc, 1), kOk);
    }
}

TEST_F(OskelAreasBlock, RestoreDefaults8200WritesTheDefaultsThroughTheSetters)
{
    const std::vector<uint8_t> built = pib;
    // Thirty 30-byte entries and scribbled values: entries 12 to 29 stay
    // behind a count of 12; every default of the area comes back.
    pib[8205] = 30;
    for (uint32_t i = 0; i < 30; ++i) {
        std::fill_n(pib.begin() + 8206 + 30 * i, 30, static_cast<uint8_t>(0x40 + i));
    }
    std::fill_n(pib.begin() + 9406, 10248 - 9406, uint8_t{0x77});
    pib[8200] = 0xC0;
    ASSERT_EQ(acc.RestoreDefaults8200(), kOk);
    EXPECT_EQ(pib[8200], 0x80);
    EXPECT_EQ(pib[8205], 12);
    for (uint32_t i = 12; i < 30; ++i) {
        EXPECT_EQ(pib[8206 + 30 * i], 0x40 + i) << "entry " << i;
    }
    // Bytes 26..29 of the first twelve entries are not written either.
    EXPECT_EQ(pib[8206 + 26], 0x40);
    EXPECT_EQ(pib[9991], 0x76) << "only bit 0 of 9991 is written";
    for (const uint32_t at : {9406u, 9407u, 9957u, 9961u, 9981u, 9992u, 10023u, 10051u, 10073u, 10095u, 10124u,
                              10138u}) {
        EXPECT_EQ(pib[at], built[at]) << at;
    }
    // Fields without a default step keep what they held.
    EXPECT_EQ(pib[9407 + 11 * 23], 0x77);
    EXPECT_EQ(pib[10139], 0x77);

    // The gate first: an unvalidated block, nothing written.
    std::vector<uint8_t> other = test::BuiltOskelPib();
    other[12] = 1;
    other[8205] = 0;
    Oskel a;
    ASSERT_EQ(a.Attach(other), kBad);
    const std::vector<uint8_t> before = other;
    EXPECT_EQ(a.RestoreDefaults8200(), PIBStatus::PIB_NOT_VALIDATED);
    // Kept as the layout has it: the serial setters give 8 for any refusal.
    EXPECT_EQ(a.SetSerial11420(115200, 8, 0, 1, 0), kRange);
    EXPECT_EQ(other, before);
}

TEST_F(OskelAreasBlock, GetterEdgeCases)
{
    uint8_t v = 0xA5;
    pib[8046] = 2;
    pib[8047] = 5;
    EXPECT_EQ(acc.GetByte8047(v), kAbsent);
    EXPECT_EQ(v, 0xA5);
    pib[8046] = 1;
    EXPECT_EQ(acc.GetByte8047(v), kOk);
    EXPECT_EQ(v, 5);

    // FindEntry9407 looks at no more than 34 entries, whatever the count.
    std::array<uint8_t, 8> entry{};
    pib[9406] = 50;
    pib[9407 + 11 * 33 + 1] = 25;
    pib[9407 + 11 * 34 + 1] = 26;
    EXPECT_EQ(acc.FindEntry9407(25, entry), kOk);
    EXPECT_EQ(acc.FindEntry9407(26, entry), kRange);

    // Bit 0 of 11358 is a status-only read, bit 1 a flag.
    EXPECT_EQ(acc.IsBits11358Bit0Set(), kAbsent);
    pib[11358] = 0x03;
    EXPECT_EQ(acc.IsBits11358Bit0Set(), kOk);
    bool bit1 = false;
    EXPECT_EQ(acc.GetBits11358Bit1(bit1), kOk);
    EXPECT_TRUE(bit1);

    // A text of exactly its limit is handed out; one more is 12.
    std::string_view text;
    std::fill_n(pib.begin() + 11465, 256, 't');
    pib[11465 + 256] = 0;
    ASSERT_EQ(acc.GetText11465(text), kOk);
    EXPECT_EQ(text.size(), 256u);
    pib[11465 + 256] = 't';
    pib[11465 + 257] = 0;
    EXPECT_EQ(acc.GetText11465(text), kIndex);

    // Mode 0x2000 of the cross-field rule reads as a mode like any other.
    StoreLe16(pib.data() + 10888, 0x2000);
    EXPECT_EQ(acc.IsWord10888Equal(0x2000), kOk);
}

// ---- corrupt and truncated blocks under the sanitizers -----------------------------

using test::plain::Exact;

TEST(CPIBAccessor_OskelCorruptTest, CorruptCountsStayInsideTheBlock)
{
    const std::vector<uint8_t> built = test::BuiltOskelPib();
    const test::plain::CorruptCase kCorrupt[] = {
        {"552 = 0x80000000", [](uint8_t* b) { StoreLe32(b + 552, 0x80000000); StoreLe32(b + 556, 0xFFFFFFFF); }, kBad},
        {"7552 = 0x80000000 with 7511 = 1", [](uint8_t* b) { StoreLe32(b + 7552, 0x80000000); StoreLe32(b + 7620, 0xFFFFFFFF); b[7511] = 1; }, kBad},
        {"10435 = 255 with 10426 = 0", [](uint8_t* b) { b[10435] = 255; b[10248] = 255; }, kBad},
        {"11142 = 0xFFFF with mode 0", [](uint8_t* b) { StoreLe16(b + 11142, 0xFFFF); StoreLe16(b + 11348, 0xFFFF); }, kOk},
        {"segment lengths 0xFFFF, 0xFFFF, 1", [](uint8_t* b) { StoreLe16(b + 12248, 0xFFFF); StoreLe16(b + 12250, 0xFFFF); StoreLe16(b + 12252, 1); }, kBad},
        {"group on at count 255", [](uint8_t* b) { b[268] = 1; b[269] = 2; b[277] = 255; b[2384] = 255; b[9406] = 255; b[8205] = 255; }, kBad},
        {"list counts 255", [](uint8_t* b) { std::fill_n(b + 15582, 4, uint8_t{255}); std::fill_n(b + 15786, 4, uint8_t{255}); }, kBad},
        {"8200 on, counts 255", [](uint8_t* b) { b[8200] = 0xC0; b[9406] = 255; b[8205] = 255; }, kBad},
    };
    test::plain::ExpectCorruptCountsStayInside<Oskel>(built, kCorrupt, [](Oskel& a, std::span<uint8_t>& place) {
        std::array<uint8_t, 100> big{};
        std::array<uint16_t, 32> words{};
        std::array<uint8_t, 32> bytes{};
        std::array<sFiveByteEntry, 32> fives{};
        std::array<uint8_t, 200> list1{};
        std::array<uint8_t, 4> counts{};
        uint32_t n = 0;
        uint8_t n8 = 0;
        (void)a.GetEntry560(7, std::span(big).first<28>());
        (void)a.RemoveEntry560(7);
        (void)a.RemoveEntry784(15);
        (void)a.GetWords7556(n, words);
        (void)a.GetBytes7624(n, bytes);
        (void)a.GetEntries10249(n8, fives);
        (void)a.GetEntry10436(15, std::span(big).first<24>());
        (void)a.RemoveEntry10436(15);
        (void)a.SetPair10436(15, 1, 2);
        (void)a.AddPair10436(1, 2);
        (void)a.GetEntryAddress11144(2, place);
        (void)a.GetEntry10938(std::span(big).first<68>(), 2);
        (void)a.AddEntry11144(std::span(big).first<68>());
        (void)a.GetBlock12254(2, n, &place);
        (void)a.SetBlock12254(2, 1, big);
        (void)a.GetEntry278(7, std::span(big).first<7>());
        (void)a.AddEntry278(std::span(big).first<7>());
        (void)a.GetEntry2385(7, words[0]);
        (void)a.FindEntry9407(1, std::span(big).first<8>());
        (void)a.RestoreDefaults8200();
        (void)a.GetList15582(counts, list1);
        (void)a.IsArea7499BlockValid();
    });
}

TEST(CPIBAccessor_OskelCorruptTest, EveryTruncatedPrefixGivesAStatus)
{
    const std::vector<uint8_t> built = test::BuiltOskelPib();
    for (size_t n = 0; n < built.size(); ++n) {
        auto block = Exact(built, n);
        Oskel acc;
        const PIBStatus s = acc.Attach({block.get(), n});
        ASSERT_TRUE(s == PIBStatus::PIB_WRONG_LENGTH || s == PIBStatus::PIB_VERSION_MISMATCH) << n;
        std::array<uint8_t, 16> key{};
        const PIBStatus nmk = acc.GetNMKCompat(key);
        ASSERT_TRUE(nmk == kOk ? n >= 116 : true) << n;
        ASSERT_NE(acc.BuildDefaultPIB(), kOk) << n;
        EXPECT_EQ(acc.ResetTable2576() == kOk, n >= 7196) << n; // it needs only the table
        (void)acc.RestoreDefaults8200();
        (void)acc.SetText15460Compat(std::array<uint8_t, 65>{});
        (void)acc.SetKeyMode10409Compat(1, key);
        uint8_t mode = 0;
        (void)acc.GetKeyMode10409Compat(mode, key);
        (void)acc.SetFlag10820Compat(true);
    }
}

} // namespace

namespace test::plain {

template <>
std::vector<GetterCase<CPIBAccessor_Oskel>> PlainFamily<CPIBAccessor_Oskel>::GetterCases()
{
    return halvex::GetterCases();
}

template <>
const std::map<std::string, uint32_t>& PlainFamily<CPIBAccessor_Oskel>::DefaultValues()
{
    return kDefaultValues;
}

template <>
const std::map<std::string, Out>& PlainFamily<CPIBAccessor_Oskel>::DefaultBytes()
{
    return kDefaultBytes;
}

template <>
uint32_t PlainFamily<CPIBAccessor_Oskel>::TextLength(uint32_t offset)
{
    return offset == 15377 ? 27 : offset == 15460 ? 1 : 0;
}

} // namespace test::plain
} // namespace halvex
