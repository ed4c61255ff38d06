#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"
#include "devicelogic/imagecore/ettrin/EttrinSectionChecks.h"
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
using Ettrin = CPIBAccessor_Ettrin;
using EttrinBlock = test::NvmFamilyBlock<Ettrin, test::kEttrinPibLength>;

// The bytes in front of the sections keep the fixture's values.
const ByteRange kKeepHeader[] = {{0, 1792}};

std::vector<uint8_t> Bytes(std::span<const uint8_t> block, size_t offset, size_t n)
{
    return {block.begin() + static_cast<std::ptrdiff_t>(offset), block.begin() + static_cast<std::ptrdiff_t>(offset + n)};
}

std::span<const uint8_t> Text(std::string_view t)
{
    return {reinterpret_cast<const uint8_t*>(t.data()), t.size()};
}


// ---- the list files, walked through the named members ----------------------

#define ETTRIN_WALK_1792(Name, row, Form) HALVEX_TEST_MEMBER_WALK(Ettrin, Name, HALVEX_NVM_SECTION1792_ROW(Name), Form),
#define ETTRIN_WALK_3720(Name, row, Form) HALVEX_TEST_MEMBER_WALK(Ettrin, Name, HALVEX_ETTRIN_ROW_3720(Name), Form),
#define ETTRIN_WALK_7700(Name, row, Form) HALVEX_TEST_MEMBER_WALK(Ettrin, Name, HALVEX_ETTRIN_ROW_7700(Name), Form),
#define ETTRIN_WALK_9880(Name, row, Form) HALVEX_TEST_MEMBER_WALK(Ettrin, Name, HALVEX_ETTRIN_ROW_9880(Name), Form),
#define ETTRIN_WALK_GROUP(place, caldra, Name, row, Form) \
    HALVEX_TEST_MEMBER_WALK(Ettrin, Name, HALVEX_GROUP6016_ROW(kEttrinGroup7700Rows, place), Form),
#define ETTRIN_WALK_GROUP9236(place, caldra, Name, row, Form) \
    HALVEX_TEST_MEMBER_WALK(Ettrin, Name, HALVEX_GROUP7552_ROW(kEttrinGroup9236Rows, place), Form),

const std::vector<test::MemberWalkRow<Ettrin>> kWalkRows{
    HALVEX_NVM_SECTION1792_FIELDS(ETTRIN_WALK_1792) HALVEX_ETTRIN_FIELDS_3720(ETTRIN_WALK_3720)
        HALVEX_GROUP6016_FIELDS(ETTRIN_WALK_GROUP) HALVEX_GROUP7552_FIELDS(ETTRIN_WALK_GROUP9236)
            HALVEX_ETTRIN_FIELDS_7700(ETTRIN_WALK_7700) HALVEX_ETTRIN_FIELDS_9880(ETTRIN_WALK_9880)};

class EttrinListWalk : public EttrinBlock, public ::testing::WithParamInterface<test::MemberWalkRow<Ettrin>> {};

TEST_P(EttrinListWalk, RowTakesItsRangeAndTouchesOnlyItsBytes)
{
    test::ExpectMemberWalk(acc, block, kKeepHeader, GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllRows, EttrinListWalk, ::testing::ValuesIn(kWalkRows),
                         [](const ::testing::TestParamInfo<test::MemberWalkRow<Ettrin>>& info) { return info.param.name; });

// ---- section 9880 --------------------------------------------------------------

TEST_F(EttrinBlock, SegmentsStayPackedInTheirArea)
{
    std::vector<uint8_t> a(10, 0xA1);
    std::vector<uint8_t> b(3, 0xB2);
    std::vector<uint8_t> c(5, 0xC3);
    ASSERT_EQ(acc.SetSegment10670(0, 10, a), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetSegment10670(2, 5, c), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 10680, 5), c);
    ASSERT_EQ(acc.SetSegment10670(1, 3, b), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 10670, 10), a);
    EXPECT_EQ(Bytes(block, 10680, 3), b);
    EXPECT_EQ(Bytes(block, 10683, 5), c); // moved from 10680
    EXPECT_EQ(Bytes(block, 10664, 6), (std::vector<uint8_t>{10, 0, 3, 0, 5, 0}));
    uint32_t length = 0;
    std::span<uint8_t> place;
    ASSERT_EQ(acc.GetSegment10670(2, length, &place), PIBStatus::PIB_OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(place.data(), block.data() + 10683);
    ASSERT_EQ(acc.SetSegment10670(1, 0, {}), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 10680, 5), c); // and back
    EXPECT_EQ(block[10666], 0);

    // Room: 8192 less the other two.
    StoreLe16(block.data() + 10666, 100);
    StoreLe16(block.data() + 10668, 100);
    const std::vector<uint8_t> big(8000, 1);
    test::ExpectRefusal(block, kKeepHeader,
                        RefusalCase{"8000 with 100 + 100 stored", PIBStatus::PIB_OUT_OF_RANGE,
                                    [&] { return acc.SetSegment10670(0, 8000, big); }, [&] {
                                        std::fill(block.begin() + 10664, block.begin() + 10670, uint8_t{0});
                                        StoreLe16(block.data() + 10666, 100);
                                        StoreLe16(block.data() + 10668, 100);
                                    }});
    std::fill(block.begin() + 10664, block.begin() + 10670, uint8_t{0});
    EXPECT_EQ(acc.SetSegment10670(0, 8192, std::vector<uint8_t>(8192, 2)), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetSegment10670(3, 0, {}), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetSegment10670(1, 4, std::vector<uint8_t>(3)), PIBStatus::PIB_OUT_OF_RANGE); // data missing
    EXPECT_EQ(acc.GetSegment10670(3, length), PIBStatus::PIB_OUT_OF_RANGE);
}

TEST_F(EttrinBlock, CorruptSegmentLengthsMoveNothing)
{
    for (const uint32_t offset : {10664u, 10666u, 10668u}) {
        StoreLe16(block.data() + offset, 0xFFFF);
    }
    // The stored total already runs past the area: no move may start.
    for (const uint32_t segment : {0u, 1u, 2u}) {
        test::ExpectRefusal(block, kKeepHeader,
                            RefusalCase{"set segment " + std::to_string(segment), PIBStatus::PIB_OUT_OF_RANGE,
                                        [&] { return acc.SetSegment10670(segment, 0, {}); }, [&] {
                                            for (const uint32_t offset : {10664u, 10666u, 10668u}) {
                                                StoreLe16(block.data() + offset, 0xFFFF);
                                            }
                                        }});
    }
    for (const uint32_t offset : {10664u, 10666u, 10668u}) {
        StoreLe16(block.data() + offset, 0xFFFF);
    }
    uint32_t length = 0;
    std::span<uint8_t> place;
    EXPECT_EQ(acc.GetSegment10670(0, length, &place), PIBStatus::PIB_BAD_INDEX); // 65535 > 8192
    EXPECT_EQ(length, 0xFFFFu);
    EXPECT_TRUE(place.empty());
    StoreLe16(block.data() + 10664, 8000);
    StoreLe16(block.data() + 10666, 100);
    EXPECT_EQ(acc.GetSegment10670(2, length, &place), PIBStatus::PIB_BAD_INDEX); // starts at 8100, 65535 long
    ASSERT_EQ(acc.GetSegment10670(1, length, &place), PIBStatus::PIB_OK);
    EXPECT_EQ(place.data(), block.data() + 18670);
}

TEST_F(EttrinBlock, TextsAndNumbersWithAMeaningForZero)
{
    EXPECT_EQ(acc.SetText9881(std::string(256, 'a')), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetText9881(std::string(257, 'a')), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetWord10138(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe16(block.data() + 10138), 7547);
    StoreLe16(block.data() + 10138, 0);
    uint16_t word = 0;
    ASSERT_EQ(acc.GetWord10138(word), PIBStatus::PIB_OK);
    EXPECT_EQ(word, 7547);
    StoreLe32(block.data() + 10655, 0);
    ASSERT_EQ(acc.SetValue10655(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(block.data() + 10655), 43200u);
    StoreLe32(block.data() + 10655, 5);
    ASSERT_EQ(acc.SetValue10655(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(block.data() + 10655), 5u);
    StoreLe32(block.data() + 10655, 0);
    uint32_t value = 0;
    ASSERT_EQ(acc.GetValue10655(value), PIBStatus::PIB_OK);
    EXPECT_EQ(value, 43200u);

    // The six texts from 19329 keep what stands behind their terminator.
    std::fill_n(block.begin() + 19329, 65, uint8_t{'q'});
    ASSERT_EQ(acc.SetText19329("abc"), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 19329, 5), (std::vector<uint8_t>{'a', 'b', 'c', 0, 'q'}));
    EXPECT_EQ(acc.SetText19329Compat(std::string(65, 'x')), PIBStatus::PIB_WRONG_VERSION);
    ASSERT_EQ(acc.SetText19329Compat("de"), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 19329, 5), (std::vector<uint8_t>{'d', 'e', 0, 0, 'q'}));
    std::string_view text;
    ASSERT_EQ(acc.GetText19329(text), PIBStatus::PIB_OK);
    EXPECT_EQ(text, "de");
    EXPECT_EQ(text.data(), reinterpret_cast<const char*>(block.data() + 19329));
}

TEST_F(EttrinBlock, BitBytesTakeExactlyOne)
{
    block[19310] = 0xFF;
    ASSERT_EQ(acc.SetBit19310_3(2), PIBStatus::PIB_OK);
    EXPECT_EQ(block[19310], 0xF7);
    ASSERT_EQ(acc.SetBit19310_3(0x101), PIBStatus::PIB_OK); // the low byte is 1
    EXPECT_EQ(block[19310], 0xFF);
    ASSERT_EQ(acc.SetBit19325_0(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[19325], 1);
}

TEST_F(EttrinBlock, AddressOrNameFields)
{
    const std::string name10 = "abcdefghij";
    block[18971] = 0;
    ASSERT_EQ(acc.SetAddress18971(true, 1, Text(name10)), PIBStatus::PIB_OK);
    EXPECT_EQ(block[18971], 0x03);
    EXPECT_EQ(Bytes(block, 18972, 11), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0}));
    bool enable = false;
    bool isName = false;
    std::span<uint8_t> field;
    ASSERT_EQ(acc.GetAddress18971(enable, isName, &field), PIBStatus::PIB_OK);
    EXPECT_TRUE(enable);
    EXPECT_TRUE(isName);
    EXPECT_EQ(field.data(), block.data() + 18972);
    // Enabling needs a source; disabling without one writes only the byte.
    EXPECT_EQ(acc.SetAddress18971(true, 0, {}), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetAddress18971(false, 0, {}), PIBStatus::PIB_OK);
    EXPECT_EQ(block[18971], 0x00);
    EXPECT_EQ(block[18972], 'a');
    EXPECT_EQ(acc.SetAddress18971(false, 2, {}), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetAddress18971(true, 1, Text(std::string(65, 'n'))), PIBStatus::PIB_OUT_OF_RANGE);
    block[18971] = 0x04; // form 2
    EXPECT_EQ(acc.GetAddress18971(enable, isName), PIBStatus::PIB_BAD_INDEX);
    block[18971] = 0x02;
    std::fill_n(block.begin() + 18972, 65, uint8_t{'n'}); // a name without its terminator
    EXPECT_EQ(acc.GetAddress18971(enable, isName), PIBStatus::PIB_BAD_INDEX);

    // 19042: three flagged addresses; the flag output is cleared first.
    const std::array<uint8_t, 4> ip{10, 0, 0, 1};
    ASSERT_EQ(acc.SetAddress19042(2, true, ip), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 19052, 5), (std::vector<uint8_t>{1, 10, 0, 0, 1}));
    EXPECT_EQ(acc.SetAddress19042(3, false, ip), PIBStatus::PIB_OUT_OF_RANGE);
    enable = true;
    EXPECT_EQ(acc.GetAddress19042(3, enable), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_FALSE(enable);
    Ettrin none;
    enable = true;
    EXPECT_EQ(none.GetAddress19042(0, enable), PIBStatus::PIB_NO_IMAGE);
    EXPECT_FALSE(enable);

    // 19058: an empty name leaves the entry off; value in bits 3-4.
    block[19058] = 0x01;
    ASSERT_EQ(acc.SetAddress19058(0, true, 2, 1, Text(std::string_view("\0", 1))), PIBStatus::PIB_OK);
    EXPECT_EQ(block[19058], 0x12); // bit 0 clear, form 1, value 2
    uint32_t value = 0;
    ASSERT_EQ(acc.GetAddress19058(0, enable, value, isName), PIBStatus::PIB_OK);
    EXPECT_FALSE(enable);
    EXPECT_EQ(value, 2u);
    EXPECT_TRUE(isName);
    // Every test runs before bits 3-4 are written.
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"19058 name of 65", PIBStatus::PIB_OUT_OF_RANGE, [&] {
                                                            return acc.SetAddress19058(1, true, 3, 1,
                                                                                       Text(std::string(65, 'n')));
                                                        }});
    for (const auto& [index, val, form] : {std::array<uint32_t, 3>{3, 0, 0}, {0, 4, 0}, {0, 0, 2}}) {
        test::ExpectRefusal(block, kKeepHeader, RefusalCase{"19058 bad argument", PIBStatus::PIB_OUT_OF_RANGE, [&] {
                                                                return acc.SetAddress19058(index, true, val, form, ip);
                                                            }});
    }
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"19058 without a source", PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return acc.SetAddress19058(0, false, 0, 0, {}); }});
    enable = true;
    EXPECT_EQ(none.GetAddress19058(0, enable, value, isName), PIBStatus::PIB_NO_IMAGE);
    EXPECT_FALSE(enable);
}

TEST_F(EttrinBlock, Block19928)
{
    std::fill_n(block.begin() + 19928, 451, uint8_t{7});
    StoreLe16(block.data() + 20379, 451);
    ASSERT_EQ(acc.SetBlock19928(0, {}), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 19928, 451), std::vector<uint8_t>(451, 0));
    EXPECT_EQ(LoadLe16(block.data() + 20379), 0);
    EXPECT_EQ(acc.SetBlock19928(452, std::vector<uint8_t>(452)), PIBStatus::PIB_OUT_OF_RANGE);
    const std::vector<uint8_t> data{1, 2, 3};
    ASSERT_EQ(acc.SetBlock19928(3, data), PIBStatus::PIB_OK);
    uint32_t length = 0;
    std::span<uint8_t> place;
    ASSERT_EQ(acc.GetBlock19928(length, &place), PIBStatus::PIB_OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::vector<uint8_t>(place.begin(), place.end()), data);
    ASSERT_EQ(acc.SetBlock19928(5, {}), PIBStatus::PIB_OK); // no data: nothing written
    EXPECT_EQ(LoadLe16(block.data() + 20379), 3);
    StoreLe16(block.data() + 20379, 452);
    EXPECT_EQ(acc.GetBlock19928(length, &place), PIBStatus::PIB_BAD_INDEX);
    EXPECT_EQ(acc.GetBlock19928(length), PIBStatus::PIB_OK);
    EXPECT_EQ(length, 452u);
}

// ---- golden bytes from the layout ----------------------------------------------

TEST_F(EttrinBlock, MembersWriteTheLayoutsBytes)
{
    ASSERT_EQ(acc.SetBytes9081(1, 2, 3, 0, 1, 2), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 9081, 6), (std::vector<uint8_t>{1, 2, 3, 1, 2, 0}));
    uint32_t l[6] = {};
    ASSERT_EQ(acc.GetBytes9081(l[0], l[1], l[2], l[3], l[4], l[5]), PIBStatus::PIB_OK);
    EXPECT_EQ(std::vector<uint32_t>(std::begin(l), std::end(l)), (std::vector<uint32_t>{1, 2, 3, 0, 1, 2}));
    const std::array<uint8_t, 6> levels{3, 2, 1, 0, 3, 2};
    ASSERT_EQ(ApplyBytes9081(acc, levels), PIBStatus::PIB_OK); // record byte k to 9081 + k
    EXPECT_EQ(Bytes(block, 9081, 6), std::vector<uint8_t>(levels.begin(), levels.end()));
    ASSERT_EQ(acc.SetEntry8600(0x00140305, 0x0A0B0C0D), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 8640, 8), (std::vector<uint8_t>{0x05, 0x03, 0x14, 0x00, 0x0D, 0x0C, 0x0B, 0x0A}));
    ASSERT_EQ(acc.SetSlotValue44(7), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(block.data() + 4484), 7u);
    EXPECT_EQ(LoadLe32(block.data() + 5952), 7u);
    block[5952] = 9;
    uint32_t v = 0;
    ASSERT_EQ(acc.GetSlotValue44(v), PIBStatus::PIB_OK); // slot 0 only
    EXPECT_EQ(v, 7u);
    ASSERT_EQ(acc.SetShare3720(3, 100), PIBStatus::PIB_OK);
    EXPECT_EQ(block[3723], 100);
    ASSERT_EQ(acc.SetMode7700(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7700], 0xC0);
    ASSERT_EQ(acc.SetQuarters8996(1000, 7), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 8996, 2), (std::vector<uint8_t>{250, 1}));
    ASSERT_EQ(acc.SetMode9236(32768), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 9236, 2), (std::vector<uint8_t>{0x00, 0x80}));
    ASSERT_EQ(acc.SetValue9530(5000), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 9530, 4), (std::vector<uint8_t>{0x88, 0x13, 0, 0}));
    ASSERT_EQ(acc.SetWord9055(0x1FF), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 9055, 2), (std::vector<uint8_t>{0xFF, 0x00}));
    sGroupEntry28 e28;
    e28.slot = 31;
    e28.byte0 = 7;
    e28.byte26 = 3;
    e28.values[11] = 0xBEEF;
    ASSERT_EQ(acc.SetEntry7704(e28), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 7704 + 28 * 31 + 24, 3), (std::vector<uint8_t>{0xEF, 0xBE, 3}));
    std::vector<int32_t> table(1345, 5);
    ASSERT_EQ(acc.SetSlotTable(table, 1), PIBStatus::PIB_OK);
    EXPECT_EQ(block[5988], 5);
    EXPECT_EQ(block[5988 + 1344], 5);
    std::span<uint8_t> area;
    ASSERT_EQ(acc.GetSlotTableArea(area, 1), PIBStatus::PIB_OK);
    EXPECT_EQ(area.data(), block.data() + 5988);
    EXPECT_EQ(area.size(), 1348u);
}

// ---- hand-written setters: only their bytes and declared extras ------------

TEST_F(EttrinBlock, HandWrittenSettersTouchOnlyTheirBytes)
{
    const auto key = test::RangeKey(9);
    const std::array<uint8_t, 40> listEntry{};
    const std::array<uint8_t, 16> record16{};
    const std::array<uint8_t, 4> ip{10, 0, 0, 1};
    const std::vector<int32_t> table(1345, 0x1FF);
    const std::vector<uint8_t> data(20, 0x5A);
    const auto count = [&](uint32_t offset, uint32_t width, uint32_t n) { return test::StoreCount(block, offset, width, n); };
    const auto rangeOf = [&](uint8_t n) { return test::FillRangeList(block, 3848, n); };
    const FieldCase kCases[] = {
        {"SetShare3720", {{3723, 1}}, [&] { return acc.SetShare3720(3, 100); }, nullptr},
        {"SetBit3725_0", {{3725, 1}}, [&] { return acc.SetBit3725_0(true); }, nullptr},
        {"AddRangeEntry", {{3848, 1}, {3857, 1}, {3882, 24}}, [&] { return acc.AddRangeEntry(key); }, nullptr,
         count(3857, 1, 1)},
        {"RemoveRangeEntry", {{3848, 1}, {3857, 1}, {3858, 24}}, [&] { return acc.RemoveRangeEntry(0); }, nullptr,
         rangeOf(1)},
        {"ClearRangeEntries", {{3848, 394}}, [&] { return acc.ClearRangeEntries(); }, nullptr},
        {"SelectRangeEntry", {{3849, 8}}, [&] { return acc.SelectRangeEntry(key); }, nullptr, rangeOf(2)},
        {"SetByte4289", {{4289, 1}}, [&] { return acc.SetByte4289(0x1FF); }, nullptr},
        {"SetSlotValue0", {{5908, 4}}, [&] { return acc.SetSlotValue0(5, 1); }, nullptr},
        {"SetSlotValue44", {{4484, 4}, {5952, 4}}, [&] { return acc.SetSlotValue44(7); }, nullptr},
        {"SetSlotValue48", {{4488, 4}, {5956, 4}}, [&] { return acc.SetSlotValue48(7); }, nullptr},
        {"SetSlotSwitch60", {{5968, 4}}, [&] { return acc.SetSlotSwitch60(1, 1); }, nullptr},
        {"SetSlotTable", {{5988, 1345}}, [&] { return acc.SetSlotTable(table, 1); }, nullptr},
        {"ResetSlots4440", {{4440, 2952}}, [&] { return acc.ResetSlots4440(); }, nullptr},
        {"SetBits7701", {{7701, 1}}, [&] { return acc.SetBits7701(true, false, true, 0x3F); }, nullptr},
        {"SetEntry7704", {{7704, 27}}, [&] { return acc.SetEntry7704(sGroupEntry28{}); }, nullptr},
        {"SetEntry8600", {{8600 + 8 * 47, 8}}, [&] { return acc.SetEntry8600(47, 0); }, nullptr},
        {"SetBytes8996", {{8996, 2}, {8999, 1}},
         [&] {
             const std::array<uint8_t, 4> r{1, 2, 3, 4};
             return acc.SetBytes8996(r);
         },
         nullptr},
        {"SetBytes9000", {{9000, 3}}, [&] { return acc.SetBytes9000(20, 5, true); }, nullptr},
        {"SetGroup9013", {{9013, 6}, {9021, 12}}, [&] { return acc.SetGroup9013(1, 2, 3, 4, 5, 6, 7); }, nullptr},
        {"SetGroup9041", {{9041, 4}, {9047, 2}}, [&] { return acc.SetGroup9041(1, 2, 3); }, nullptr},
        {"SetWord9071", {{9071, 2}}, [&] { return acc.SetWord9071(0x1FF); }, nullptr},
        {"SetBytes9081", {{9081, 6}}, [&] { return acc.SetBytes9081(0, 1, 2, 3, 0x100, 1); }, nullptr},
        {"SetByte9082", {{9082, 1}}, [&] { return acc.SetByte9082(200); }, nullptr},
        {"SetWords9094", {{9094, 8}}, [&] { return acc.SetWords9094(1, 2, 3, 4); }, nullptr},
        {"ApplyGroup8996", {{8996, 16}}, [&] { return ApplyGroup8996(acc, record16); }, nullptr},
        {"ApplyGroup9065", {{9065, 8}, {9073, 8}},
         [&] {
             std::array<uint8_t, 16> r{};
             r[8] = 0x02;
             return ApplyGroup9065(acc, r);
         },
         nullptr},
        {"SetMode9236", {{9236, 2}}, [&] { return acc.SetMode9236(2048); }, nullptr},
        {"AddToList9286", {{9366, 40}, {9406, 2}}, [&] { return acc.AddToList9286(listEntry); }, nullptr,
         count(9406, 2, 2)},
        {"ClearList9408", {{9528, 2}}, [&] { return acc.ClearList9408(); }, nullptr},
        {"SetFlags9748", {{9748, 3}},
         [&] {
             const std::array<uint8_t, 3> f{2, 0, 1};
             return acc.SetFlags9748(f);
         },
         nullptr},
        {"SetSegment10670", {{10664, 6}, {10670, 20}}, [&] { return acc.SetSegment10670(0, 20, data); }, nullptr,
         [&] { std::fill(block.begin() + 10664, block.begin() + 10670, uint8_t{0}); }},
        {"SetBytes18967", {{18967, 4}}, [&] { return acc.SetBytes18967(ip); }, nullptr},
        {"SetAddress18971", {{18971, 66}}, [&] { return acc.SetAddress18971(true, 1, Text("name")); }, nullptr},
        {"SetAddress19042", {{19047, 5}}, [&] { return acc.SetAddress19042(1, true, ip); }, nullptr},
        {"SetAddress19058", {{19190, 66}}, [&] { return acc.SetAddress19058(2, true, 3, 0, ip); }, nullptr},
        {"SetText19329Compat", {{19329, 65}}, [&] { return acc.SetText19329Compat("abc"); }, nullptr},
        {"SetBlock19928", {{19928, 451}, {20379, 2}}, [&] { return acc.SetBlock19928(0, {}); }, nullptr},
    };
    for (const FieldCase& c : kCases) {
        test::ExpectFieldCase(block, kKeepHeader, c);
    }
}

// ---- the same calls on both families land 0, -1389 or +1684 bytes apart ------------

TEST(EttrinAgainstCaldra, SharedSectionsLandAtTheShiftedOffsets)
{
    using Caldra = CPIBAccessor_Caldra;
    static const std::array<uint8_t, 28> rule = [] {
        std::array<uint8_t, 28> r{};
        StoreLe32(r.data() + 4, 12);
        return r;
    }();
    static const std::array<uint8_t, 40> entry40 = [] {
        std::array<uint8_t, 40> e{};
        e.fill(0xAB);
        return e;
    }();
    static const std::array<uint8_t, 6> mac{0x00, 0xB0, 0x52, 0x00, 0x00, 0x04};
    static const std::array<uint8_t, 9> record9{1, 0, 2, 0, 3, 0, 4, 0, 5};
    static const std::array<uint8_t, 3> flags{2, 0, 1};
    static const std::array<uint8_t, 8> key = test::RangeKey(5);
    struct Case {
        const char* name;
        int shift;
        std::function<PIBStatus(Caldra&)> caldra;
        std::function<PIBStatus(Ettrin&)> ettrin;
    };
    const Case kCases[] = {
        {"level", 0, [](Caldra& a) { return a.SetByte1793(2); }, [](Ettrin& a) { return a.SetByte1793(2); }},
        {"value 1796", 0, [](Caldra& a) { return a.SetValue1796(2, 20000); },
         [](Ettrin& a) { return a.SetValue1796(2, 20000); }},
        {"map 1824", 0, [](Caldra& a) { return a.SetMap1824(9, 3); }, [](Ettrin& a) { return a.SetMap1824(9, 3); }},
        {"classifier rule", 0, [](Caldra& a) { return a.AddClassifierRule(rule); },
         [](Ettrin& a) { return a.AddClassifierRule(rule); }},
        {"range entry", -1389, [](Caldra& a) { return a.AddRangeEntry(key); },
         [](Ettrin& a) { return a.AddRangeEntry(key); }},
        {"group mode", 1684, [](Caldra& a) { return a.SetMode6016(true); }, [](Ettrin& a) { return a.SetMode7700(true); }},
        {"group bits", 1684, [](Caldra& a) { return a.SetBits6017(true, true, false, 9); },
         [](Ettrin& a) { return a.SetBits7701(true, true, false, 9); }},
        {"8-byte entry", 1684, [](Caldra& a) { return a.SetEntry6916(0x00140305, 0x0A0B0C0D); },
         [](Ettrin& a) { return a.SetEntry8600(0x00140305, 0x0A0B0C0D); }},
        {"quarters", 1684, [](Caldra& a) { return a.SetQuarters7312(100, 200); },
         [](Ettrin& a) { return a.SetQuarters8996(100, 200); }},
        {"group 7329", 1684, [](Caldra& a) { return a.SetGroup7329(1, 2, 3, 4, 5, 6, 7); },
         [](Ettrin& a) { return a.SetGroup9013(1, 2, 3, 4, 5, 6, 7); }},
        {"address", 1684, [](Caldra& a) { return a.SetMac7373(mac); }, [](Ettrin& a) { return a.SetMac9057(mac); }},
        {"group copy", 1684, [](Caldra& a) { return ApplyGroup7410(a, record9); },
         [](Ettrin& a) { return ApplyGroup9094(a, record9); }},
        {"mode word", 1684, [](Caldra& a) { return a.SetMode7552(2048); }, [](Ettrin& a) { return a.SetMode9236(2048); }},
        {"list entry", 1684, [](Caldra& a) { return a.AddToList7602(entry40); },
         [](Ettrin& a) { return a.AddToList9286(entry40); }},
        {"value", 1684, [](Caldra& a) { return a.SetValue7846(70000); }, [](Ettrin& a) { return a.SetValue9530(70000); }},
        {"flags", 1684, [](Caldra& a) { return a.SetFlags8064(flags); }, [](Ettrin& a) { return a.SetFlags9748(flags); }},
    };
    auto changed = [](std::span<const uint8_t> block) {
        std::vector<size_t> at;
        for (size_t i = 0; i < block.size(); ++i) {
            if (block[i] != 0) {
                at.push_back(i);
            }
        }
        return at;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> caldraImage = test::MakeNvmImage(test::kCaldraPibLength);
        std::vector<uint8_t> ettrinImage = test::MakeNvmImage(test::kEttrinPibLength);
        Caldra caldra;
        Ettrin ettrin;
        ASSERT_EQ(caldra.LoadFromNvm(caldraImage, true), PIBStatus::PIB_OK);
        ASSERT_EQ(ettrin.LoadFromNvm(ettrinImage, true), PIBStatus::PIB_OK);
        ASSERT_EQ(c.caldra(caldra), PIBStatus::PIB_OK);
        ASSERT_EQ(c.ettrin(ettrin), PIBStatus::PIB_OK);
        std::vector<size_t> expected = changed(caldra.Block());
        ASSERT_FALSE(expected.empty());
        for (size_t& at : expected) {
            at = static_cast<size_t>(static_cast<long>(at) + c.shift);
        }
        EXPECT_EQ(changed(ettrin.Block()), expected);
    }
}
// ---- gate matrix: one row per kind of member, and the read rules -------------

using GateRow = test::GateRow<Ettrin>;

std::vector<GateRow> GateRows()
{
    static std::array<uint8_t, 28> rule{};
    static std::array<uint8_t, 40> entry40{};
    static std::array<uint8_t, 16> record16{};
    static std::array<uint8_t, 4> ip{1, 2, 3, 4};
    static std::vector<int32_t> table(1345, 1);
    static std::vector<uint8_t> data(4, 1);
    return {
        {"array element", [](Ettrin& a) { return a.SetShare3720(0, 1); }},
        {"bit", [](Ettrin& a) { return a.SetBit3725_0(true); }},
        {"stepped number", [](Ettrin& a) { return a.SetByte4242(2); }},
        {"rule table", [](Ettrin& a) { return a.AddClassifierRule(rule); }},
        {"range list", [](Ettrin& a) { return a.AddRangeEntry(test::RangeKey(1)); }},
        {"slot value", [](Ettrin& a) { return a.SetSlotValue44(1); }},
        {"slot table", [](Ettrin& a) { return a.SetSlotTable(table, 0); }, true},
        {"slot reset", [](Ettrin& a) { return a.ResetSlots4440(); }, false, true},
        {"coded flag", [](Ettrin& a) { return a.SetMode7700(true); }},
        {"group entry", [](Ettrin& a) { return a.SetEntry8600(1, 0); }},
        {"multi-field", [](Ettrin& a) { return a.SetBytes9081(1, 1, 1, 1, 1, 1); }},
        {"group copy", [](Ettrin& a) { return ApplyGroup8996(a, record16); }},
        {"mode word", [](Ettrin& a) { return a.SetMode9236(512); }},
        {"item list", [](Ettrin& a) { return a.AddToList9286(entry40); }},
        {"item list clear", [](Ettrin& a) { return a.ClearList9408(); }},
        {"text", [](Ettrin& a) { return a.SetText9881("x"); }},
        {"zero means a value", [](Ettrin& a) { return a.SetValue10655(0); }},
        {"segment", [](Ettrin& a) { return a.SetSegment10670(0, 4, data); }},
        {"address or name", [](Ettrin& a) { return a.SetAddress18971(true, 0, ip); }},
        {"flagged address", [](Ettrin& a) { return a.SetAddress19042(0, true, ip); }},
        {"exactly one", [](Ettrin& a) { return a.SetBit19310_2(1); }},
        {"block", [](Ettrin& a) { return a.SetBlock19928(0, {}); }},
    };
}

TEST(EttrinSectionsGate, EveryKindRunsTheGateFirst)
{
    test::ExpectGateMatrix(GateRows(), test::kEttrinPibLength);
}

// A getter refused by the gate: its output stays, or (cleared) reads 0.
struct ReadRow {
    const char* name;
    bool cleared;
    std::function<PIBStatus(Ettrin&, bool& outputIsZero, bool& outputKept)> call;
};

// The output starts as `sentinel` (not 0).
template <class T>
std::function<PIBStatus(Ettrin&, bool&, bool&)> Reads(PIBStatus (Ettrin::*getter)(T&) const, T sentinel)
{
    return [getter, sentinel](Ettrin& a, bool& zero, bool& kept) {
        T out = sentinel;
        const PIBStatus s = (a.*getter)(out);
        zero = out == T{};
        kept = out == sentinel;
        return s;
    };
}

std::vector<ReadRow> ReadRows()
{
    return {
        {"GetFlag320 (not 0)", true, Reads<bool>(&Ettrin::GetFlag320, true)},
        {"GetFlag9880 (not 0)", true, Reads<bool>(&Ettrin::GetFlag9880, true)},
        {"GetFlag19057 (not 0)", true, Reads<bool>(&Ettrin::GetFlag19057, true)},
        {"GetBit19310_2", true, Reads<bool>(&Ettrin::GetBit19310_2, true)},
        {"GetBit19310_4", true, Reads<bool>(&Ettrin::GetBit19310_4, true)},
        {"GetBit19310_5", false, Reads<bool>(&Ettrin::GetBit19310_5, true)},
        {"GetFlag4289 (not 0)", false, Reads<bool>(&Ettrin::GetFlag4289, true)},
        {"GetFlag9748 (not 0)", false, Reads<bool>(&Ettrin::GetFlag9748, true)},
        {"GetMode7700 (0xC0)", false, Reads<bool>(&Ettrin::GetMode7700, true)},
        {"GetQuarter8999 (x 4)", false, Reads<uint32_t>(&Ettrin::GetQuarter8999, 0x5A5Au)},
        {"GetWord10138 (0 as 7547)", false, Reads<uint16_t>(&Ettrin::GetWord10138, uint16_t{0x5A5A})},
        {"GetValue10655 (0 as 43200)", false, Reads<uint32_t>(&Ettrin::GetValue10655, 0x5A5Au)},
        {"GetByte4242", false, Reads<uint32_t>(&Ettrin::GetByte4242, 0x5A5Au)},
        {"GetText9881", false, [](Ettrin& a, bool& zero, bool& kept) {
             std::string_view t = "kept";
             const PIBStatus s = a.GetText9881(t);
             zero = t.empty();
             kept = t == "kept";
             return s;
         }},
        {"GetAddress19042 enable", true, [](Ettrin& a, bool& zero, bool& kept) {
             bool on = true;
             const PIBStatus s = a.GetAddress19042(0, on);
             zero = !on;
             kept = on;
             return s;
         }},
        {"GetAddress19058 enable", true, [](Ettrin& a, bool& zero, bool& kept) {
             bool on = true;
             uint32_t value = 7;
             bool isName = true;
             const PIBStatus s = a.GetAddress19058(0, on, value, isName);
             zero = !on;
             kept = on && value == 7 && isName;
             return s;
         }},
        {"GetSegment10670 length", false, [](Ettrin& a, bool& zero, bool& kept) {
             uint32_t length = 77;
             const PIBStatus s = a.GetSegment10670(0, length);
             zero = length == 0;
             kept = length == 77;
             return s;
         }},
    };
}

TEST(EttrinSectionsGate, RefusedGettersKeepTheirOutputsButTheListedFlags)
{
    for (const ReadRow& row : ReadRows()) {
        SCOPED_TRACE(row.name);
        Ettrin none;
        bool zero = false;
        bool kept = false;
        EXPECT_EQ(row.call(none, zero, kept), PIBStatus::PIB_NO_IMAGE);
        EXPECT_TRUE(row.cleared ? zero : kept);
        for (test::GateState& st : test::GateStates(test::kEttrinPibLength)) {
            SCOPED_TRACE(st.name);
            Ettrin a;
            ASSERT_EQ(a.LoadFromNvm(st.image, true), st.load);
            EXPECT_EQ(row.call(a, zero, kept), st.gate);
            EXPECT_TRUE(row.cleared ? zero : kept);
        }
    }
}

TEST_F(EttrinBlock, ReadRules)
{
    struct Case {
        uint32_t offset;
        uint8_t stored;
        std::function<PIBStatus(bool&)> get;
        bool reads;
    };
    const Case kCases[] = {
        {4289, 2, [&](bool& on) { return acc.GetFlag4289(on); }, true},          // not 0
        {9748, 2, [&](bool& on) { return acc.GetFlag9748(on); }, true},          // not 0
        {7700, 0x40, [&](bool& on) { return acc.GetMode7700(on); }, false},      // only 0xC0
        {7700, 0xC0, [&](bool& on) { return acc.GetMode7700(on); }, true},
        {9002, 2, [&](bool& on) {                                                // only 1
             uint32_t x = 0;
             uint32_t y = 0;
             return acc.GetBytes9000(x, y, on);
         },
         false},
        {3848, 2, [&](bool& on) {                                                // only 1 (status-only)
             const PIBStatus s = acc.IsFlag3848Set();
             on = s == PIBStatus::PIB_OK;
             return s == PIBStatus::PIB_FIELD_ABSENT ? PIBStatus::PIB_OK : s;
         },
         false},
        {9880, 7, [&](bool& on) { return acc.GetFlag9880(on); }, true},
        {19310, 0x04, [&](bool& on) { return acc.GetBit19310_2(on); }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.offset);
        block[c.offset] = c.stored;
        bool on = !c.reads;
        ASSERT_EQ(c.get(on), PIBStatus::PIB_OK);
        EXPECT_EQ(on, c.reads);
    }
    block[8999] = 200;
    uint32_t quarter = 0;
    ASSERT_EQ(acc.GetQuarter8999(quarter), PIBStatus::PIB_OK);
    EXPECT_EQ(quarter, 800u);
    // A block that fails validation still answers the getters that need no
    // validated version and refuses the gated ones; with no block at all a
    // getter refuses and leaves its output as it was.
    std::vector<uint8_t> invalid = image;
    test::FixturePib(invalid)[640] = 33;
    test::FixNvmChecksums(invalid);
    Ettrin a;
    ASSERT_EQ(a.LoadFromNvm(invalid, true), PIBStatus::PIB_IMAGE_INVALID);
    std::array<uint8_t, 16> nmk{};
    EXPECT_EQ(a.GetNMKCompat(nmk), PIBStatus::PIB_OK);
    EXPECT_EQ(a.GetNMK(nmk), PIBStatus::PIB_NOT_VALIDATED);
    Ettrin none;
    uint32_t value = 9;
    EXPECT_EQ(none.GetValue802(value), PIBStatus::PIB_NO_IMAGE);
    EXPECT_EQ(value, 9u);
    std::array<uint8_t, 28> rule{};
    EXPECT_EQ(acc.GetClassifierRule(0, rule), PIBStatus::PIB_BAD_INDEX);
    uint8_t b0 = 0;
    uint16_t w1 = 0;
    uint8_t b3 = 0;
    uint8_t b4 = 0;
    EXPECT_EQ(acc.GetEntry640(1, b0, w1, b3, b4), PIBStatus::PIB_OK); // not compared with the count
}

// ---- edge cases: ranges, indexes and tables at their limits ------------------------

TEST_F(EttrinBlock, SharesAndTheBitAt3725)
{
    EXPECT_EQ(acc.SetShare3720(3, 100), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetShare3720(3, 101), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetShare3720(4, 0), PIBStatus::PIB_OUT_OF_RANGE);
    // The sum is the section check's, not the setter's.
    EXPECT_EQ(acc.SetShare3720(0, 60), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetShare3720(1, 60), PIBStatus::PIB_OK);
    uint32_t share = 0;
    ASSERT_EQ(acc.GetShare3720(1, share), PIBStatus::PIB_OK);
    EXPECT_EQ(share, 60u);
    EXPECT_EQ(acc.GetShare3720(4, share), PIBStatus::PIB_OUT_OF_RANGE);
    block[3725] = 0xF0;
    ASSERT_EQ(acc.SetBit3725_0(true), PIBStatus::PIB_OK);
    EXPECT_EQ(block[3725], 0xF1);
}

TEST_F(EttrinBlock, RangeListAndSlotEdgeCases)
{
    ASSERT_EQ(acc.AddRangeEntry(test::RangeKey(1)), PIBStatus::PIB_OK);
    EXPECT_EQ(block[3857], 1);
    EXPECT_EQ(block[3848], 1);
    EXPECT_EQ(Bytes(block, 3858 + 8, 16), std::vector<uint8_t>(16, 0));
    ASSERT_EQ(acc.AddRangeEntry(test::RangeKey(2)), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.AddRangeEntry(test::RangeKey(3)), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SelectRangeEntry(test::RangeKey(2)), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SelectRangeEntry(test::RangeKey(4)), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetFlag3848(false), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SelectRangeEntry(test::RangeKey(2)), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetByte4242(1), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetByte4242(2), PIBStatus::PIB_OK);

    // Removing the only entry clears the flag and keeps the selection.
    std::fill(block.begin() + 3848, block.begin() + 4242, uint8_t{0});
    ASSERT_EQ(acc.AddRangeEntry(test::RangeKey(7)), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SelectRangeEntry(test::RangeKey(7)), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.RemoveRangeEntry(0), PIBStatus::PIB_OK);
    EXPECT_EQ(block[3857], 0);
    EXPECT_EQ(block[3848], 0);
    const auto key = test::RangeKey(7);
    EXPECT_EQ(Bytes(block, 3849, 8), std::vector<uint8_t>(key.begin(), key.end()));
    ASSERT_EQ(acc.ClearRangeEntries(), PIBStatus::PIB_OK);
    std::array<uint8_t, 8> selected{};
    EXPECT_EQ(acc.GetSelectedRangeEntry(selected), PIBStatus::PIB_BAD_INDEX);

    // Slot tables: exactly 1345 values; the three bytes behind them stay.
    const std::vector<int32_t> short1344(1344, 1);
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"1344 values", PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return acc.SetSlotTable(short1344, 0); }});
    const std::vector<int32_t> values(1345, 0x181); // low bytes kept, as the Caldra table does
    test::ExpectFieldCase(block, kKeepHeader, FieldCase{"1345 values", {{4520, 1345}}, [&] {
                                                            return acc.SetSlotTable(values, 0);
                                                        }, [&] {
                                                            std::vector<int32_t> out(1345);
                                                            return acc.GetSlotTable(out, 0) == PIBStatus::PIB_OK &&
                                                                   out[1344] == 0x81 && block[4520 + 1345] != 0x81;
                                                        }});
    // Slot numbers other than 0 and 1 reach no byte.
    for (const uint32_t s : {2u, 255u}) {
        test::ExpectRefusal(block, kKeepHeader, RefusalCase{"slot " + std::to_string(s), PIBStatus::PIB_OUT_OF_RANGE,
                                                            [&] { return acc.SetSlotValue0(1, s); }});
        test::ExpectRefusal(block, kKeepHeader, RefusalCase{"table of slot " + std::to_string(s),
                                                            PIBStatus::PIB_OUT_OF_RANGE,
                                                            [&] { return acc.SetSlotTable(values, s); }});
    }
    EXPECT_EQ(acc.SetSlotSwitch60(2, 0), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.ResetSlots4440(), PIBStatus::PIB_OK);
    EXPECT_EQ(block[4440], 0);
    EXPECT_EQ(block[4520], 128);
    EXPECT_EQ(block[5988 + 1344], 128);
    EXPECT_EQ(block[5988 + 1345], 0);
}

TEST_F(EttrinBlock, Section7700EdgeCases)
{
    ASSERT_EQ(acc.SetMode7700(false), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7700], 0x80);
    bool on = true;
    ASSERT_EQ(acc.GetMode7700(on), PIBStatus::PIB_OK);
    EXPECT_FALSE(on);

    ASSERT_EQ(acc.SetEntry8600(0x00140305, 0x0A0B0C0D), PIBStatus::PIB_OK);
    sGroupEntry8 found;
    block[7703] = 5;
    EXPECT_EQ(acc.FindEntry8600(3, found), PIBStatus::PIB_OUT_OF_RANGE);
    block[7703] = 6;
    ASSERT_EQ(acc.FindEntry8600(3, found), PIBStatus::PIB_OK);
    EXPECT_EQ(found.slot, 5);
    EXPECT_EQ(found.word5, 0x0B0C);
    ASSERT_EQ(acc.SetEntry8600(0x00000926, 0), PIBStatus::PIB_OK); // slot 38, key 9
    block[7703] = 40; // slots 0..37 only
    EXPECT_EQ(acc.FindEntry8600(9, found), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.FindEntry8600(38, found), PIBStatus::PIB_OUT_OF_RANGE);
    // A slot past the 48-slot table is refused (255 wrote into section 9880).
    for (const uint32_t slot : {48u, 255u}) {
        test::ExpectRefusal(block, kKeepHeader, RefusalCase{"SetEntry8600 slot " + std::to_string(slot),
                                                            PIBStatus::PIB_OUT_OF_RANGE,
                                                            [&] { return acc.SetEntry8600(slot, 0); }});
    }
    ASSERT_EQ(acc.SetEntry8600(47, 0), PIBStatus::PIB_OK);

    uint32_t qa = 0;
    uint32_t qb = 0;
    ASSERT_EQ(acc.SetQuarters8996(1000, 7), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.GetQuarters8996(qa, qb), PIBStatus::PIB_OK);
    EXPECT_EQ(qa, 1000u);
    EXPECT_EQ(qb, 4u);
    // The bits of 8998 are flags (Caldra's 7314 takes bit 0 of its argument).
    block[8998] = 0x00;
    ASSERT_EQ(acc.SetBit8998_0(2), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBit8998_1(2), PIBStatus::PIB_OK);
    EXPECT_EQ(block[8998], 0x03);
    ASSERT_EQ(acc.SetBit8998_0(false), PIBStatus::PIB_OK);
    EXPECT_EQ(block[8998], 0x02);
    const std::array<uint8_t, 6> mac4{0x00, 0xB0, 0x52, 0x00, 0x00, 0x04};
    const std::array<uint8_t, 6> mac3{0x00, 0xB0, 0x52, 0x00, 0x00, 0x03};
    const std::array<uint8_t, 6> multicast{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    EXPECT_EQ(acc.SetMac9057(mac4), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetMac9057(mac3), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetMac9073(multicast), PIBStatus::PIB_OK);
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"SetBytes9081 with a 4", PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return acc.SetBytes9081(0, 1, 2, 3, 4, 0); }});
    ASSERT_EQ(acc.SetByte9081(200), PIBStatus::PIB_OK); // one level, no range test
    EXPECT_EQ(block[9081], 200);
    uint32_t low = 0;
    ASSERT_EQ(acc.SetWord9071(0x1FF), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.GetByte9071(low), PIBStatus::PIB_OK);
    EXPECT_EQ(low, 0xFFu);

    sGroupEntry28 e28;
    e28.slot = 32;
    EXPECT_EQ(acc.SetEntry7704(e28), PIBStatus::PIB_TABLE_FULL); // a slot past the 32 is a full table, not a bad index
    EXPECT_EQ(acc.GetEntry7704(32, e28), PIBStatus::PIB_OUT_OF_RANGE);

    std::vector<PibGroup6016::Raw28> entries(40);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].fill(static_cast<uint8_t>(i));
    }
    uint32_t applied = 0;
    ASSERT_EQ(ApplyEntries7704(acc, 40, entries, applied), PIBStatus::PIB_OK);
    EXPECT_EQ(applied, 32u);
    EXPECT_EQ(block[7702], 32);
    EXPECT_EQ(block[7704 + 28 * 31 + 26], 31);
    std::array<sGroupEntry28, 4> out28{};
    EXPECT_EQ(ApplyEntries7704(acc, 40, entries, out28), 4u);
    EXPECT_EQ(out28[3].byte26, 3);

    std::vector<PibGroup6016::Raw8> e8(3);
    for (uint8_t i = 0; i < 3; ++i) {
        e8[i] = {static_cast<uint8_t>(45 + i), static_cast<uint8_t>(20 + i), 1, 2, 3, 0x34, 0x12, 9};
    }
    ASSERT_EQ(ApplyEntries8600(acc, 3, e8, applied), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7703], 3);
    EXPECT_EQ(Bytes(block, 8600 + 8 * 47, 8), std::vector<uint8_t>(e8[2].begin(), e8[2].end()));
    e8[1][0] = 48;
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"ApplyEntries8600 slot 48", PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return ApplyEntries8600(acc, 3, e8, applied); }});
}

TEST_F(EttrinBlock, Section7700GroupCopies)
{
    // ApplyGroup9049: the u16 at 9055 takes the record's byte 6 alone; a
    // refused address writes nothing and is the status.
    std::array<uint8_t, 14> record{};
    StoreLe16(record.data() + 0, 1000);
    StoreLe16(record.data() + 4, 1);
    record[6] = 0x44;
    record[7] = 0x99; // not part of any field
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"ApplyGroup9049 with address 0", PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return ApplyGroup9049(acc, record); }});
    record[13] = 7;
    ASSERT_EQ(ApplyGroup9049(acc, record), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 9049, 8), (std::vector<uint8_t>{0xE8, 0x03, 0, 0, 1, 0, 0x44, 0x00}));
    EXPECT_EQ(block[9062], 7);
    std::fill(block.begin() + 8996, block.begin() + 9012, uint8_t{0});
    std::array<uint8_t, 16> r8996{1, 2, 0xFF, 4, 20, 5, 9, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(ApplyGroup8996(acc, r8996), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 8996, 16), (std::vector<uint8_t>{1, 2, 0x03, 4, 20, 5, 1, 0x01, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(ApplyBits7701(acc, 0xB7), PIBStatus::PIB_OK);
    EXPECT_EQ(block[7701], 0xB7);
    const std::array<uint8_t, 6> r9033{1, 0, 2, 0, 3, 0};
    ASSERT_EQ(ApplyGroup9033(acc, r9033), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 9033, 6), std::vector<uint8_t>(r9033.begin(), r9033.end()));
    const std::array<uint8_t, 6> levels{0, 1, 2, 3, 4, 0};
    test::ExpectRefusal(block, kKeepHeader, RefusalCase{"ApplyBytes9081 with a 4", PIBStatus::PIB_OUT_OF_RANGE,
                                                        [&] { return ApplyBytes9081(acc, levels); }});
    Ettrin none;
    std::array<uint8_t, 9> r9094{};
    EXPECT_EQ(ApplyGroup9094(none, r9094), PIBStatus::PIB_NO_IMAGE);
}

TEST_F(EttrinBlock, Section9236EdgeCases)
{
    EXPECT_EQ(acc.SetMode9236(256), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetMode9236(32768), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.IsMode9236(32768), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.IsMode9236Off(), PIBStatus::PIB_FIELD_ABSENT);
    ASSERT_EQ(acc.SetMode9236(8192), PIBStatus::PIB_OK); // accepted, though the check fails it
    EXPECT_FALSE(ettrin::CheckSection9236(block));

    std::array<uint8_t, 40> e{};
    for (uint8_t i = 1; i <= 3; ++i) {
        e.fill(i);
        ASSERT_EQ(acc.AddToList9286(e), PIBStatus::PIB_OK);
    }
    e.fill(4);
    EXPECT_EQ(acc.AddToList9286(e), PIBStatus::PIB_OUT_OF_RANGE); // full gives 8 here
    ASSERT_EQ(acc.ClearList9286(), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.AddToList9286(e), PIBStatus::PIB_OK);
    EXPECT_EQ(block[9286], 4);
    EXPECT_EQ(block[9326], 2); // the old entries stay
    EXPECT_EQ(block[9366], 3);
    ASSERT_EQ(acc.AddToList9408(e), PIBStatus::PIB_OK);
    StoreLe16(block.data() + 9406, 3);
    std::span<uint8_t> address;
    EXPECT_EQ(acc.GetList9408EntryAddress(address, 1), PIBStatus::PIB_OUT_OF_RANGE); // list B's own count
    EXPECT_TRUE(address.empty());
    ASSERT_EQ(acc.GetList9286EntryAddress(address, 2), PIBStatus::PIB_OK);
    EXPECT_EQ(address.data(), block.data() + 9366);
    uint32_t count = 0;
    ASSERT_EQ(acc.GetList9286Count(count), PIBStatus::PIB_OK);
    EXPECT_EQ(count, 3u);

    EXPECT_EQ(acc.SetValue9530(4999), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetValue9530(5000), PIBStatus::PIB_OK);
    StoreLe32(block.data() + 9538, 0x10);
    ASSERT_EQ(acc.SetBit9538_2(true), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(block.data() + 9538), 0x14u);
    EXPECT_EQ(acc.IsBit9538_0Set(), PIBStatus::PIB_FIELD_ABSENT);
    const std::array<uint8_t, 3> flags{2, 0, 1};
    ASSERT_EQ(acc.SetFlags9748(flags), PIBStatus::PIB_OK);
    EXPECT_EQ(Bytes(block, 9748, 3), (std::vector<uint8_t>{2, 0, 1}));
    bool on = false;
    ASSERT_EQ(acc.GetFlag9748(on), PIBStatus::PIB_OK);
    EXPECT_TRUE(on);
    std::array<uint8_t, 84> block9796{};
    block9796[83] = 0xEE;
    ASSERT_EQ(acc.SetBlock9796(block9796), PIBStatus::PIB_OK);
    EXPECT_EQ(block[9879], 0xEE);
}

TEST_F(EttrinBlock, Section9880SmallFields)
{
    EXPECT_EQ(acc.SetByte18897(3), PIBStatus::PIB_OUT_OF_RANGE);
    std::span<uint8_t> place;
    ASSERT_EQ(acc.GetArea18896(place), PIBStatus::PIB_OK);
    EXPECT_EQ(place.data(), block.data() + 18896);
    const std::array<uint8_t, 4> four{9, 8, 7, 6};
    ASSERT_EQ(acc.SetBytes18963(four), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.GetBytes18963Address(place), PIBStatus::PIB_OK);
    EXPECT_EQ(std::vector<uint8_t>(place.begin(), place.end()), std::vector<uint8_t>(four.begin(), four.end()));
    Ettrin none;
    place = {};
    EXPECT_EQ(none.GetArea9880(place), PIBStatus::PIB_NO_IMAGE);
    EXPECT_TRUE(place.empty());
}

// ---- section checks ----------------------------------------------------------------

// A block the 1792 check passes: the bounded values at their minima.
std::vector<uint8_t> SoundBlock()
{
    std::vector<uint8_t> block(test::kEttrinPibLength, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        StoreLe32(block.data() + 1796 + 4 * i, 10000);
    }
    StoreLe32(block.data() + 1812, 300000);
    return block;
}

std::vector<uint8_t> TwoPartRecord(uint8_t selector, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    std::vector<uint8_t> r(84, 0);
    StoreLe32(r.data(), a);
    StoreLe32(r.data() + 16, b);
    StoreLe32(r.data() + 8, c);
    StoreLe32(r.data() + 24, d);
    std::copy_n(r.begin(), 36, r.begin() + 36);
    r[76] = selector;
    return r;
}

TEST(EttrinSectionChecks, Verdicts)
{
    struct Case {
        const char* name;
        bool (*check)(std::span<const uint8_t>);
        std::vector<std::pair<uint32_t, uint32_t>> words; // (offset, u32) over SoundBlock
        bool pass;
    };
    using namespace ettrin;
    const Case kCases[] = {
        {"1792 sound", &CheckSection1792, {}, true},
        {"1792 zero block", &CheckSection1792, {{1796, 0}}, false},
        {"1792 level 4", &CheckSection1792, {{1792, 4}}, false},
        {"1792 value 1812 2000001", &CheckSection1792, {{1812, 2000001}}, false},
        {"1792 shares 50 30 20 0", &CheckSection1792, {{3720, 0x00141E32}}, true},
        {"1792 shares 50 30 20 1", &CheckSection1792, {{3720, 0x01141E32}}, false},
        {"1792 shares 60 60", &CheckSection1792, {{3720, 0x00003C3C}}, false},
        {"1792 rule count 9", &CheckSection1792, {{1888, 9}}, false},
        {"range list off", &CheckRangeSection, {{3857, 255}}, true},
        {"range list on, empty", &CheckRangeSection, {{3848, 1}}, false},
        {"byte 4242 = 2", &CheckRangeSection, {{4242, 2}}, true},
        {"byte 4242 = 3", &CheckRangeSection, {{4242, 3}}, false},
        {"slot switches 1", &CheckSlots4440, {{4500, 1}, {5968, 1}}, true},
        {"slot switch 5968 = 2", &CheckSlots4440, {{5968, 2}}, false},
        {"7440 any NNI byte", &CheckSection7440, {{7450, 0xFF}}, true},
        {"7440 mode 0 with flag 7449", &CheckSection7440, {{7449, 1}}, false},
        {"7440 mode 1 with 7448 and 7449", &CheckSection7440, {{7444, 0x01010101}, {7448, 0x0101}}, false},
        {"7440 mode 1 with 7448 only", &CheckSection7440, {{7444, 0x01010101}, {7448, 0x01}}, true},
        {"7700 off, anything", &CheckSection7700, {{7700, 0x80}, {8996, 0x0909}, {7702, 99}}, true},
        {"7700 on, sound", &CheckSection7700, {{7700, 0xC0}, {8997, 1}, {9000, 0x0514}}, true},
        {"7700 on, 8996 = 8997", &CheckSection7700, {{7700, 0xC0}, {9000, 0x0514}}, false},
        {"7700 on, entry key 40 bytes 200", &CheckSection7700,
         {{7700, 0x01000000 | 0xC0}, {8997, 1}, {9000, 0x0514}, {8600, 0xC8C82800}}, true},
        {"7700 on, entry key 3 bytes 200", &CheckSection7700,
         {{7700, 0x01000000 | 0xC0}, {8997, 1}, {9000, 0x0514}, {8600, 0xC8C80300}}, false},
        {"7700 on, count 7703 49", &CheckSection7700, {{7700, 0x31000000 | 0xC0}, {8997, 1}, {9000, 0x0514}}, false},
        {"7700 on, 9079 = 2", &CheckSection7700,
         {{7700, 0xC0}, {8997, 1}, {9000, 0x0514}, {9065, 0x01F401F4}, {9069, 1}, {9079, 2}}, false},
        {"7700 on, 7300's twin 8984 not looked at", &CheckSection7700, {{7700, 0xC0}, {8997, 1}, {9000, 0x0514}, {8984, 99}},
         true},
        {"9236 mode 0", &CheckSection9236, {{9543, 9}}, true},
        {"9236 mode 8192", &CheckSection9236, {{9236, 8192}}, false},
        {"9236 mode 512", &CheckSection9236, {{9236, 512}}, false},
        {"9236 2048, 144000 x 100 above 9534", &CheckSection9236, {{9236, 2048}, {9238, 144000}, {9534, 14399999}},
         true},
        {"9236 2048, 144000 x 100 = 9534", &CheckSection9236, {{9236, 2048}, {9238, 144000}, {9534, 14400000}}, false},
        {"9236 2048, x 100 past 32 bits", &CheckSection9236, {{9236, 2048}, {9238, 42949673}, {9534, 3}}, false},
        {"9236 32768, 5, 12", &CheckSection9236, {{9236, 32768}, {9238, 5}, {9534, 12}}, true},
        {"9236 32768, kind 128 byte 13", &CheckSection9236,
         {{9236, 32768}, {9238, 5}, {9534, 12}, {9406, 1}, {9322, 1}, {9286, 128}, {9290, 13}}, false},
        {"9236 32768, kind 0x20000 in list B", &CheckSection9236,
         {{9236, 32768}, {9238, 5}, {9534, 12}, {9528, 1}, {9444, 1}, {9408, 0x20000}, {9412, 1}}, false},
        {"9236 32768, list A count 4", &CheckSection9236, {{9236, 32768}, {9238, 5}, {9534, 12}, {9406, 4}}, false},
        {"9236 32768, byte 9543 = 3", &CheckSection9236, {{9236, 32768}, {9238, 5}, {9534, 12}, {9543, 3}}, false},
        {"9880 sound", &CheckSection9880, {{10664, 8192}}, true},
        {"9880 segments 8193", &CheckSection9880, {{10664, 8192}, {10668, 1}}, false},
        {"block 19928 length 451", &CheckBlock19928, {{20379, 451}}, true},
        {"block 19928 length 452", &CheckBlock19928, {{20379, 452}}, false},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> block = SoundBlock();
        for (const auto& [offset, value] : c.words) {
            StoreLe32(block.data() + offset, value);
        }
        EXPECT_EQ(c.check(block), c.pass) << c.name;
    }
    std::vector<uint8_t> unterminated = SoundBlock();
    std::fill_n(unterminated.begin() + 10140, 257, uint8_t{'a'});
    EXPECT_FALSE(CheckSection9880(unterminated));

    struct RecordCase {
        const char* name;
        std::vector<uint8_t> record;
        bool pass;
    };
    std::vector<uint8_t> secondBad = TwoPartRecord(2, 1000, 1000, 20, 20);
    secondBad[36 + 13] = 101;
    std::vector<uint8_t> byte4 = TwoPartRecord(1, 1000, 1000, 20, 20);
    byte4[4] = 1;
    const RecordCase kRecords[] = {
        {"selector 1, 1000/1000/20/20", TwoPartRecord(1, 1000, 1000, 20, 20), true},
        {"a = b = 2020", TwoPartRecord(1, 2020, 2020, 20, 20), false},
        {"1000 + 1020", TwoPartRecord(1, 1000, 1020, 20, 20), false},
        {"a + b past 32 bits", TwoPartRecord(1, 0xFFFFFFF0, 60, 20, 20), false},
        {"a below 40", TwoPartRecord(1, 20, 40, 20, 20), false},
        {"c not a multiple of 20", TwoPartRecord(1, 1000, 1000, 30, 20), false},
        {"byte +4 set", byte4, false},
        {"selector 0", TwoPartRecord(0, 1, 1, 1, 1), true},
        {"selector 2, second part bad", secondBad, false},
        {"selector 3", TwoPartRecord(3, 1000, 1000, 20, 20), false},
        {"76 bytes", std::vector<uint8_t>(76, 0), false},
    };
    for (const RecordCase& c : kRecords) {
        EXPECT_EQ(CheckTwoPartRecord(c.record), c.pass) << c.name;
    }

    std::array<uint8_t, 4> four{9, 9, 9, 9};
    const std::array<uint8_t, 6> source{1, 2, 3, 4, 5, 6};
    CopyUpToFour(four, source, 2);
    EXPECT_EQ(four, (std::array<uint8_t, 4>{1, 2, 9, 9}));
    CopyUpToFour(four, source, 9);
    EXPECT_EQ(four, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

// ---- corrupt data and truncated blocks ---------------------------------------------

// Every operation whose reach depends on stored data, and the gate-less ones.
std::vector<std::pair<const char*, std::function<PIBStatus(Ettrin&)>>> ReachingOperations()
{
    static std::array<uint8_t, 100> buf{};
    static std::vector<int32_t> table(1345);
    static std::array<uint8_t, 16> r16{};
    static std::vector<uint8_t> data(64, 1);
    const auto inside = [](const Ettrin& a, std::span<const uint8_t> p) {
        // An address handed out lies inside the attached block.
        EXPECT_TRUE(p.empty() || (p.data() >= a.Block().data() &&
                                  p.data() + p.size() <= a.Block().data() + a.Block().size()));
    };
    return {
        {"GetClassifierRule 7", [](Ettrin& a) { return a.GetClassifierRule(7, std::span<uint8_t, 28>(buf.data(), 28)); }},
        {"RemoveClassifierRule 0", [](Ettrin& a) { return a.RemoveClassifierRule(0); }},
        {"RemoveAutoConnection 0", [](Ettrin& a) { return a.RemoveAutoConnection(0); }},
        {"AddRangeEntry", [](Ettrin& a) { return a.AddRangeEntry(test::RangeKey(1)); }},
        {"GetRangeEntry 15", [](Ettrin& a) { return a.GetRangeEntry(15, std::span<uint8_t, 24>(buf.data(), 24)); }},
        {"RemoveRangeEntry 0", [](Ettrin& a) { return a.RemoveRangeEntry(0); }},
        {"SelectRangeEntry", [](Ettrin& a) { return a.SelectRangeEntry(test::RangeKey(0)); }},
        {"SetSlotTable", [](Ettrin& a) { return a.SetSlotTable(table, 1); }},
        {"ResetSlots4440", [](Ettrin& a) { return a.ResetSlots4440(); }},
        {"FindEntry8600", [](Ettrin& a) {
             sGroupEntry8 e;
             return a.FindEntry8600(0, e);
         }},
        {"ApplyGroup9065", [](Ettrin& a) { return ApplyGroup9065(a, r16); }},
        {"AddToList9286", [](Ettrin& a) { return a.AddToList9286(std::span<const uint8_t, 40>(buf.data(), 40)); }},
        {"GetList9408Entry 2", [](Ettrin& a) { return a.GetList9408Entry(std::span<uint8_t, 40>(buf.data(), 40), 2); }},
        {"GetList9286EntryAddress 2", [inside](Ettrin& a) {
             std::span<uint8_t> p;
             const PIBStatus s = a.GetList9286EntryAddress(p, 2);
             inside(a, p);
             return s;
         }},
        {"GetText9881", [inside](Ettrin& a) {
             std::string_view t;
             const PIBStatus s = a.GetText9881(t);
             inside(a, Text(t));
             return s;
         }},
        {"GetText19654", [inside](Ettrin& a) {
             std::string_view t;
             const PIBStatus s = a.GetText19654(t);
             inside(a, Text(t));
             return s;
         }},
        {"SetSegment10670 1", [](Ettrin& a) { return a.SetSegment10670(1, 64, data); }},
        {"GetSegment10670 2", [inside](Ettrin& a) {
             uint32_t length = 0;
             std::span<uint8_t> p;
             const PIBStatus s = a.GetSegment10670(2, length, &p);
             inside(a, p);
             return s;
         }},
        {"GetAddress18971", [inside](Ettrin& a) {
             bool enable = false;
             bool isName = false;
             std::span<uint8_t> p;
             const PIBStatus s = a.GetAddress18971(enable, isName, &p);
             inside(a, p);
             return s;
         }},
        {"GetAddress19058 2", [](Ettrin& a) {
             bool enable = false;
             uint32_t value = 0;
             bool isName = false;
             return a.GetAddress19058(2, enable, value, isName);
         }},
        {"GetBlock19928", [inside](Ettrin& a) {
             uint32_t length = 0;
             std::span<uint8_t> p;
             const PIBStatus s = a.GetBlock19928(length, &p);
             inside(a, p);
             return s;
         }},
        {"SetText19654", [](Ettrin& a) { return a.SetText19654("name"); }},
    };
}

const std::array<bool (*)(std::span<const uint8_t>), 8> kChecks{
    &ettrin::CheckSection1792, &ettrin::CheckRangeSection, &ettrin::CheckSlots4440,  &ettrin::CheckSection7440,
    &ettrin::CheckSection7700, &ettrin::CheckSection9236,  &ettrin::CheckSection9880, &ettrin::CheckBlock19928,
};

TEST_F(EttrinBlock, CorruptDataStaysInsideTheBlock)
{
    StoreLe32(block.data() + 1888, 1000);
    StoreLe32(block.data() + 1892, 0xFFFFFFFF);
    block[3848] = 1;
    block[3857] = 255;
    block[7700] = 0xC0;
    block[7702] = 255;
    block[7703] = 255;
    StoreLe16(block.data() + 9236, 32768);
    StoreLe16(block.data() + 9406, 65535);
    StoreLe16(block.data() + 9528, 65535);
    for (const uint32_t offset : {10664u, 10666u, 10668u}) {
        StoreLe16(block.data() + offset, 0xFFFF);
    }
    std::fill(block.begin() + 9881, block.begin() + 10138, uint8_t{'t'}); // unterminated texts
    std::fill(block.begin() + 19654, block.begin() + 19719, uint8_t{'t'});
    block[18971] = 0x02;
    std::fill(block.begin() + 18972, block.begin() + 19037, uint8_t{'n'});
    StoreLe16(block.data() + 20379, 0xFFFF);
    const std::vector<uint8_t> corrupt(block.begin(), block.end());
    for (const auto& [name, op] : ReachingOperations()) {
        std::copy(corrupt.begin(), corrupt.end(), block.begin());
        SCOPED_TRACE(name);
        (void)op(acc); // a status; the sanitizers see any access outside
    }
    std::copy(corrupt.begin(), corrupt.end(), block.begin());
    for (const auto check : kChecks) {
        EXPECT_FALSE(check(block) && check != &ettrin::CheckSlots4440 && check != &ettrin::CheckSection7440);
    }
    std::string_view text;
    EXPECT_EQ(acc.GetText9881(text), PIBStatus::PIB_BAD_INDEX);
    std::array<uint8_t, 28> rule{};
    EXPECT_EQ(acc.GetClassifierRule(8, rule), PIBStatus::PIB_BAD_INDEX);
    std::span<uint8_t> address;
    EXPECT_EQ(acc.GetList9286EntryAddress(address, 3), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.GetList9286EntryAddress(address, 2), PIBStatus::PIB_OK);
    EXPECT_EQ(address.data(), block.data() + 9366);
    EXPECT_EQ(acc.AddToList9408(std::array<uint8_t, 40>{}), PIBStatus::PIB_OUT_OF_RANGE);
    // A remove shifts inside its table and leaves a count it holds.
    ASSERT_EQ(acc.RemoveRangeEntry(0), PIBStatus::PIB_OK);
    EXPECT_EQ(block[3857], 15);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4242, block.end()),
              std::vector<uint8_t>(corrupt.begin() + 4242, corrupt.end()));
}

// Runs `body` on buffers that end where their allocation ends, so that a
// read past them is seen by the address sanitizer: each holds the first
// `length` bytes of `full`.
void ForEveryPrefix(std::span<const uint8_t> full, const std::function<void(std::span<uint8_t>)>& body)
{
    std::vector<uint8_t> buffer(full.size());
    for (size_t length = 0; length <= full.size(); ++length) {
        const std::span<uint8_t> prefix = std::span(buffer).last(length);
        std::copy_n(full.begin(), length, prefix.begin());
        body(prefix);
    }
}

TEST(EttrinTruncated, EveryPrefixGivesAStatus)
{
    const std::vector<uint8_t> full = test::MakeNvmImage(test::kEttrinPibLength);
    const auto ops = ReachingOperations();
    ForEveryPrefix(full, [&](std::span<uint8_t> image) {
        Ettrin a;
        const PIBStatus loaded = a.LoadFromNvm(image, false);
        if (image.size() < full.size()) {
            ASSERT_NE(loaded, PIBStatus::PIB_OK) << image.size();
        }
        for (const auto& op : ops) {
            (void)op.second(a);
        }
    });
    std::vector<uint8_t> image = full;
    Ettrin loaded;
    ASSERT_EQ(loaded.LoadFromNvm(image, true), PIBStatus::PIB_OK);
    const std::vector<uint8_t> pib(loaded.Block().begin(), loaded.Block().end());
    ForEveryPrefix(pib, [&](std::span<uint8_t> bare) {
        Ettrin a;
        ASSERT_EQ(a.LoadFromNvm(image, true), PIBStatus::PIB_OK);
        const PIBStatus attached = a.Attach(bare);
        if (bare.size() < pib.size()) {
            // 7 for a short block (an empty one too); plain calls give the same.
            ASSERT_EQ(attached, PIBStatus::PIB_WRONG_LENGTH) << bare.size();
        }
        for (const auto& op : ops) {
            (void)op.second(a);
        }
        for (const auto check : kChecks) {
            (void)check(bare);
        }
    });
}

} // namespace
} // namespace halvex
