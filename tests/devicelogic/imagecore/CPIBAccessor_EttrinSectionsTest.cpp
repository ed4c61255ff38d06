#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "fixtures/images/NvmFamilyBlock.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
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

#define ETTRIN_WALK_9880(Name, row, Form) HALVEX_TEST_MEMBER_WALK(Ettrin, Name, HALVEX_ETTRIN_ROW_9880(Name), Form),

const std::vector<test::MemberWalkRow<Ettrin>> kWalkRows{HALVEX_ETTRIN_FIELDS_9880(ETTRIN_WALK_9880)};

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

} // namespace
} // namespace halvex
