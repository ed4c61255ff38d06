#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"
#include "devicelogic/imagecore/sections/PibSettingsGroup5800.h"
#include "fixtures/images/NvmFamilyBlock.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/NvmSections.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::FieldCase;
using test::RangeEntry;
using test::RefusalCase;
using Caldra = CPIBAccessor_Caldra;
using CaldraBlock = test::NvmFamilyBlock<Caldra, test::kCaldraPibLength>;

// The bytes in front of the sections keep the fixture's values.
const ByteRange kKeepHeader[] = {{0, 1792}};

template <size_t N>
std::vector<uint8_t> Bytes(std::span<const uint8_t> block, size_t offset)
{
    return {block.begin() + offset, block.begin() + offset + N};
}

std::array<uint8_t, 28> ClassifierRule(uint32_t action, uint32_t id)
{
    std::array<uint8_t, 28> r{};
    StoreLe32(r.data(), action);
    StoreLe32(r.data() + 4, id);
    return r;
}

std::array<uint8_t, 100> AutoConnection(uint8_t action, uint32_t id)
{
    std::array<uint8_t, 100> r{};
    r[0] = action;
    StoreLe16(r.data() + 2, 1);
    StoreLe32(r.data() + 4, id);
    return r;
}


// ---- the list files, walked through the named members ----------------------

using WalkRow = test::MemberWalkRow<Caldra>;

#define CALDRA_WALK_ACCESS_NUMBER(Name, row) [](Caldra& a) { return HALVEX_TEST_ACCESS(NUMBER, a, Name, row); }
#define CALDRA_WALK_ACCESS_LOWBYTE(Name, row) [](Caldra& a) { return HALVEX_TEST_ACCESS(LOWBYTE, a, Name, row); }
#define CALDRA_WALK_ACCESS_WORD(Name, row) [](Caldra& a) { return HALVEX_TEST_ACCESS(WORD, a, Name, row); }
#define CALDRA_WALK_ACCESS_BOOL(Name, row) [](Caldra& a) { return HALVEX_TEST_ACCESS(BOOL, a, Name, row); }
#define CALDRA_WALK_ACCESS_BIT0(Name, row) [](Caldra& a) { return HALVEX_TEST_ACCESS(BIT0, a, Name, row); }
#define CALDRA_WALK_ACCESS_FLAG(Name, row) [](Caldra& a) { return HALVEX_TEST_ACCESS(FLAG, a, Name, row); }
#define CALDRA_WALK_ACCESS_BYTES(Name, row) [](Caldra& a) { return HALVEX_TEST_ACCESS(BYTES, a, Name, row); }
#define CALDRA_WALK_ACCESS_ROW(Name, row) nullptr
#define CALDRA_WALK_1792(Name, row, Form)                                                                    \
    WalkRow{#Name, &HALVEX_NVM_SECTION1792_ROW(Name), CALDRA_WALK_ACCESS_##Form(Name, HALVEX_NVM_SECTION1792_ROW(Name))},
#define CALDRA_WALK_3880(Name, row, Form)                                                                    \
    WalkRow{#Name, &HALVEX_CALDRA_ROW_3880(Name), CALDRA_WALK_ACCESS_##Form(Name, HALVEX_CALDRA_ROW_3880(Name))},
#define CALDRA_WALK_6016(Name, row, Form)                                                                    \
    WalkRow{#Name, &HALVEX_CALDRA_ROW_6016(Name), CALDRA_WALK_ACCESS_##Form(Name, HALVEX_CALDRA_ROW_6016(Name))},
#define CALDRA_WALK_GROUP(place, Name, ettrin, row, Form)                                                      \
    WalkRow{#Name, &HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, place), CALDRA_WALK_ACCESS_##Form(Name, HALVEX_GROUP6016_ROW(kCaldraGroup6016Rows, place))},
#define CALDRA_WALK_GROUP7552(place, Name, ettrin, row, Form)                                                  \
    WalkRow{#Name, &HALVEX_GROUP7552_ROW(kCaldraGroup7552Rows, place), CALDRA_WALK_ACCESS_##Form(Name, HALVEX_GROUP7552_ROW(kCaldraGroup7552Rows, place))},
#define CALDRA_WALK_7552(Name, row, Form)                                                                    \
    WalkRow{#Name, &HALVEX_CALDRA_ROW_7552(Name), CALDRA_WALK_ACCESS_##Form(Name, HALVEX_CALDRA_ROW_7552(Name))},

const std::vector<WalkRow> kWalkRows{
    HALVEX_NVM_SECTION1792_FIELDS(CALDRA_WALK_1792) HALVEX_CALDRA_FIELDS_3880(CALDRA_WALK_3880)
        HALVEX_GROUP6016_FIELDS(CALDRA_WALK_GROUP) HALVEX_CALDRA_FIELDS_6016(CALDRA_WALK_6016)
            HALVEX_GROUP7552_FIELDS(CALDRA_WALK_GROUP7552) HALVEX_CALDRA_FIELDS_7552(CALDRA_WALK_7552)};

class CaldraListWalk : public CaldraBlock, public ::testing::WithParamInterface<WalkRow> {};

TEST_P(CaldraListWalk, RowTakesItsRangeAndTouchesOnlyItsBytes)
{
    test::ExpectMemberWalk(acc, block, kKeepHeader, GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllRows, CaldraListWalk, ::testing::ValuesIn(kWalkRows),
                         [](const ::testing::TestParamInfo<WalkRow>& info) { return info.param.name; });

// ---- golden bytes from the layout ----------------------------------------------

TEST_F(CaldraBlock, MembersWriteTheLayoutsBytes)
{
    ASSERT_EQ(acc.SetValue1796(3, 65000000), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<4>(block, 1808), (std::vector<uint8_t>{0x40, 0xD2, 0xDF, 0x03}));
    ASSERT_EQ(acc.SetMap1824(0x35, 2), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<4>(block, 1836), (std::vector<uint8_t>{0x00, 0x08, 0x00, 0x00}));
    ASSERT_EQ(acc.SetEntry6916(0x00000503, 0x0A0B0C0D), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<8>(block, 6940), (std::vector<uint8_t>{0x03, 0x05, 0x00, 0x00, 0x0D, 0x0C, 0x0B, 0x0A}));
    ASSERT_EQ(acc.SetEntry8116(62, 0x11223344, 0x55667788), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<8>(block, 8612), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
    ASSERT_EQ(acc.SetMap1820High(7, 3), PIBStatus::PIB_OK);
    EXPECT_EQ(block[1823], 0xC0); // bits 30 and 31
    ASSERT_EQ(acc.SetMode6016(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[6016], 0xC0);
    ASSERT_EQ(acc.SetMode6016(false), PIBStatus::PIB_OK);
    EXPECT_EQ(block[6016], 0x80);
    ASSERT_EQ(acc.SetQuarters7312(100, 200), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<2>(block, 7312), (std::vector<uint8_t>{25, 50}));
    ASSERT_EQ(acc.SetMode7552(8192), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<2>(block, 7552), (std::vector<uint8_t>{0x00, 0x20}));
    ASSERT_EQ(acc.SetValue5802(500), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<3>(block, 5801), (std::vector<uint8_t>{1, 0xF4, 0x01}));
    ASSERT_EQ(acc.SetPair5837(true, 4, 1440), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<5>(block, 5836), (std::vector<uint8_t>{1, 4, 0, 0xA0, 0x05}));
    sGroupEntry28 e28;
    e28.slot = 31;
    e28.byte0 = 7;
    e28.byte1 = 6;
    e28.values[11] = 0xBEEF;
    ASSERT_EQ(acc.SetEntry6020(e28), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<2>(block, 6020 + 28 * 31), (std::vector<uint8_t>{7, 6}));
    EXPECT_EQ(Bytes<2>(block, 6020 + 28 * 31 + 24), (std::vector<uint8_t>{0xEF, 0xBE}));
    const std::array<uint8_t, 6> event{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(acc.SetEventEntry8660(7, event), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<6>(block, 8702), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// ---- hand-written setters: only their bytes and declared extras ------------

// Fills the marker, runs `prepare` (its writes count as the starting
// state), then `call`, which must give `expected` and change only `owned`.
void ExpectOnly(std::span<uint8_t> block, const std::string& name, const std::function<void()>& prepare,
                const std::function<PIBStatus()>& call, PIBStatus expected, std::vector<ByteRange> owned)
{
    SCOPED_TRACE(name);
    test::FillMarker(block, kKeepHeader);
    if (prepare) {
        prepare();
    }
    const std::vector<uint8_t> before(block.begin(), block.end());
    EXPECT_EQ(call(), expected);
    for (size_t i = 0; i < block.size(); ++i) {
        const bool mine = std::any_of(owned.begin(), owned.end(), [i](const ByteRange& r) {
            return i >= r.offset && i < r.offset + r.width;
        });
        if (before[i] != block[i] && !mine) {
            ADD_FAILURE() << "byte " << i << " changed";
            return;
        }
    }
}

TEST_F(CaldraBlock, HandWrittenSettersTouchOnlyTheirBytes)
{
    const auto rule = ClassifierRule(0, 12);
    const auto autoRule = AutoConnection(6, 12);
    const auto entry = RangeEntry(9);
    const std::array<uint8_t, 8> key{9, 0, 0, 0, 0, 0, 0, 0x70};
    const std::array<uint8_t, 40> listEntry{};
    const std::array<uint8_t, 16> record16{};
    const auto count = [&](uint32_t offset, uint32_t width, uint32_t n) { return test::StoreCount(block, offset, width, n); };
    const auto rangeOf = [&](uint8_t n) { return test::FillRangeList(block, 5237, n); };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<PIBStatus()> call;
        std::vector<ByteRange> owned;
    };
    const Case kCases[] = {
        {"SetValue1796", nullptr, [&] { return acc.SetValue1796(1, 20000); }, {{1800, 4}}},
        {"SetByte1819", nullptr, [&] { return acc.SetByte1819(9); }, {{1819, 1}}},
        {"SetMap1820Low", nullptr, [&] { return acc.SetMap1820Low(3, 1); }, {{1820, 1}}},
        {"SetMap1820High", nullptr, [&] { return acc.SetMap1820High(0, 1); }, {{1822, 1}}},
        {"SetMap1824", nullptr, [&] { return acc.SetMap1824(255, 1); }, {{1887, 1}}},
        {"AddClassifierRule", count(1888, 4, 2), [&] { return acc.AddClassifierRule(rule); }, {{1888, 4}, {1952, 28}}},
        {"SetClassifierRule", count(1888, 4, 2), [&] { return acc.SetClassifierRule(1, rule); }, {{1924, 28}}},
        {"RemoveClassifierRule", count(1888, 4, 3), [&] { return acc.RemoveClassifierRule(0); },
         {{1888, 4}, {1896, 84}}},
        {"ClearClassifierRules", nullptr, [&] { return acc.ClearClassifierRules(); }, {{1888, 4}, {1896, 224}}},
        {"AddAutoConnection", count(1892, 4, 15), [&] { return acc.AddAutoConnection(autoRule); },
         {{1892, 4}, {3620, 100}}},
        {"RemoveAutoConnection", count(1892, 4, 1), [&] { return acc.RemoveAutoConnection(0); },
         {{1892, 4}, {2120, 100}}},
        {"ClearAutoConnections", nullptr, [&] { return acc.ClearAutoConnections(); }, {{1892, 4}, {2120, 1600}}},
        {"SetTable3880", nullptr,
         [&] {
             const std::vector<int32_t> v(1345, 0x1FF);
             return acc.SetTable3880(v);
         },
         {{3880, 1345}}},
        {"ResetTable3880", nullptr, [&] { return acc.ResetTable3880(); }, {{3880, 1345}}},
        {"ResetTableSection", nullptr, [&] { return acc.ResetTableSection(); }, {{3880, 1345}, {5228, 1}}},
        {"AddRangeEntry", count(5246, 1, 1), [&] { return acc.AddRangeEntry(key); },
         {{5237, 1}, {5246, 1}, {5271, 24}}},
        {"AddRangeEntryFull without the flag", count(5246, 1, 0), [&] { return acc.AddRangeEntryFull(entry, false); },
         {{5246, 1}, {5247, 24}}},
        {"SetRangeEntry", count(5246, 1, 2), [&] { return acc.SetRangeEntry(1, key); }, {{5271, 24}}},
        {"RemoveRangeEntry", rangeOf(1), [&] { return acc.RemoveRangeEntry(0); }, {{5237, 1}, {5246, 1}, {5247, 24}}},
        {"ClearRangeEntries", nullptr, [&] { return acc.ClearRangeEntries(); }, {{5237, 394}}},
        {"SelectRangeEntry", rangeOf(2), [&] { return acc.SelectRangeEntry(key); }, {{5238, 8}}},
        {"SetMask5713", nullptr, [&] { return acc.SetMask5713(0x81, true); }, {{5713, 1}}},
        {"ResetMaskSection", nullptr, [&] { return acc.ResetMaskSection(); }, {{5711, 1}}},
        {"ResetBits5715", nullptr, [&] { return acc.ResetBits5715(); }, {{5715, 1}}},
        {"SetPair5837 on", nullptr, [&] { return acc.SetPair5837(true, 4, 1440); }, {{5836, 5}}},
        {"SetPair5837 off", nullptr, [&] { return acc.SetPair5837(false, 0, 0); }, {{5836, 1}}},
        {"SetByte5852", nullptr, [&] { return acc.SetByte5852(0x101); }, {{5852, 1}}},
        {"ClearPair5851", nullptr, [&] { return acc.ClearPair5851(); }, {{5851, 2}}},
        {"SetBits6017", nullptr, [&] { return acc.SetBits6017(true, false, true, 0x3F); }, {{6017, 1}}},
        {"SetEntry6020", nullptr, [&] { return acc.SetEntry6020(sGroupEntry28{}); }, {{6020, 26}}},
        {"SetEntry6916", nullptr, [&] { return acc.SetEntry6916(40, 0); }, {{6916 + 320, 8}}},
        {"SetBytes7312", nullptr,
         [&] {
             const std::array<uint8_t, 4> r{1, 2, 3, 4};
             return acc.SetBytes7312(r);
         },
         {{7312, 2}, {7315, 1}}},
        {"SetBytes7316", nullptr, [&] { return acc.SetBytes7316(1, 2, true); }, {{7316, 3}}},
        {"SetGroup7329", nullptr, [&] { return acc.SetGroup7329(1, 2, 3, 4, 5, 6, 7); },
         {{7329, 6}, {7337, 12}}},
        {"SetGroup7357", nullptr, [&] { return acc.SetGroup7357(1, 2, 3); }, {{7357, 4}, {7363, 2}}},
        {"SetWord7371", nullptr, [&] { return acc.SetWord7371(0x1FF); }, {{7371, 2}}},
        {"SetBytes7397", nullptr, [&] { return acc.SetBytes7397(0, 1, 2, 3, 0x100); }, {{7397, 5}}},
        {"SetWords7410", nullptr, [&] { return acc.SetWords7410(1, 2, 3, 4); }, {{7410, 8}}},
        {"ApplyGroup7312", nullptr, [&] { return ApplyGroup7312(acc, record16); }, {{7312, 16}}},
        {"ApplyGroup7381", nullptr,
         [&] {
             std::array<uint8_t, 16> r{};
             r[8] = 0x02;
             return ApplyGroup7381(acc, r);
         },
         {{7381, 8}, {7389, 8}}},
        {"AddToList7602", count(7722, 2, 2), [&] { return acc.AddToList7602(listEntry); }, {{7682, 40}, {7722, 2}}},
        {"ClearList7724", nullptr, [&] { return acc.ClearList7724(); }, {{7844, 2}}},
        {"SetMode7552", nullptr, [&] { return acc.SetMode7552(2048); }, {{7552, 2}}},
        {"SetFlags8064", nullptr,
         [&] {
             const std::array<uint8_t, 3> f{2, 0, 1};
             return acc.SetFlags8064(f);
         },
         {{8064, 3}}},
    };
    for (const Case& c : kCases) {
        ExpectOnly(block, c.name, c.prepare, c.call, PIBStatus::PIB_OK, c.owned);
    }
}

// ---- gate matrix: one row per kind of member ------------------------------------

using GateRow = test::GateRow<Caldra>;

std::vector<GateRow> GateRows()
{
    static std::array<uint8_t, 28> rule = ClassifierRule(0, 12);
    static std::array<uint8_t, 8> key{};
    static std::array<uint8_t, 40> entry40{};
    static std::array<uint8_t, 16> block16{};
    static std::array<uint8_t, 9> record9{};
    static std::vector<int32_t> table(1345, 1);
    return {
        {"number", [](Caldra& a) { return a.SetValue1812(300000); }},
        {"low byte", [](Caldra& a) { return a.SetByte1792(1); }},
        {"word", [](Caldra& a) { return a.SetWord7306(1); }},
        {"coded flag", [](Caldra& a) { return a.SetMode6016(true); }},
        {"flag query", [](Caldra& a) { return a.IsFlag1816Set(); }},
        {"bytes", [](Caldra& a) { return a.SetBlock5811(block16); }},
        {"optional value", [](Caldra& a) {
             uint32_t v = 0;
             return a.GetValue5802(v);
         }},
        {"array element", [](Caldra& a) { return a.SetValue1796(0, 10000); }},
        {"map field", [](Caldra& a) { return a.SetMap1824(1, 1); }},
        {"mask", [](Caldra& a) { return a.SetMask5712(1, true); }},
        {"counted table", [](Caldra& a) { return a.AddClassifierRule(rule); }},
        {"table clear", [](Caldra& a) { return a.ClearAutoConnections(); }},
        {"item list", [](Caldra& a) { return a.AddToList7602(entry40); }},
        {"range list", [](Caldra& a) { return a.AddRangeEntry(key); }},
        {"group entry", [](Caldra& a) { return a.SetEntry6916(1, 0); }},
        {"multi-field", [](Caldra& a) { return a.SetGroup7357(1, 2, 3); }},
        {"group copy", [](Caldra& a) { return ApplyGroup7410(a, record9); }},
        {"hand-written", [](Caldra& a) { return a.SetEntry8116(0, 1, 2); }},
        {"byte table", [](Caldra& a) { return a.SetTable3880(table); }, true},
        {"area reset", [](Caldra& a) { return a.ResetTable3880(); }, false, true},
        {"area clear", [](Caldra& a) { return a.ClearPair5851(); }, false, true},
    };
}

TEST(CaldraSectionsGate, EveryKindRunsTheGateFirst)
{
    test::ExpectGateMatrix(GateRows(), test::kCaldraPibLength);
}

// ---- counted tables through the template ---------------------------------------

struct TableCase {
    const char* name;
    uint32_t countOffset;
    uint32_t countWidth;
    uint32_t slot0;
    uint32_t entrySize;
    uint32_t capacity;
    PIBStatus full;
    PIBStatus badIndex;
    std::vector<uint8_t> (*entry)(uint8_t i); // a valid entry marked i
    std::vector<uint8_t> emptyForm;           // what slot 2 holds after removing 0 of 3
    std::function<PIBStatus(Caldra&, std::span<const uint8_t>)> add;
    std::function<PIBStatus(Caldra&, uint32_t, std::span<uint8_t>)> get;
    std::function<PIBStatus(Caldra&, uint32_t)> remove; // null: no remove
};

std::vector<uint8_t> EmptyRule()
{
    std::vector<uint8_t> r(28);
    ResetClassifierRule(r);
    return r;
}
std::vector<uint8_t> EmptyAuto()
{
    std::vector<uint8_t> r(100);
    ResetAutoConnection(r);
    return r;
}

std::vector<TableCase> TableCases()
{
    return {
        {"classifier rules", 1888, 4, 1896, 28, 8, PIBStatus::PIB_TABLE_FULL, PIBStatus::PIB_BAD_INDEX,
         [](uint8_t i) {
             auto r = ClassifierRule(0, 12);
             r[20] = i;
             return std::vector<uint8_t>(r.begin(), r.end());
         },
         EmptyRule(), [](Caldra& a, std::span<const uint8_t> e) { return a.AddClassifierRule(e.first<28>()); },
         [](Caldra& a, uint32_t i, std::span<uint8_t> e) { return a.GetClassifierRule(i, e.first<28>()); },
         [](Caldra& a, uint32_t i) { return a.RemoveClassifierRule(i); }},
        {"auto-connections", 1892, 4, 2120, 100, 16, PIBStatus::PIB_TABLE_FULL, PIBStatus::PIB_BAD_INDEX,
         [](uint8_t i) {
             auto r = AutoConnection(6, 12);
             r[90] = i;
             return std::vector<uint8_t>(r.begin(), r.end());
         },
         EmptyAuto(), [](Caldra& a, std::span<const uint8_t> e) { return a.AddAutoConnection(e.first<100>()); },
         [](Caldra& a, uint32_t i, std::span<uint8_t> e) { return a.GetAutoConnection(i, e.first<100>()); },
         [](Caldra& a, uint32_t i) { return a.RemoveAutoConnection(i); }},
        {"range list", 5246, 1, 5247, 24, 16, PIBStatus::PIB_TABLE_FULL, PIBStatus::PIB_BAD_INDEX,
         [](uint8_t i) {
             auto e = RangeEntry(i);
             return std::vector<uint8_t>(e.begin(), e.end());
         },
         std::vector<uint8_t>(24, 0),
         [](Caldra& a, std::span<const uint8_t> e) { return a.AddRangeEntryFull(e.first<24>(), true); },
         [](Caldra& a, uint32_t i, std::span<uint8_t> e) { return a.GetRangeEntry(i, e.first<24>()); },
         [](Caldra& a, uint32_t i) { return a.RemoveRangeEntry(i); }},
        {"list 7602", 7722, 2, 7602, 40, 3, PIBStatus::PIB_OUT_OF_RANGE, PIBStatus::PIB_OUT_OF_RANGE,
         [](uint8_t i) { return std::vector<uint8_t>(40, i); }, {},
         [](Caldra& a, std::span<const uint8_t> e) { return a.AddToList7602(e.first<40>()); },
         [](Caldra& a, uint32_t i, std::span<uint8_t> e) { return a.GetList7602Entry(e.first<40>(), i); }, nullptr},
        {"list 7724", 7844, 2, 7724, 40, 3, PIBStatus::PIB_OUT_OF_RANGE, PIBStatus::PIB_OUT_OF_RANGE,
         [](uint8_t i) { return std::vector<uint8_t>(40, i); }, {},
         [](Caldra& a, std::span<const uint8_t> e) { return a.AddToList7724(e.first<40>()); },
         [](Caldra& a, uint32_t i, std::span<uint8_t> e) { return a.GetList7724Entry(e.first<40>(), i); }, nullptr},
    };
}

TEST_F(CaldraBlock, CountedTablesFillReadAndRemove)
{
    for (const TableCase& t : TableCases()) {
        SCOPED_TRACE(t.name);
        std::fill(block.begin() + 1792, block.end(), uint8_t{0});
        for (uint32_t i = 0; i < t.capacity; ++i) {
            ASSERT_EQ(t.add(acc, t.entry(static_cast<uint8_t>(i + 1))), PIBStatus::PIB_OK) << i;
        }
        EXPECT_EQ(LoadLeN(block.data() + t.countOffset, t.countWidth), t.capacity);
        const std::vector<uint8_t> full(block.begin(), block.end());
        EXPECT_EQ(t.add(acc, t.entry(99)), t.full);
        std::vector<uint8_t> out(t.entrySize);
        EXPECT_EQ(t.get(acc, t.capacity, out), t.badIndex);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), full);
        ASSERT_EQ(t.get(acc, t.capacity - 1, out), PIBStatus::PIB_OK);
        EXPECT_EQ(out, t.entry(static_cast<uint8_t>(t.capacity)));
        if (!t.remove) {
            continue;
        }
        // Three entries; removing 0 moves 1 and 2 down and leaves the empty form.
        std::fill(block.begin() + 1792, block.end(), uint8_t{0});
        for (uint8_t i = 1; i <= 3; ++i) {
            ASSERT_EQ(t.add(acc, t.entry(i)), PIBStatus::PIB_OK);
        }
        ASSERT_EQ(t.remove(acc, 0), PIBStatus::PIB_OK);
        EXPECT_EQ(LoadLeN(block.data() + t.countOffset, t.countWidth), 2u);
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + t.slot0, block.begin() + t.slot0 + t.entrySize), t.entry(2));
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + t.slot0 + t.entrySize, block.begin() + t.slot0 + 2 * t.entrySize),
                  t.entry(3));
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + t.slot0 + 2 * t.entrySize,
                                       block.begin() + t.slot0 + 3 * t.entrySize),
                  t.emptyForm);
        EXPECT_EQ(t.remove(acc, 2), t.badIndex);
    }
}

// ---- edge cases: ranges, indexes and tables at their limits ------------------------

TEST_F(CaldraBlock, LevelsMapsAndRuleEdgeCases)
{
    EXPECT_EQ(acc.SetValue1796(4, 10000), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetValue1796(3, 65000001), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetValue1796(256, 10000), PIBStatus::PIB_OK); // the index's low byte: 256 is 0
    EXPECT_EQ(acc.SetByte1792(256), PIBStatus::PIB_OK);          // likewise the level
    EXPECT_EQ(acc.SetMap1824(0x35, 4), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetMap1820Low(8, 0), PIBStatus::PIB_OUT_OF_RANGE);
    StoreLe32(block.data() + 1820, 0x3FFFFFFF);
    ASSERT_EQ(acc.SetMap1820High(7, 2), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(block.data() + 1820), 0xBFFFFFFFu);
    uint32_t field = 0;
    ASSERT_EQ(acc.GetMap1820High(7, field), PIBStatus::PIB_OK);
    EXPECT_EQ(field, 2u);
    block[1819] = 9;
    uint32_t v = 0;
    EXPECT_EQ(acc.GetByte1819(v), PIBStatus::PIB_FIELD_ABSENT);
    EXPECT_EQ(v, 9u); // written all the same
    uint8_t count = 0;
    StoreLe32(block.data() + 1888, 0x102);
    ASSERT_EQ(acc.GetClassifierRuleCount(count), PIBStatus::PIB_OK);
    EXPECT_EQ(count, 2); // the low byte
}

TEST_F(CaldraBlock, TableAndRangeListEdgeCases)
{
    const std::vector<int32_t> short1344(1344, 1);
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"1344 values", PIBStatus::PIB_OUT_OF_RANGE, [&] {
                                                            return acc.SetTable3880(short1344);
                                                        }});
    std::vector<int32_t> out(1345, -1);
    block[3880] = 200;
    ASSERT_EQ(acc.GetTable3880(out), PIBStatus::PIB_OK);
    EXPECT_EQ(out[0], 200);
    std::span<uint8_t> area;
    ASSERT_EQ(acc.GetTable3880Area(area), PIBStatus::PIB_OK);
    EXPECT_EQ(area.data(), block.data() + 3880);
    EXPECT_EQ(area.size(), 1348u);
    EXPECT_EQ(acc.SetByte5228(1), PIBStatus::PIB_OUT_OF_RANGE);

    std::fill(block.begin() + 1792, block.end(), uint8_t{0}); // the refusal left the marker
    std::array<uint8_t, 24> e = RangeEntry(1);
    StoreLe16(e.data() + 8, 2452);
    EXPECT_EQ(acc.AddRangeEntryFull(e, true), PIBStatus::PIB_OUT_OF_RANGE);
    const std::array<uint8_t, 8> key{1, 0, 0, 0, 0, 0, 0, 0x70};
    ASSERT_EQ(acc.AddRangeEntryFull(RangeEntry(1), false), PIBStatus::PIB_OK);
    EXPECT_EQ(block[5237], 0);
    EXPECT_EQ(acc.SelectRangeEntry(key), PIBStatus::PIB_OUT_OF_RANGE); // flag 0
    ASSERT_EQ(acc.SetFlag5237(true), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SelectRangeEntry(key), PIBStatus::PIB_OK);
    EXPECT_TRUE(Caldra::CheckRangeSection(block));
    // Removing the only entry clears the flag and keeps the selected key.
    ASSERT_EQ(acc.RemoveRangeEntry(0), PIBStatus::PIB_OK);
    EXPECT_EQ(block[5237], 0);
    EXPECT_EQ(Bytes<8>(block, 5238), std::vector<uint8_t>(key.begin(), key.end()));
    std::array<uint8_t, 8> selected{};
    ASSERT_EQ(acc.GetSelectedRangeEntry(selected), PIBStatus::PIB_OK);
    block[5237] = 1; // the kept key no longer names an entry
    EXPECT_FALSE(Caldra::CheckRangeSection(block));
    ASSERT_EQ(acc.ClearRangeEntries(), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.GetSelectedRangeEntry(selected), PIBStatus::PIB_BAD_INDEX);
    EXPECT_TRUE(Caldra::CheckRangeSection(block));
}

TEST_F(CaldraBlock, SettingsGroupEdgeCases)
{
    EXPECT_EQ(acc.SetValue5827(131072), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetValue5827(131073), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetValue5827(0), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetPair5837(true, 4, 1440), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetPair5837(false, 0, 0), PIBStatus::PIB_OK);
    uint16_t a = 0;
    uint16_t b = 0;
    EXPECT_EQ(acc.GetPair5837(a, b), PIBStatus::PIB_FIELD_ABSENT);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 1440);
    uint32_t v = 7;
    EXPECT_EQ(acc.GetValue5802(v), PIBStatus::PIB_FIELD_ABSENT);
    EXPECT_EQ(v, 7u);
    block[5712] = 0x02;
    bool on = false;
    ASSERT_EQ(acc.GetMask5712(0x03, on), PIBStatus::PIB_OK);
    EXPECT_TRUE(on);
    ASSERT_EQ(acc.SetMask5712(0x02, false), PIBStatus::PIB_OK);
    EXPECT_EQ(block[5712], 0x00);
    block[5715] = 0x7E;
    ASSERT_EQ(acc.SetBits5715(2), PIBStatus::PIB_OK);
    EXPECT_EQ(block[5715], 0x7E);
    EXPECT_EQ(acc.SetBits5715(3), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetBit5715_7(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[5715], 0xFE);
    EXPECT_EQ(acc.SetByte5851(2), PIBStatus::PIB_OUT_OF_RANGE);
    block[5851] = 2;
    ASSERT_EQ(acc.GetFlag5851(on), PIBStatus::PIB_OK);
    EXPECT_FALSE(on); // only 1 reads as set
}

// Bit 7 of 5715 and bits 0 and 1 of 7314 take bit 0 of the flag alone:
// 2 clears the bit, 3 sets it; the other bits stay.
TEST_F(CaldraBlock, FlagBitsTakeBitZeroOfTheFlag)
{
    const struct {
        const char* name;
        uint32_t offset;
        uint8_t before;
        std::function<PIBStatus(Caldra&)> call;
        uint8_t after;
    } kCases[] = {
        {"SetBit5715_7(2)", 5715, 0xFF, [](Caldra& a) { return a.SetBit5715_7(2); }, 0x7F},
        {"SetBit5715_7(3)", 5715, 0x00, [](Caldra& a) { return a.SetBit5715_7(3); }, 0x80},
        {"SetBit5715_7(0x100)", 5715, 0x82, [](Caldra& a) { return a.SetBit5715_7(0x100); }, 0x02},
        {"SetBit5715_7(1)", 5715, 0x02, [](Caldra& a) { return a.SetBit5715_7(1); }, 0x82},
        {"SetBit7314_0(2)", 7314, 0xFF, [](Caldra& a) { return a.SetBit7314_0(2); }, 0xFE},
        {"SetBit7314_0(3)", 7314, 0x00, [](Caldra& a) { return a.SetBit7314_0(3); }, 0x01},
        {"SetBit7314_1(2)", 7314, 0xFF, [](Caldra& a) { return a.SetBit7314_1(2); }, 0xFD},
        {"SetBit7314_1(0xFFFFFFFF)", 7314, 0x00, [](Caldra& a) { return a.SetBit7314_1(0xFFFFFFFF); }, 0x02},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        block[c.offset] = c.before;
        const std::vector<uint8_t> before(block.begin(), block.end());
        EXPECT_EQ(c.call(acc), PIBStatus::PIB_OK);
        EXPECT_EQ(block[c.offset], c.after);
        for (size_t i = 0; i < block.size(); ++i) {
            if (i != c.offset && block[i] != before[i]) {
                ADD_FAILURE() << "byte " << i << " changed";
                break;
            }
        }
    }
}

TEST_F(CaldraBlock, Group6016EdgeCases)
{
    ASSERT_EQ(acc.SetQuarters7312(100, 201), PIBStatus::PIB_OK);
    uint32_t qa = 0;
    uint32_t qb = 0;
    ASSERT_EQ(acc.GetQuarters7312(qa, qb), PIBStatus::PIB_OK);
    EXPECT_EQ(qa, 100u);
    EXPECT_EQ(qb, 200u);

    ASSERT_EQ(acc.SetEntry6916(0x00000503, 0), PIBStatus::PIB_OK);
    sGroupEntry8 found;
    block[6019] = 3;
    EXPECT_EQ(acc.FindEntry6916(5, found), PIBStatus::PIB_OUT_OF_RANGE); // slot 3 not looked at
    block[6019] = 4;
    ASSERT_EQ(acc.FindEntry6916(5, found), PIBStatus::PIB_OK);
    EXPECT_EQ(found.slot, 3);
    block[6019] = 200; // the scan stays inside the 41 slots
    EXPECT_EQ(acc.FindEntry6916(5, found), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.FindEntry6916(41, found), PIBStatus::PIB_OUT_OF_RANGE);

    sGroupEntry28 e28;
    e28.slot = 32;
    EXPECT_EQ(acc.SetEntry6020(e28), PIBStatus::PIB_TABLE_FULL);
    EXPECT_EQ(acc.GetEntry6020(32, e28), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.GetEntry6020(0x100, e28), PIBStatus::PIB_OK); // the slot's low byte

    const std::array<uint8_t, 6> mac4{0x00, 0xB0, 0x52, 0x00, 0x00, 0x04};
    const std::array<uint8_t, 6> mac3{0x00, 0xB0, 0x52, 0x00, 0x00, 0x03};
    const std::array<uint8_t, 6> multicast{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    EXPECT_EQ(acc.SetMac7373(mac4), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetMac7373(multicast), PIBStatus::PIB_OK); // no multicast test
    test::ExpectRefusal(block, kKeepHeader,
                        RefusalCase{"reserved address", PIBStatus::PIB_OUT_OF_RANGE, [&] { return acc.SetMac7373(mac3); }});
    const std::array<uint8_t, 5> levels{0, 1, 4, 2, 3};
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"ApplyBytes7397 with a 4", PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return ApplyBytes7397(acc, levels); }});
    ASSERT_EQ(acc.SetWord7371(0x1FF), PIBStatus::PIB_OK);
    uint32_t low = 0;
    ASSERT_EQ(acc.GetByte7371(low), PIBStatus::PIB_OK);
    EXPECT_EQ(low, 0xFFu);
}

TEST_F(CaldraBlock, Group7552EdgeCases)
{
    EXPECT_EQ(acc.SetMode7552(256), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetMode7552(32768), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.IsMode7552(32768), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.IsMode7552Off(), PIBStatus::PIB_FIELD_ABSENT);

    std::array<uint8_t, 40> e{};
    e.fill(0xAB);
    ASSERT_EQ(acc.AddToList7724(e), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.AddToList7724(e), PIBStatus::PIB_OK);
    std::span<uint8_t> address;
    ASSERT_EQ(acc.GetList7724EntryAddress(address, 1), PIBStatus::PIB_OK);
    EXPECT_EQ(address.data(), block.data() + 7764);
    EXPECT_EQ(address.size(), 40u);
    EXPECT_EQ(acc.GetList7602EntryAddress(address, 0), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_TRUE(address.empty());
    ASSERT_EQ(acc.ClearList7724(), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.GetList7724Entry(e, 0), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(block[7724], 0xAB); // the entries stay

    EXPECT_EQ(acc.SetEntry8116(63, 1, 2), PIBStatus::PIB_OUT_OF_RANGE);
    uint32_t a = 0;
    uint32_t b = 0;
    StoreLe16(block.data() + 8114, 64);
    block[8112] = 0;
    EXPECT_EQ(acc.GetEntry8116(63, a, b), PIBStatus::PIB_FIELD_ABSENT); // enable byte 0
    block[8112] = 1;
    EXPECT_EQ(acc.GetEntry8116(63, a, b), PIBStatus::PIB_OK);
    StoreLe16(block.data() + 8114, 65);
    EXPECT_EQ(acc.GetEntry8116(0, a, b), PIBStatus::PIB_FIELD_ABSENT);

    std::array<uint8_t, 6> value{};
    std::string_view name;
    const std::array<uint8_t, 6> stored{9, 8, 7, 6, 5, 4};
    ASSERT_EQ(acc.SetEventEntry8660(5, stored), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.GetEventEntry8660(5, value, &name), PIBStatus::PIB_BAD_INDEX);
    EXPECT_EQ(value, stored); // written before the 12
    EXPECT_EQ(acc.GetEventEntry8660(5, value), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.GetEventEntry8660(1, value, &name), PIBStatus::PIB_OK);
    EXPECT_EQ(name, "PLC Tx/Rx Ready");
    EXPECT_EQ(acc.GetEventEntry8660(8, value), PIBStatus::PIB_OUT_OF_RANGE);
}

// ---- group copies: all or nothing, the first refusal ----------------------------

TEST_F(CaldraBlock, GroupCopiesAreAllOrNothing)
{
    std::array<uint8_t, 16> record{};
    StoreLe16(record.data() + 0, 1000);   // 7381
    StoreLe16(record.data() + 4, 1);      // 7385
    std::fill(record.begin() + 8, record.begin() + 14, uint8_t{0}); // MAC all zero: refused
    record[14] = 5;
    record[15] = 2;
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"ApplyGroup7381 with a refused MAC",
                                                        PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return ApplyGroup7381(acc, record); }});
    record[13] = 7;
    ASSERT_EQ(ApplyGroup7381(acc, record), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<16>(block, 7381), std::vector<uint8_t>(record.begin(), record.end()));

    // Each copy writes what its setters write.
    std::fill(block.begin() + 1792, block.end(), uint8_t{0});
    std::array<uint8_t, 16> r7312{1, 2, 0xFF, 4, 20, 5, 9, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(ApplyGroup7312(acc, r7312), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<16>(block, 7312),
              (std::vector<uint8_t>{1, 2, 0x03, 4, 20, 5, 1, 0x01, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(ApplyBits6017(acc, 0xB7), PIBStatus::PIB_OK);
    EXPECT_EQ(block[6017], 0xB7);

    Caldra none;
    std::array<uint8_t, 9> r7410{};
    EXPECT_EQ(ApplyGroup7410(none, r7410), PIBStatus::PIB_NO_IMAGE);
}

TEST_F(CaldraBlock, EntryCopies)
{
    std::vector<PibGroup6016::Raw8> entries(3);
    for (uint8_t i = 0; i < 3; ++i) {
        entries[i] = {static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i), 1, 2, 3, 0x34, 0x12, 9};
    }
    uint32_t applied = 0;
    ASSERT_EQ(ApplyEntries6916(acc, 3, entries, applied), PIBStatus::PIB_OK);
    EXPECT_EQ(applied, 3u);
    EXPECT_EQ(block[6019], 3);
    EXPECT_EQ(Bytes<8>(block, 6916 + 8 * 12), std::vector<uint8_t>(entries[2].begin(), entries[2].end()));
    entries[1][0] = 255; // slot 255 would write past the block
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"slot 255", PIBStatus::PIB_OUT_OF_RANGE, [&] {
                                                            return ApplyEntries6916(acc, 3, entries, applied);
                                                        }});
    test::ExpectRefusal(block, kKeepHeader,
                        RefusalCase{"SetEntry6916 slot 41", PIBStatus::PIB_OUT_OF_RANGE, [&] { return acc.SetEntry6916(41, 0); }});
    std::array<sGroupEntry8, 2> out8{};
    EXPECT_EQ(ApplyEntries6916(acc, 3, entries, out8), 2u);
    EXPECT_EQ(out8[1].slot, 255);
    EXPECT_EQ(out8[0].word5, 0x1234);

    std::vector<PibGroup6016::Raw28> e28(40);
    for (size_t i = 0; i < e28.size(); ++i) {
        e28[i].fill(static_cast<uint8_t>(i));
    }
    ASSERT_EQ(ApplyEntries6020(acc, 40, e28, applied), PIBStatus::PIB_OK);
    EXPECT_EQ(applied, 32u);
    EXPECT_EQ(block[6018], 32);
    EXPECT_EQ(block[6020 + 28 * 31], 31);
    EXPECT_EQ(ApplyEntries6020(acc, 5, std::span(e28).first(4), applied), PIBStatus::PIB_OUT_OF_RANGE);
    std::array<sGroupEntry28, 8> out28{};
    EXPECT_EQ(ApplyEntries6020(acc, 5, e28, out28), 5u);
    EXPECT_EQ(out28[4].byte1, 4);
}

// ---- section checks ----------------------------------------------------------------

TEST(CaldraSectionChecks, Verdicts)
{
    struct Case {
        const char* name;
        bool (*check)(std::span<const uint8_t>);
        std::vector<std::pair<uint32_t, uint8_t>> bytes;
        bool pass;
    };
    const Case kCases[] = {
        {"6016 off, anything", &Caldra::CheckSection6016, {{6016, 0x80}, {7312, 9}, {7313, 9}, {6018, 99}}, true},
        {"6016 on, 7312 = 7313", &Caldra::CheckSection6016, {{6016, 0xC0}, {7316, 20}, {7317, 5}}, false},
        {"6016 on, sound", &Caldra::CheckSection6016, {{6016, 0xC0}, {7313, 1}, {7316, 20}, {7317, 5}}, true},
        {"6016 on, count 6019 49", &Caldra::CheckSection6016, {{6016, 0xC0}, {7313, 1}, {7316, 20}, {7317, 5}, {6019, 49}}, false},
        {"6016 on, count 6019 48", &Caldra::CheckSection6016, {{6016, 0xC0}, {7313, 1}, {7316, 20}, {7317, 5}, {6019, 48}}, true},
        {"6016 on, entry key 3 byte 2 = 32", &Caldra::CheckSection6016,
         {{6016, 0xC0}, {7313, 1}, {7316, 20}, {7317, 5}, {6019, 1}, {6917, 3}, {6918, 32}}, false},
        {"6016 on, entry key 41 byte 2 = 200", &Caldra::CheckSection6016,
         {{6016, 0xC0}, {7313, 1}, {7316, 20}, {7317, 5}, {6019, 1}, {6917, 41}, {6918, 200}}, true},
        {"6016 on, 7300 = 14", &Caldra::CheckSection6016, {{6016, 0xC0}, {7313, 1}, {7316, 20}, {7317, 5}, {7300, 14}}, false},
        {"7552 mode 0", &Caldra::CheckSection7552, {{7859, 9}}, true},
        {"7552 mode 8192", &Caldra::CheckSection7552, {{7553, 0x20}}, false},
        {"7552 mode 512", &Caldra::CheckSection7552, {{7553, 0x02}}, false},
        {"7552 2048, 50, 5000", &Caldra::CheckSection7552, {{7553, 0x08}, {7554, 50}, {7850, 0x88}, {7851, 0x13}}, false},
        {"7552 2048, 50, 4999", &Caldra::CheckSection7552, {{7553, 0x08}, {7554, 50}, {7850, 0x87}, {7851, 0x13}}, true},
        {"7552 2048, 144000 x 100 = the limit", &Caldra::CheckSection7552,
         {{7553, 0x08}, {7554, 0x80}, {7555, 0x32}, {7556, 0x02}, {7850, 0x00}, {7851, 0xBA}, {7852, 0xDB}}, false},
        {"7552 2048, 144000 x 100 above the limit", &Caldra::CheckSection7552,
         {{7553, 0x08}, {7554, 0x80}, {7555, 0x32}, {7556, 0x02}, {7850, 0xFF}, {7851, 0xB9}, {7852, 0xDB}}, true},
        {"7552 2048, 144001", &Caldra::CheckSection7552, {{7553, 0x08}, {7554, 0x81}, {7555, 0x32}, {7556, 0x02}}, false},
        {"7552 32768, 5, 12", &Caldra::CheckSection7552, {{7553, 0x80}, {7554, 5}, {7850, 12}}, true},
        {"7552 32768, item type 3", &Caldra::CheckSection7552,
         {{7553, 0x80}, {7554, 5}, {7850, 12}, {7722, 1}, {7638, 1}, {7602, 3}}, false},
        {"7552 32768, type 0x20000 in list B", &Caldra::CheckSection7552,
         {{7553, 0x80}, {7554, 5}, {7850, 12}, {7844, 1}, {7760, 1}, {7726, 2}, {7728, 1}}, false},
        {"7552 32768, type 0x20000 in list A", &Caldra::CheckSection7552,
         {{7553, 0x80}, {7554, 5}, {7850, 12}, {7722, 1}, {7638, 1}, {7604, 2}, {7606, 1}}, true},
        {"5800 sound", &Caldra::CheckSection5800, {}, true},
        {"5800 mode 0 with flag 5806", &Caldra::CheckSection5800, {{5806, 1}}, false},
        {"5800 mode 1 without 5807", &Caldra::CheckSection5800, {{5804, 1}, {5805, 1}, {5806, 1}}, false},
        {"5800 value 5827 = 65535", &Caldra::CheckSection5800, {{5827, 0xFF}, {5828, 0xFF}}, false},
        {"5800 byte 5841 = 66", &Caldra::CheckSection5800, {{5841, 66}}, false},
        {"masks on without bits", &Caldra::CheckMaskSection, {{5711, 1}}, false},
        {"masks on with bits", &Caldra::CheckMaskSection, {{5711, 1}, {5712, 2}, {5713, 1}, {5714, 1}}, true},
        {"bits 5715 bit 2", &Caldra::CheckBits5715, {{5715, 0x04}}, false},
        {"bits 5715 bit 7", &Caldra::CheckBits5715, {{5715, 0x82}}, true},
        {"table mode 3", &Caldra::CheckTableSection, {{5228, 3}}, false},
        {"pair 5852 = 2", &Caldra::CheckPair5851, {{5852, 2}}, false},
        {"classifier count 1, empty rule", &Caldra::CheckClassifierSection, {{1888, 1}}, true},
        {"classifier count 1, action 16", &Caldra::CheckClassifierSection, {{1888, 1}, {1896, 16}}, false},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> block(test::kCaldraPibLength, 0);
        for (const auto& [offset, value] : c.bytes) {
            block[offset] = value;
        }
        EXPECT_EQ(c.check(block), c.pass) << c.name;
    }
}

// ---- corrupt counts and truncated blocks -------------------------------------------

// Every operation whose reach depends on stored data, and the gate-less ones.
std::vector<std::pair<const char*, std::function<PIBStatus(Caldra&)>>> ReachingOperations()
{
    static std::array<uint8_t, 100> buf{};
    static std::array<uint8_t, 8> key{};
    static std::vector<int32_t> table(1345);
    static std::array<uint8_t, 16> r16{};
    const auto rule = [] { return std::span<const uint8_t, 28>(buf.data(), 28); };
    return {
        {"AddClassifierRule", [rule](Caldra& a) { return a.AddClassifierRule(rule()); }},
        {"SetClassifierRule 7", [rule](Caldra& a) { return a.SetClassifierRule(7, rule()); }},
        {"GetClassifierRule 7", [](Caldra& a) { return a.GetClassifierRule(7, std::span<uint8_t, 28>(buf.data(), 28)); }},
        {"RemoveClassifierRule 0", [](Caldra& a) { return a.RemoveClassifierRule(0); }},
        {"ClearClassifierRules", [](Caldra& a) { return a.ClearClassifierRules(); }},
        {"GetAutoConnection 15", [](Caldra& a) { return a.GetAutoConnection(15, buf); }},
        {"RemoveAutoConnection 0", [](Caldra& a) { return a.RemoveAutoConnection(0); }},
        {"AddRangeEntry", [](Caldra& a) { return a.AddRangeEntry(key); }},
        {"GetRangeEntry 15", [](Caldra& a) { return a.GetRangeEntry(15, std::span<uint8_t, 24>(buf.data(), 24)); }},
        {"RemoveRangeEntry 0", [](Caldra& a) { return a.RemoveRangeEntry(0); }},
        {"SelectRangeEntry", [](Caldra& a) { return a.SelectRangeEntry(key); }},
        {"ClearRangeEntries", [](Caldra& a) { return a.ClearRangeEntries(); }},
        {"AddToList7602", [](Caldra& a) { return a.AddToList7602(std::span<const uint8_t, 40>(buf.data(), 40)); }},
        {"GetList7602Entry 2", [](Caldra& a) { return a.GetList7602Entry(std::span<uint8_t, 40>(buf.data(), 40), 2); }},
        {"GetList7602EntryAddress 2", [](Caldra& a) {
             std::span<uint8_t> p;
             const PIBStatus s = a.GetList7602EntryAddress(p, 2);
             // The address handed out lies inside the attached block.
             EXPECT_TRUE(p.empty() || (p.data() >= a.Block().data() &&
                                       p.data() + p.size() <= a.Block().data() + a.Block().size()));
             return s;
         }},
        {"FindEntry6916", [](Caldra& a) {
             sGroupEntry8 e;
             return a.FindEntry6916(0, e);
         }},
        {"GetEntry8116 63", [](Caldra& a) {
             uint32_t x = 0;
             uint32_t y = 0;
             return a.GetEntry8116(63, x, y);
         }},
        {"SetTable3880", [](Caldra& a) { return a.SetTable3880(table); }},
        {"ResetTable3880", [](Caldra& a) { return a.ResetTable3880(); }},
        {"ResetTableSection", [](Caldra& a) { return a.ResetTableSection(); }},
        {"ResetMaskSection", [](Caldra& a) { return a.ResetMaskSection(); }},
        {"ResetBits5715", [](Caldra& a) { return a.ResetBits5715(); }},
        {"ClearPair5851", [](Caldra& a) { return a.ClearPair5851(); }},
        {"ApplyGroup7381", [](Caldra& a) { return ApplyGroup7381(a, r16); }},
        {"SetMode7552", [](Caldra& a) { return a.SetMode7552(2048); }},
        {"GetEventEntry8660", [](Caldra& a) {
             std::string_view n;
             return a.GetEventEntry8660(7, std::span<uint8_t, 6>(buf.data(), 6), &n);
         }},
    };
}

const std::array<bool (*)(std::span<const uint8_t>), 9> kChecks{
    &Caldra::CheckClassifierSection, &Caldra::CheckTableSection, &Caldra::CheckRangeSection,
    &Caldra::CheckMaskSection,       &Caldra::CheckBits5715,     &Caldra::CheckSection5800,
    &Caldra::CheckPair5851,          &Caldra::CheckSection6016,  &Caldra::CheckSection7552,
};

TEST_F(CaldraBlock, CorruptCountsStayInsideTheirTables)
{
    StoreLe32(block.data() + 1888, 1000);
    StoreLe32(block.data() + 1892, 0xFFFFFFFF);
    block[5237] = 1;
    block[5246] = 255;
    StoreLe16(block.data() + 7722, 65535);
    StoreLe16(block.data() + 7844, 65535);
    block[6016] = 0xC0;
    block[6019] = 255;
    const std::vector<uint8_t> corrupt(block.begin(), block.end());
    for (const auto& [name, op] : ReachingOperations()) {
        std::copy(corrupt.begin(), corrupt.end(), block.begin());
        SCOPED_TRACE(name);
        (void)op(acc); // a status; the sanitizers see any access outside
    }
    std::copy(corrupt.begin(), corrupt.end(), block.begin());
    for (const auto check : kChecks) {
        (void)check(block);
    }
    EXPECT_FALSE(Caldra::CheckClassifierSection(block));
    EXPECT_FALSE(Caldra::CheckRangeSection(block));
    EXPECT_FALSE(Caldra::CheckSection6016(block));

    // Adds see a full table; indexes are bounded by the capacity.
    EXPECT_EQ(acc.AddClassifierRule(ClassifierRule(0, 12)), PIBStatus::PIB_TABLE_FULL);
    EXPECT_EQ(acc.AddToList7602(std::array<uint8_t, 40>{}), PIBStatus::PIB_OUT_OF_RANGE);
    std::array<uint8_t, 28> out{};
    EXPECT_EQ(acc.GetClassifierRule(8, out), PIBStatus::PIB_BAD_INDEX);
    std::span<uint8_t> address;
    EXPECT_EQ(acc.GetList7602EntryAddress(address, 3), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.GetList7602EntryAddress(address, 2), PIBStatus::PIB_OK);
    EXPECT_EQ(address.data(), block.data() + 7682);
    // A remove shifts only inside the table and leaves a count it holds.
    const std::vector<uint8_t> before(block.begin(), block.end());
    ASSERT_EQ(acc.RemoveRangeEntry(0), PIBStatus::PIB_OK);
    EXPECT_EQ(block[5246], 15);
    for (size_t i = 5247 + 16 * 24; i < block.size(); ++i) {
        ASSERT_EQ(block[i], before[i]) << i;
    }
}

TEST(CaldraTruncated, EveryPrefixGivesAStatus)
{
    const std::vector<uint8_t> full = test::MakeNvmImage(test::kCaldraPibLength);
    const auto ops = ReachingOperations();
    for (size_t length = 0; length <= full.size(); ++length) {
        std::vector<uint8_t> image(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        Caldra a;
        const PIBStatus loaded = a.LoadFromNvm(image, false);
        if (length < full.size()) {
            ASSERT_NE(loaded, PIBStatus::PIB_OK) << length;
        }
        for (const auto& op : ops) {
            (void)op.second(a);
        }
    }
    std::vector<uint8_t> image = full;
    Caldra loaded;
    ASSERT_EQ(loaded.LoadFromNvm(image, true), PIBStatus::PIB_OK);
    const std::span<uint8_t> pib = loaded.Block();
    for (size_t length = 0; length <= pib.size(); ++length) {
        std::vector<uint8_t> bare(pib.begin(), pib.begin() + static_cast<std::ptrdiff_t>(length));
        Caldra a;
        ASSERT_EQ(a.LoadFromNvm(image, true), PIBStatus::PIB_OK);
        const PIBStatus attached = a.Attach(bare);
        if (length < pib.size()) {
            // 7 for a short block, 5 for none at all; plain calls give the same.
            ASSERT_EQ(attached, length == 0 ? PIBStatus::PIB_NO_IMAGE : PIBStatus::PIB_WRONG_LENGTH) << length;
        }
        for (const auto& op : ops) {
            const PIBStatus s = op.second(a);
            if (length < pib.size() && std::string_view(op.first) == "AddClassifierRule") {
                ASSERT_EQ(s, attached) << length;
            }
        }
        for (const auto check : kChecks) {
            (void)check(bare);
        }
    }
}

// ---- the components at another family's base -----------------------------------------

TEST(CaldraComponentsAtABase, EttrinOffsets)
{
    std::vector<uint8_t> image = test::MakeNvmImage(test::kEttrinPibLength);
    CPIBAccessor_Ettrin ettrin;
    ASSERT_EQ(ettrin.LoadFromNvm(image, true), PIBStatus::PIB_OK);
    const std::span<uint8_t> block = ettrin.Block();
    // The range list at 3848: flag, key, count and entries 1389 bytes earlier.
    constexpr PibRangeList kList{3848};
    const std::array<uint8_t, 8> key{5, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(kList.Add(ettrin, key), PIBStatus::PIB_OK);
    EXPECT_EQ(block[3848], 1);
    EXPECT_EQ(block[3857], 1);
    EXPECT_EQ(block[3858], 5);
    ASSERT_EQ(kList.Select(ettrin, key), PIBStatus::PIB_OK);
    EXPECT_EQ(block[3849], 5);
    EXPECT_TRUE(kList.Check(block));
    // Group 6016 1684 bytes later: 48 slots, keys up to 37, byte 26.
    constexpr PibGroup6016Layout kEttrin7700{7700, 48, 37, 38, 38, true, false, 1};
    ASSERT_EQ(PibGroup6016::SetEntry8(ettrin, kEttrin7700, 0x00140305, 0x0A0B0C0D), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes<8>(block, 8640), (std::vector<uint8_t>{0x05, 0x03, 0x14, 0x00, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(PibGroup6016::SetEntry8(ettrin, kEttrin7700, 48, 0), PIBStatus::PIB_OUT_OF_RANGE);
    block[7703] = 6;
    sGroupEntry8 found;
    ASSERT_EQ(PibGroup6016::FindEntry8(ettrin, kEttrin7700, 3, found), PIBStatus::PIB_OK);
    EXPECT_EQ(PibGroup6016::FindEntry8(ettrin, kEttrin7700, 38, found), PIBStatus::PIB_OUT_OF_RANGE);
    sGroupEntry28 e28;
    e28.byte26 = 3;
    ASSERT_EQ(PibGroup6016::SetEntry28(ettrin, kEttrin7700, e28), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7704 + 26], 3);
    // The 5800 group's check 1640 bytes later, the 7552 group's 1684 later.
    block[7444] = 3;
    EXPECT_FALSE(CheckSection5800(block, 7440));
    block[7444] = 0;
    EXPECT_TRUE(CheckSection5800(block, 7440));
    const PibGroup7552Layout kEttrin9236{9236, {40, 12, 36, 12, PibItemKind128::ByteLimited}};
    block[9237] = 0x80; // mode 32768
    block[9238] = 5;
    block[9534] = 12;
    EXPECT_TRUE(PibGroup7552::Check(block, kEttrin9236));
    StoreLe16(block.data() + 9406, 1);
    block[9286] = 128;
    block[9290] = 13;
    block[9322] = 1;
    EXPECT_FALSE(PibGroup7552::Check(block, kEttrin9236)); // type 128 byte-limited here
    // The byte table in a slot, and the rule tables at the same offsets.
    const std::vector<int32_t> values(1345, 0x180);
    ASSERT_EQ(PibByteTable::Set(ettrin, 4520, values), PIBStatus::PIB_OK);
    EXPECT_EQ(block[4520], 0x80);
    EXPECT_EQ(block[5864], 0x80);
    EXPECT_EQ(block[5865], 0);
}

} // namespace
} // namespace halvex
