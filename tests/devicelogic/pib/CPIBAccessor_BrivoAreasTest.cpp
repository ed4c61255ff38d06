// The Brivo block's operations from 268 on: the list files walked through the
// named members, the hand-written setters' bytes, every getter against the
// default block, the gates, the edge cases of each area, and corrupt or
// truncated blocks.
#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"
#include "BuiltBlocks.h"
#include "PlainHarness.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;
using Brivo = CPIBAccessor_Brivo;

constexpr PIBStatus kOk = PIBStatus::PIB_OK;
constexpr PIBStatus kAbsent = PIBStatus::PIB_FIELD_ABSENT;
constexpr PIBStatus kRange = PIBStatus::PIB_OUT_OF_RANGE;
constexpr PIBStatus kFull = PIBStatus::PIB_TABLE_FULL;
constexpr PIBStatus kOff = PIBStatus::PIB_FEATURE_OFF;
constexpr PIBStatus kIndex = PIBStatus::PIB_BAD_INDEX;
constexpr PIBStatus kBad = PIBStatus::PIB_IMAGE_INVALID;

// The header and the constants the gate reads keep their values; the
// marker covers 268..16439.
const ByteRange kKeep[] = {{0, 268}};

using test::plain::B;
using test::plain::Call;
using test::plain::Cat;
using test::plain::H;
using test::plain::Mark;
using test::plain::NoPlace;
using test::plain::Out;
using test::plain::Place;
using test::plain::Rec;
using test::plain::Rep;
using test::plain::Str;
using test::plain::U16;
using test::plain::U32;
using test::plain::U8;
using GetterCase = test::plain::GetterCase<Brivo>;

// A validated default block; tests then change its bytes under the
// accessor, which the gate does not see.
class BrivoBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), kOk); }

    std::vector<uint8_t> pib = test::BuiltBrivoPib();
    Brivo acc;
};

// ---- hand-written setters: only their bytes and declared extras ---------------------

std::array<uint8_t, 28> ClassifierRule(uint8_t mark)
{
    std::array<uint8_t, 28> r{};
    StoreLe32(r.data() + 4, 12);
    r[20] = mark;
    return r;
}

std::array<uint8_t, 100> AutoConnection(uint8_t mark)
{
    std::array<uint8_t, 100> r{};
    r[0] = 6;
    StoreLe16(r.data() + 2, 1);
    StoreLe32(r.data() + 4, 12);
    r[90] = mark;
    return r;
}

std::array<uint8_t, 24> RangeEntry(uint8_t key)
{
    std::array<uint8_t, 24> e{};
    e[0] = key;
    e[7] = 0x70;
    return e;
}

using HandCase = test::plain::SetterCase<Brivo>;
using test::plain::Byte;

void ExpectHandCase(Brivo& acc, std::vector<uint8_t>& pib, const HandCase& c)
{
    test::plain::ExpectSetterCase(acc, pib, kKeep, c);
}

auto Word(uint32_t at, uint16_t v)
{
    return [at, v](std::vector<uint8_t>& b) { StoreLe16(b.data() + at, v); };
}

auto Value(uint32_t at, uint32_t v)
{
    return [at, v](std::vector<uint8_t>& b) { StoreLe32(b.data() + at, v); };
}

auto GroupOn(uint8_t count)
{
    return [count](std::vector<uint8_t>& b) {
        b[268] = 1;
        b[277] = count;
    };
}

// The range list on with `n` entries keyed 9, 10, ...
auto RangeOf(uint8_t n)
{
    return [n](std::vector<uint8_t>& b) {
        b[10426] = 1;
        b[10435] = n;
        for (uint8_t i = 0; i < n; ++i) {
            const auto e = RangeEntry(static_cast<uint8_t>(9 + i));
            std::copy(e.begin(), e.end(), b.begin() + 10436 + 24 * i);
        }
    };
}

std::vector<HandCase> HandSetterCases()
{
    static const std::array<uint8_t, 6> mac{0x02, 1, 2, 3, 4, 5};
    static const std::array<uint8_t, 7> entry7{7, 0x02, 1, 2, 3, 4, 5};
    static const std::array<uint8_t, 192> block192{};
    static const std::array<uint8_t, 16> key{1, 2, 3};
    static const std::array<uint8_t, 24> window{1, 0, 0, 0, 5, 0, 0, 0, 9};
    static const std::array<uint8_t, 20> record8026{};
    static const std::array<uint8_t, 30> record8206{39, 0, 0, 0, 1, 2};
    static const std::array<uint8_t, 5> record9981{1, 2, 3, 4, 5};
    static const std::array<uint8_t, 68> item{};
    static const std::array<uint8_t, 4> counts{1, 2, 3, 4};
    static const std::array<uint8_t, 200> list200{};
    static const std::array<uint8_t, 440> list440{};
    static const std::array<uint8_t, 65> text65{'a'};
    static const std::vector<uint32_t> packed(2880, 7);
    static const std::vector<uint16_t> words(40, 0xBEEF);
    static const std::vector<uint8_t> bytes(40, 0x5A);
    static const sFiveByteEntry fives[2] = {{1, 2, 3, 1}, {4, 5, 6, 0}};
    static const uint8_t address[4] = {10, 0, 0, 1};
    static const std::vector<uint8_t> text10(10, 't');
    static const std::array<uint8_t, 100> record11464 = [] {
        std::array<uint8_t, 100> r{};
        r[0] = 1;
        r[1] = 2;
        r[2] = 3;
        for (const auto& [at, v] : {std::pair{16u, 5u}, {20u, 1u}, {32u, 100u}, {40u, 100u}, {48u, 1u}, {56u, 100u},
                                    {64u, 1u}, {68u, 10u}}) {
            StoreLe32(r.data() + at, v);
        }
        return r;
    }();
    return {
        {"EnableGroup268", nullptr, [](Brivo& a) { return a.EnableGroup268(); }, kOk, {{268, 128}}},
        {"DisableGroup268", nullptr, [](Brivo& a) { return a.DisableGroup268(); }, kOk, {{268, 128}}},
        {"SetByte269", GroupOn(0), [](Brivo& a) { return a.SetByte269(254); }, kOk, {{269, 1}}},
        {"SetMac270", GroupOn(0), [](Brivo& a) { return a.SetMac270(mac); }, kOk, {{270, 6}}},
        {"SetByte276", GroupOn(0), [](Brivo& a) { return a.SetByte276(0x1F); }, kOk, {{276, 1}}},
        {"AddEntry278", GroupOn(7), [](Brivo& a) { return a.AddEntry278(entry7); }, kOk, {{277, 1}, {278 + 49, 7}}},
        {"AddMacEntry278", GroupOn(0), [](Brivo& a) { return a.AddMacEntry278(1, mac); }, kOk, {{277, 1}, {278, 7}}},
        {"ClearEntries278", GroupOn(5), [](Brivo& a) { return a.ClearEntries278(); }, kOk, {{277, 1}}},
        {"SetBytes409", nullptr, [](Brivo& a) { return a.SetBytes409(1, 31); }, kOk, {{409, 2}}},
        {"SetValue528", nullptr, [](Brivo& a) { return a.SetValue528(0x102, 65000000); }, kOk, {{536, 4}}},
        {"SetPairHigh548", nullptr, [](Brivo& a) { return a.SetPairHigh548(3, 2); }, kOk, {{550, 1}}},
        {"SetPairLow548", nullptr, [](Brivo& a) { return a.SetPairLow548(7, 3); }, kOk, {{549, 1}}},
        {"AddEntry560", Value(552, 7), [](Brivo& a) { return a.AddEntry560(ClassifierRule(1)); }, kOk, {{552, 4}, {756, 28}}},
        {"SetEntry560", Value(552, 2), [](Brivo& a) { return a.SetEntry560(1, ClassifierRule(1)); }, kOk, {{588, 28}}},
        {"RemoveEntry560", Value(552, 3), [](Brivo& a) { return a.RemoveEntry560(0); }, kOk, {{552, 4}, {560, 84}}},
        {"ClearEntries560", nullptr, [](Brivo& a) { return a.ClearEntries560(); }, kOk, {{552, 4}, {560, 224}}},
        {"AddEntry784", Value(556, 15), [](Brivo& a) { return a.AddEntry784(AutoConnection(1)); }, kOk, {{556, 4}, {2284, 100}}},
        {"RemoveEntry784", Value(556, 1), [](Brivo& a) { return a.RemoveEntry784(0); }, kOk, {{556, 4}, {784, 100}}},
        {"ClearEntries784", nullptr, [](Brivo& a) { return a.ClearEntries784(); }, kOk, {{556, 4}, {784, 1600}}},
        {"AddEntry2385", Byte(2384, 7), [](Brivo& a) { return a.AddEntry2385(0xBEEF); }, kOk, {{2384, 1}, {2399, 2}}},
        {"ClearEntries2385", Byte(2384, 7), [](Brivo& a) { return a.ClearEntries2385(); }, kOk, {{2384, 1}}},
        {"SetBlock2576", nullptr, [](Brivo& a) { return a.SetBlock2576(window); }, kOk, {{2576, 24}}},
        {"SetPackedValues2608", nullptr, [](Brivo& a) { return a.SetPackedValues2608(packed); }, kOk, {{2608, 3600}}},
        {"ResetPackedValues2608", nullptr, [](Brivo& a) { return a.ResetPackedValues2608(); }, kOk, {{2608, 3600}}},
        {"SetArea7499Block", nullptr, [](Brivo& a) { return a.SetArea7499Block(block192); }, kOk, {{7500, 192}}},
        {"SetWords7556 of 40", nullptr, [](Brivo& a) { return a.SetWords7556(40, words); }, kOk, {{7552, 68}}},
        {"SetWords7556 of 3", nullptr, [](Brivo& a) { return a.SetWords7556(3, words); }, kOk, {{7552, 10}}},
        {"SetBytes7624", nullptr, [](Brivo& a) { return a.SetBytes7624(5, bytes); }, kOk, {{7620, 9}}},
        {"SetKey7700", nullptr, [](Brivo& a) { return a.SetKey7700(key); }, kOk, {{7696, 20}}},
        {"ClearKey7700", nullptr, [](Brivo& a) { return a.ClearKey7700(); }, kOk, {{7696, 4}}},
        {"SetValue7720 on", nullptr, [](Brivo& a) { return a.SetValue7720(true, 2); }, kOk, {{7716, 8}}},
        {"SetValue7720 off", nullptr, [](Brivo& a) { return a.SetValue7720(false, 5); }, kOk, {{7716, 8}}},
        {"SetPair7865", nullptr, [](Brivo& a) { return a.SetPair7865(255, 3); }, kOk, {{7928, 1}}},
        {"SetValue7974", nullptr, [](Brivo& a) { return a.SetValue7974(1000); }, kOk, {{7970, 8}}},
        {"SetMode8012 1", nullptr, [](Brivo& a) { return a.SetMode8012(1, 20000); }, kOk, {{8012, 5}}},
        {"SetMode8012 2", nullptr, [](Brivo& a) { return a.SetMode8012(2, 20000); }, kOk, {{8012, 1}}},
        {"SetByte8022", nullptr, [](Brivo& a) { return a.SetByte8022(3, 100); }, kOk, {{8025, 1}}},
        {"SetRecord8026", nullptr, [](Brivo& a) { return a.SetRecord8026(record8026); }, kOk, {{8026, 20}}},
        {"SetValue8060Or8064 first", nullptr, [](Brivo& a) { return a.SetValue8060Or8064(true, 9); }, kOk, {{8060, 4}}},
        {"SetValue8060Or8064 second", nullptr, [](Brivo& a) { return a.SetValue8060Or8064(false, 9); }, kOk, {{8064, 4}}},
        {"SetOption8084Bit3", nullptr, [](Brivo& a) { return a.SetOption8084Bit3(true, 1, 2); }, kOk, {{8084, 10}}},
        {"SetOption8084Bit4 off", nullptr, [](Brivo& a) { return a.SetOption8084Bit4(false, 0); }, kOk, {{8084, 2}, {8094, 4}}},
        {"SetOption8084Bit5", nullptr, [](Brivo& a) { return a.SetOption8084Bit5(true, 1, 2); }, kOk, {{8084, 2}, {8098, 8}}},
        {"SetMask8106", nullptr, [](Brivo& a) { return a.SetMask8106(3, 3, 63); }, kOk, {{8112, 2}}},
        {"SetByte8114", nullptr, [](Brivo& a) { return a.SetByte8114(2, 9); }, kOk, {{8116, 1}}},
        {"SetTriple8118", nullptr, [](Brivo& a) { return a.SetTriple8118(1, 2, 3); }, kOk, {{8118, 3}}},
        {"SetPercentages8123", nullptr, [](Brivo& a) { return a.SetPercentages8123(60, 40); }, kOk, {{8123, 2}}},
        {"SetOptionalPair8159 on", nullptr, [](Brivo& a) { return a.SetOptionalPair8159(true, 4, 1440); }, kOk, {{8158, 5}}},
        {"SetOptionalPair8159 off", nullptr, [](Brivo& a) { return a.SetOptionalPair8159(false, 0, 0); }, kOk, {{8158, 1}}},
        {"SetBits8201", nullptr, [](Brivo& a) { return a.SetBits8201(true, false, true, 0x3F); }, kOk, {{8201, 1}}},
        {"SetEntry8206", nullptr, [](Brivo& a) { return a.SetEntry8206(record8206); }, kOk, {{8206 + 30 * 39, 26}}},
        {"SetEntry9407", nullptr, [](Brivo& a) { return a.SetEntry9407(49, 2, 3); }, kOk, {{9407 + 11 * 49, 8}}},
        {"SetRecord9981", nullptr, [](Brivo& a) { return a.SetRecord9981(record9981); }, kOk, {{9981, 2}, {9985, 1}}},
        {"SetScaled9981", nullptr, [](Brivo& a) { return a.SetScaled9981(400, 7); }, kOk, {{9981, 2}}},
        {"SetScaled9985", nullptr, [](Brivo& a) { return a.SetScaled9985(400); }, kOk, {{9985, 1}}},
        {"SetGroup9987", nullptr, [](Brivo& a) { return a.SetGroup9987(1, 2, 3, true); }, kOk, {{9987, 4}}},
        {"SetPair9992", nullptr, [](Brivo& a) { return a.SetPair9992(1, 2); }, kOk, {{9992, 8}}},
        {"SetGroup10023", nullptr, [](Brivo& a) { return a.SetGroup10023(1, 2, 3, 4, 5, 6, 7, 8, 9); }, kOk,
         {{10023, 6}, {10031, 12}, {10043, 1}, {10047, 4}}},
        {"SetPair10051", nullptr, [](Brivo& a) { return a.SetPair10051(1, 2); }, kOk, {{10051, 4}}},
        {"SetGroup10073", nullptr, [](Brivo& a) { return a.SetGroup10073(1, 2, 3); }, kOk, {{10073, 4}, {10079, 2}}},
        {"SetPair10095", nullptr, [](Brivo& a) { return a.SetPair10095(1, 2); }, kOk, {{10095, 4}}},
        {"SetPair10124", nullptr, [](Brivo& a) { return a.SetPair10124(1, 2); }, kOk, {{10124, 4}}},
        {"SetGroup10153", nullptr, [](Brivo& a) { return a.SetGroup10153(1, 2, 3, 4); }, kOk, {{10153, 8}}},
        {"ResetArea8200", nullptr, [](Brivo& a) { return a.ResetArea8200(); }, kOk,
         {{8200, 2}, {8205, 1}, {8206, 14 * 30}, {9406, 1}, {9407, 25 * 11}, {9957, 10}, {9981, 19}, {10023, 28},
          {10051, 6}, {10073, 8}, {10095, 13}, {10124, 15}, {10153, 9}}},
        {"SetEntries10249", nullptr, [](Brivo& a) { return a.SetEntries10249(2, fives); }, kOk, {{10248, 11}}},
        {"SetEntry10249", nullptr, [](Brivo& a) { return a.SetEntry10249(32, 1, 2, 32, 1); }, kOk, {{10404, 5}}},
        {"SetKeyMode10409 3", nullptr, [](Brivo& a) { return a.SetKeyMode10409(3, key); }, kOk, {{10409, 17}}},
        {"SetKeyMode10409 0", nullptr, [](Brivo& a) { return a.SetKeyMode10409(0, key); }, kOk, {{10409, 17}, {10820, 1}}},
        {"SetFlag10820", Byte(10409, 1), [](Brivo& a) { return a.SetFlag10820(true); }, kOk, {{10820, 1}}},
        {"AddEntry10436", Byte(10435, 15), [](Brivo& a) { return a.AddEntry10436(RangeEntry(9), true); }, kOk,
         {{10426, 1}, {10435, 1}, {10436 + 24 * 15, 24}}},
        {"AddPairEntry10436", Byte(10435, 0), [](Brivo& a) { return a.AddPairEntry10436(9, 0x70000000); }, kOk,
         {{10426, 1}, {10435, 1}, {10436, 24}}},
        {"SetPairEntry10436", Byte(10435, 2), [](Brivo& a) { return a.SetPairEntry10436(1, 9, 0x70000000); }, kOk,
         {{10460, 24}}},
        {"RemoveEntry10436", RangeOf(1), [](Brivo& a) { return a.RemoveEntry10436(0); }, kOk,
         {{10426, 1}, {10435, 1}, {10436, 24}}},
        {"ClearEntries10436", nullptr, [](Brivo& a) { return a.ClearEntries10436(); }, kOk, {{10426, 394}}},
        {"SetPair10427", RangeOf(2), [](Brivo& a) { return a.SetPair10427(10, 0x70000000); }, kOk, {{10427, 8}}},
        {"SetWord10888", nullptr, [](Brivo& a) { return a.SetWord10888(2048); }, kOk, {{10888, 2}, {11364, 1}}},
        {"SetBits11364Bit0", nullptr, [](Brivo& a) { return a.SetBits11364Bit0(); }, kOk, {{10888, 2}, {11364, 1}}},
        {"AddEntry10938", Word(11142, 2), [](Brivo& a) { return a.AddEntry10938(item); }, kOk, {{11074, 68}, {11142, 2}}},
        {"ClearEntries10938", nullptr, [](Brivo& a) { return a.ClearEntries10938(); }, kOk, {{11142, 2}}},
        {"AddEntry11144", Word(11348, 0), [](Brivo& a) { return a.AddEntry11144(item); }, kOk, {{11144, 68}, {11348, 2}}},
        {"ClearEntries11144", nullptr, [](Brivo& a) { return a.ClearEntries11144(); }, kOk, {{11348, 2}}},
        {"SetValue11354Alt", nullptr, [](Brivo& a) { return a.SetValue11354Alt(7); }, kOk, {{11354, 4}}},
        {"SetMac11402", nullptr, [](Brivo& a) { return a.SetMac11402(mac); }, kOk, {{11402, 6}}},
        {"SetPair11412", nullptr, [](Brivo& a) { return a.SetPair11412(1, 2, 1); }, kOk, {{11412, 4}}},
        {"SetSerial11432", nullptr, [](Brivo& a) { return a.SetSerial11432(300, 7, 2, 2, 1); }, kOk, {{11432, 8}}},
        {"SetRecord11464", nullptr, [](Brivo& a) { return a.SetRecord11464(record11464); }, kOk,
         {{11464, 3}, {11468, 4}, {11480, 8}, {11496, 4}, {11504, 4}, {11512, 4}, {11520, 4}, {11528, 8}}},
        {"SetText11565", nullptr, [](Brivo& a) { return a.SetText11565("abc"); }, kOk, {{11565, 4}}},
        {"SetBlock12354", nullptr, [](Brivo& a) {
             StoreLe16(a.Block().data() + 12348, 0);
             StoreLe16(a.Block().data() + 12350, 0);
             StoreLe16(a.Block().data() + 12352, 0);
             return a.SetBlock12354(1, 10, text10);
         }, kOk, {{12348, 6}, {12354, 10}}},
        {"SetTextMode15192", nullptr, [](Brivo& a) { return a.SetTextMode15192(true, 0, address); }, kOk, {{15192, 5}}},
        {"SetEntry15263", nullptr, [](Brivo& a) { return a.SetEntry15263(2, true, address); }, kOk, {{15273, 5}}},
        {"SetEntry15279", nullptr, [](Brivo& a) { return a.SetEntry15279(2, true, 3, 0, address); }, kOk, {{15411, 5}}},
        {"SetList15682", nullptr, [](Brivo& a) { return a.SetList15682(counts, list200); }, kOk, {{15682, 204}}},
        {"SetList15886", nullptr, [](Brivo& a) { return a.SetList15886(counts, list440); }, kOk, {{15886, 444}}},
        {"SetText15573Compat", nullptr, [](Brivo& a) { return a.SetText15573Compat(text65); }, kOk, {{15573, 65}}},
        {"SetKeyMode10409Compat", nullptr, [](Brivo& a) { return a.SetKeyMode10409Compat(2, key); }, kOk, {{10409, 17}}},
        {"SetFlag10820Compat", Byte(10409, 2), [](Brivo& a) { return a.SetFlag10820Compat(true); }, kOk, {{10820, 1}}},
        {"SetNibble433_12", nullptr, [](Brivo& a) { return a.SetNibble433_12(0x1F); }, kOk, {{434, 1}}},
        {"SetByte435", nullptr, [](Brivo& a) { return a.SetByte435(0x1FF); }, kOk, {{435, 1}}},
    };
}

TEST_F(BrivoBlock, HandWrittenSettersTouchOnlyTheirBytes)
{
    for (const HandCase& c : HandSetterCases()) {
        ExpectHandCase(acc, pib, c);
    }
}

std::vector<HandCase> RefusalCases()
{
    static const std::array<uint8_t, 6> multicast{0x01, 0, 0x5E, 0, 0, 1};
    static const std::array<uint8_t, 6> zero{};
    static const std::array<uint8_t, 6> reserved2{0x00, 0xB0, 0x52, 0x00, 0x00, 0x02};
    static const std::array<uint8_t, 7> entry255{255, 0x02, 1, 2, 3, 4, 5};
    static const std::array<uint8_t, 16> key{};
    static const std::array<uint8_t, 24> window{1, 0, 0, 0, 100, 0, 0, 0, 100};
    static const std::array<uint8_t, 20> record8026{1};
    static const std::array<uint8_t, 30> record8206{40};
    static const std::array<uint8_t, 68> item{};
    static const std::vector<uint32_t> packed2879(2879, 1);
    static const std::vector<uint16_t> words(3, 1);
    static const sFiveByteEntry fives[2] = {{1, 2, 3, 1}, {4, 5, 33, 0}};
    static const std::array<uint8_t, 100> record11464{};
    static const uint8_t address[4] = {10, 0, 0, 1};
    static const std::string name65(65, 'n');
    static const std::vector<uint8_t> big(2561, 'z');
    auto rule999 = [] {
        auto r = ClassifierRule(1);
        StoreLe32(r.data() + 4, 999);
        return r;
    };
    auto badRange = [] {
        auto e = RangeEntry(9);
        StoreLe16(e.data() + 8, 1); // neither 0 nor 2453..10027
        return e;
    };
    auto both = [](auto first, auto second) {
        return [first, second](std::vector<uint8_t>& b) {
            first(b);
            second(b);
        };
    };
    return {
        {"SetByte269 with the group off", Byte(268, 0), [](Brivo& a) { return a.SetByte269(0); }, kOff, {}},
        {"SetByte269(0)", GroupOn(0), [](Brivo& a) { return a.SetByte269(0); }, kRange, {}},
        {"SetByte269(255)", GroupOn(0), [](Brivo& a) { return a.SetByte269(255); }, kRange, {}},
        {"SetMac270 multicast", GroupOn(0), [](Brivo& a) { return a.SetMac270(multicast); }, kRange, {}},
        {"SetByte276 with the group at 2", Byte(268, 2), [](Brivo& a) { return a.SetByte276(1); }, kOff, {}},
        {"AddEntry278 a ninth, invalid", GroupOn(8), [](Brivo& a) { return a.AddEntry278(entry255); }, kFull, {}},
        {"AddEntry278 byte 0 of 255", GroupOn(2), [](Brivo& a) { return a.AddEntry278(entry255); }, kRange, {}},
        {"AddMacEntry278 multicast", GroupOn(2), [](Brivo& a) { return a.AddMacEntry278(1, multicast); }, kRange, {}},
        {"ClearEntries278 with the group off", Byte(268, 0), [](Brivo& a) { return a.ClearEntries278(); }, kOff, {}},
        {"SetBytes409(1, 32)", nullptr, [](Brivo& a) { return a.SetBytes409(1, 32); }, kRange, {}},
        {"SetBytes409(2, 0)", nullptr, [](Brivo& a) { return a.SetBytes409(2, 0); }, kRange, {}},
        {"SetValue528 index 4", nullptr, [](Brivo& a) { return a.SetValue528(4, 10000); }, kRange, {}},
        {"SetValue528 9999", nullptr, [](Brivo& a) { return a.SetValue528(0, 9999); }, kRange, {}},
        {"SetValue528 65000001", nullptr, [](Brivo& a) { return a.SetValue528(0, 65000001); }, kRange, {}},
        {"SetPairLow548 index 8", nullptr, [](Brivo& a) { return a.SetPairLow548(8, 0); }, kRange, {}},
        {"SetPairHigh548 priority 4", nullptr, [](Brivo& a) { return a.SetPairHigh548(0, 4); }, kRange, {}},
        {"AddEntry560 a ninth, invalid", Value(552, 8), [rule999](Brivo& a) { return a.AddEntry560(rule999()); }, kFull, {}},
        {"AddEntry560 invalid", Value(552, 1), [rule999](Brivo& a) { return a.AddEntry560(rule999()); }, kRange, {}},
        {"SetEntry560 index 2 of 2", Value(552, 2), [](Brivo& a) { return a.SetEntry560(2, ClassifierRule(1)); }, kIndex, {}},
        {"RemoveEntry560 8 of count 0x80000000", Value(552, 0x80000000), [](Brivo& a) { return a.RemoveEntry560(8); }, kIndex, {}},
        {"AddEntry784 a seventeenth", Value(556, 16), [](Brivo& a) { return a.AddEntry784(AutoConnection(1)); }, kFull, {}},
        {"AddEntry2385 a ninth", Byte(2384, 8), [](Brivo& a) { return a.AddEntry2385(1); }, kFull, {}},
        {"AddEntry2385 at count 255", Byte(2384, 255), [](Brivo& a) { return a.AddEntry2385(1); }, kFull, {}},
        {"SetBlock2576 start not below end", nullptr, [](Brivo& a) { return a.SetBlock2576(window); }, kRange, {}},
        {"SetPackedValues2608 of 2879", nullptr, [](Brivo& a) { return a.SetPackedValues2608(packed2879); }, kRange, {}},
        {"SetPackedValues2608 of none", nullptr, [](Brivo& a) { return a.SetPackedValues2608({}); }, kRange, {}},
        {"SetWords7556 with fewer values than n", nullptr, [](Brivo& a) { return a.SetWords7556(5, words); }, kRange, {}},
        {"SetValue7720 on at 1", nullptr, [](Brivo& a) { return a.SetValue7720(true, 1); }, kRange, {}},
        {"SetValue7720 on at 1441", nullptr, [](Brivo& a) { return a.SetValue7720(true, 1441); }, kRange, {}},
        {"SetPair7865 value 4", nullptr, [](Brivo& a) { return a.SetPair7865(0, 4); }, kRange, {}},
        {"SetValue7974(99)", nullptr, [](Brivo& a) { return a.SetValue7974(99); }, kRange, {}},
        {"SetValue7974(1001)", nullptr, [](Brivo& a) { return a.SetValue7974(1001); }, kRange, {}},
        {"SetValue7824", nullptr, [](Brivo&) { return Brivo::SetValue7824(100); }, kRange, {}},
        {"SetPair7829", nullptr, [](Brivo&) { return Brivo::SetPair7829(true, 1, 2); }, kRange, {}},
        {"SetEntry7844", nullptr, [](Brivo&) { return Brivo::SetEntry7844(0, 1); }, kRange, {}},
        {"SetByte7929", nullptr, [](Brivo&) { return Brivo::SetByte7929(1); }, kRange, {}},
        {"SetEntryPair7930", nullptr, [](Brivo&) { return Brivo::SetEntryPair7930(0, 1, 2); }, kRange, {}},
        {"SetEntry7930", nullptr, [](Brivo&) { return Brivo::SetEntry7930(0, 1); }, kRange, {}},
        {"SetRange7930", nullptr, [](Brivo&) { return Brivo::SetRange7930(0, 1); }, kRange, {}},
        {"SetOption8084Bit9", nullptr, [](Brivo&) { return Brivo::SetOption8084Bit9(true); }, kRange, {}},
        {"SetMode8012 mode 4", nullptr, [](Brivo& a) { return a.SetMode8012(4, 3000); }, kRange, {}},
        {"SetByte8022 index 4", nullptr, [](Brivo& a) { return a.SetByte8022(4, 0); }, kRange, {}},
        {"SetByte8022 value 101", nullptr, [](Brivo& a) { return a.SetByte8022(0, 101); }, kRange, {}},
        {"SetRecord8026 on, values 0", nullptr, [](Brivo& a) { return a.SetRecord8026(record8026); }, kRange, {}},
        {"SetOption8084Bit3(true, 5, 0)", nullptr, [](Brivo& a) { return a.SetOption8084Bit3(true, 5, 0); }, kRange, {}},
        {"SetOption8084Bit4(true, 0)", nullptr, [](Brivo& a) { return a.SetOption8084Bit4(true, 0); }, kRange, {}},
        {"SetMask8106 value 0", nullptr, [](Brivo& a) { return a.SetMask8106(0, 0, 0); }, kRange, {}},
        {"SetMask8106 value 2", nullptr, [](Brivo& a) { return a.SetMask8106(0, 0, 2); }, kRange, {}},
        {"SetMask8106 value 127", nullptr, [](Brivo& a) { return a.SetMask8106(0, 0, 127); }, kRange, {}},
        {"SetMask8106 field 4", nullptr, [](Brivo& a) { return a.SetMask8106(4, 0, 1); }, kRange, {}},
        {"SetMask8106 word 4", nullptr, [](Brivo& a) { return a.SetMask8106(0, 4, 1); }, kRange, {}},
        {"SetByte8114 index 4", nullptr, [](Brivo& a) { return a.SetByte8114(4, 0); }, kRange, {}},
        {"SetTriple8118 with a zero", nullptr, [](Brivo& a) { return a.SetTriple8118(1, 0, 1); }, kRange, {}},
        {"SetPercentages8123(60, 41)", nullptr, [](Brivo& a) { return a.SetPercentages8123(60, 41); }, kRange, {}},
        {"SetPercentages8123(0xFFFFFFFF, 1)", nullptr, [](Brivo& a) { return a.SetPercentages8123(0xFFFFFFFF, 1); }, kRange, {}},
        {"SetOptionalPair8159(true, 3, 100)", nullptr, [](Brivo& a) { return a.SetOptionalPair8159(true, 3, 100); }, kRange, {}},
        {"SetEntry8206 index 40", nullptr, [](Brivo& a) { return a.SetEntry8206(record8206); }, kFull, {}},
        {"SetEntry9407 index 50", nullptr, [](Brivo& a) { return a.SetEntry9407(50, 0, 0); }, kFull, {}},
        {"SetEntry9407 index 255", nullptr, [](Brivo& a) { return a.SetEntry9407(0xFF, 0, 0); }, kFull, {}},
        {"SetEntries10249 of 0", nullptr, [](Brivo& a) { return a.SetEntries10249(0, fives); }, kRange, {}},
        {"SetEntries10249 of 33", nullptr, [](Brivo& a) { return a.SetEntries10249(33, fives); }, kRange, {}},
        {"SetEntries10249 valid then invalid", nullptr, [](Brivo& a) { return a.SetEntries10249(2, fives); }, kRange, {}},
        {"SetEntries10249 fewer given than n", nullptr, [](Brivo& a) { return a.SetEntries10249(3, std::span(fives).first(1)); }, kRange, {}},
        {"SetEntry10249 number 0", nullptr, [](Brivo& a) { return a.SetEntry10249(0, 1, 2, 3, 1); }, kRange, {}},
        {"SetEntry10249 number 33", nullptr, [](Brivo& a) { return a.SetEntry10249(33, 1, 2, 3, 1); }, kRange, {}},
        {"SetEntry10249 byte 4 of 2", nullptr, [](Brivo& a) { return a.SetEntry10249(1, 1, 2, 3, 2); }, kRange, {}},
        {"SetKeyMode10409 mode 4", nullptr, [](Brivo& a) { return a.SetKeyMode10409(4, key); }, kRange, {}},
        {"SetFlag10820 with mode 0", Byte(10409, 0), [](Brivo& a) { return a.SetFlag10820(true); }, kRange, {}},
        {"AddEntry10436 a seventeenth", Byte(10435, 16), [badRange](Brivo& a) { return a.AddEntry10436(badRange(), true); }, kFull, {}},
        {"AddEntry10436 invalid", Byte(10435, 1), [badRange](Brivo& a) { return a.AddEntry10436(badRange(), true); }, kRange, {}},
        {"SetEntry10436 index 1 of 1", Byte(10435, 1), [](Brivo& a) { return a.SetEntry10436(1, RangeEntry(9)); }, kIndex, {}},
        {"RemoveEntry10436 16 of count 255", Byte(10435, 255), [](Brivo& a) { return a.RemoveEntry10436(16); }, kIndex, {}},
        {"SetPair10427 with the list off", both(RangeOf(2), Byte(10426, 0)), [](Brivo& a) { return a.SetPair10427(9, 0x70000000); }, kRange, {}},
        {"SetPair10427 of no entry", RangeOf(2), [](Brivo& a) { return a.SetPair10427(11, 0x70000000); }, kRange, {}},
        {"SetWord10888(0x8000)", nullptr, [](Brivo& a) { return a.SetWord10888(0x8000); }, kRange, {}},
        {"SetWord10888(0x10800)", nullptr, [](Brivo& a) { return a.SetWord10888(0x10800); }, kRange, {}},
        {"AddEntry10938 a fourth", Word(11142, 3), [](Brivo& a) { return a.AddEntry10938(item); }, kRange, {}},
        {"AddEntry11144 at count 0xFFFF", Word(11348, 0xFFFF), [](Brivo& a) { return a.AddEntry11144(item); }, kRange, {}},
        {"SetMac11402 multicast", nullptr, [](Brivo& a) { return a.SetMac11402(multicast); }, kRange, {}},
        {"SetMac11402 zero", nullptr, [](Brivo& a) { return a.SetMac11402(zero); }, kRange, {}},
        {"SetMac11402 reserved", nullptr, [](Brivo& a) { return a.SetMac11402(reserved2); }, kRange, {}},
        {"SetMac10102 zero", nullptr, [](Brivo& a) { return a.SetMac10102(zero); }, kRange, {}},
        {"SetMac10131 reserved", nullptr, [](Brivo& a) { return a.SetMac10131(reserved2); }, kRange, {}},
        {"SetPair11412 n 2", nullptr, [](Brivo& a) { return a.SetPair11412(1, 2, 2); }, kRange, {}},
        {"SetSerial11420 921601", nullptr, [](Brivo& a) { return a.SetSerial11420(921601, 8, 0, 1, 0); }, kRange, {}},
        {"SetSerial11420 299", nullptr, [](Brivo& a) { return a.SetSerial11420(299, 8, 0, 1, 0); }, kRange, {}},
        {"SetSerial11432 6 data bits", nullptr, [](Brivo& a) { return a.SetSerial11432(300, 6, 0, 1, 0); }, kRange, {}},
        {"SetSerial11444 parity 3", nullptr, [](Brivo& a) { return a.SetSerial11444(300, 7, 3, 1, 0); }, kRange, {}},
        {"SetSerial11444 stop bits 0", nullptr, [](Brivo& a) { return a.SetSerial11444(300, 7, 0, 0, 0); }, kRange, {}},
        {"SetSerial11444 flag 2", nullptr, [](Brivo& a) { return a.SetSerial11444(300, 7, 0, 1, 2); }, kRange, {}},
        {"SetRecord11464 all zero", nullptr, [](Brivo& a) { return a.SetRecord11464(record11464); }, kRange, {}},
        {"SetBlock12354 text 3", nullptr, [](Brivo& a) { return a.SetBlock12354(3, 1, big); }, kRange, {}},
        {"SetTextMode15192 kind 2", nullptr, [](Brivo& a) { return a.SetTextMode15192(true, 2, address); }, kRange, {}},
        {"SetEntry15279 name of 65", nullptr, [](Brivo& a) {
             return a.SetEntry15279(0, true, 2, 1, std::span(reinterpret_cast<const uint8_t*>(name65.c_str()), 66));
         }, kRange, {}},
        {"SetText15573 of 66", nullptr, [](Brivo& a) { return a.SetText15573(std::string(66, 'x').c_str()); }, kRange, {}},
        {"SetKeyMode10409Compat mode 4", nullptr, [](Brivo& a) { return a.SetKeyMode10409Compat(4, key); }, kRange, {}},
    };
}

TEST_F(BrivoBlock, RefusalsChangeNothing)
{
    for (const HandCase& c : RefusalCases()) {
        ExpectHandCase(acc, pib, c);
    }
}

// ---- every getter against the default block ------------------------------------

// The list rows' getters read back the defaults of the layout tables: the
// values below (0 when absent), the bytes below (zeros when absent).
const std::map<std::string, uint32_t> kDefaultValues{
    {"Byte524", 1},     {"Byte525", 1},    {"Byte526", 3},     {"Byte527", 2},      {"Flag544", 1},
    {"Flag7692", 1},    {"Value7720", 1440}, {"Value8080", 300000}, {"Byte8205", 14}, {"Count9406", 25},
    {"Byte9957", 12},   {"Word9961", 6},   {"Word9963", 4080}, {"Flag9986", 1},     {"Word10029", 2},
    {"Switch10055", 2}, {"Switch10077", 4}, {"Byte10130", 1},  {"Byte10138", 2},    {"Count10248", 1},
    {"Byte11401", 1},   {"Word11408", 1000}, {"Word11410", 500}, {"Value7992", 6},   {"Byte8046", 2},
    {"Flag8047", 1},    {"Byte10161", 12},
};
const std::map<std::string, Out> kDefaultBytes{
    {"Block9958", H("01 02 0C")},
    {"Mac10102", H("FF FF FF FF FF FF")},
    {"Mac10131", H("FF FF FF FF FF FF")},
    {"Record8026", H("10 01 00 00 E8 03 00 00 E8 03 00 00 88 13 00 00 00 00 00 00")},
};

#define GETTER_PLAIN(Name, row, S, G) HALVEX_TEST_GETTER_##G(Brivo, Name, HALVEX_PLAIN_ROW(Name))
#define GETTER_BRIVO(Name, row, S, G) HALVEX_TEST_GETTER_##G(Brivo, Name, HALVEX_BRIVO_ROW(Name))
#define GETTER_TAIL(nb, no, ob, oo, kind, arg) HALVEX_TEST_TAIL_GETTER_##kind(Brivo, nb, ob, arg)

using Cases = test::plain::CasesOf<Brivo>;

using A6 = std::array<uint8_t, 6>;
using A7 = std::array<uint8_t, 7>;
using A8 = std::array<uint8_t, 8>;
using A16 = std::array<uint8_t, 16>;
using A64 = std::array<uint8_t, 64>;
using Place_ = std::span<const uint8_t>;
using Bytes_ = std::span<uint8_t>;
using Fives = std::array<sFiveByteEntry, 32>;

std::vector<GetterCase> GetterCases()
{
    std::vector<GetterCase> cases{HALVEX_PLAIN_FIELDS(GETTER_PLAIN) HALVEX_BRIVO_FIELDS(GETTER_BRIVO)
                                      HALVEX_PLAIN_TAIL_FIELDS(GETTER_TAIL)};
    const std::vector<GetterCase> shared = test::plain::SharedGetterCases<Brivo>();
    cases.insert(cases.end(), shared.begin(), shared.end());
    Out packed;
    for (int i = 0; i < 2880; ++i) {
        const Out v = U32(512);
        packed.insert(packed.end(), v.begin(), v.end());
    }
    Out record11464 = Rep(0xA5, 100);
    const std::pair<uint32_t, uint32_t> kValues11464[] = {{4, 0}, {16, 20}, {20, 10}, {32, 45000}, {40, 60000},
                                                          {48, 95}, {56, 3000}, {64, 30}, {68, 15}};
    record11464[0] = 0;
    record11464[1] = 1;
    record11464[2] = 1;
    for (const auto& [at, v] : kValues11464) {
        const Out b = U32(v);
        std::copy(b.begin(), b.end(), record11464.begin() + at);
    }
    const Out list1 = Cat({H("01 01 02 03"), H("01 00 5E 00 00 00 FF FF FF 00 00 00 00 00 00 00 00 00 00 00")});
    const std::vector<GetterCase> hand{
        // Area 396.
        Cases::Hand<int32_t>("GetByte435", kOk, U32(0), [](const Brivo& a, int32_t& v) { return a.GetByte435(v); }),
        // Area 2572.
        Cases::Hand<std::array<uint32_t, 2880>>("GetPackedValues2608", kOk, packed,
                                         [](const Brivo& a, std::array<uint32_t, 2880>& v) { return a.GetPackedValues2608(v); }),
        Cases::Hand<Place_, uint32_t>("GetPackedArea2608", kOk, Cat({Place(2608, 3600), U32(3600)}),
                               [](const Brivo& a, Place_& p, uint32_t& n) { return a.GetPackedArea2608(p, n); }),
        // Areas 7499 to 7864.
        Cases::Hand<>("IsArea7499BlockValid", kOk, {}, [](const Brivo& a) { return a.IsArea7499BlockValid(); }),
        Cases::Disabled<>("GetRange7930", [] { return Brivo::GetRange7930(0, 1); }),
        // Areas 7992 to 8136.
        Cases::Hand<uint32_t, uint32_t>("GetMode8012", kOk, Cat({U32(0), U32(0)}),
                                 [](const Brivo& a, uint32_t& m, uint32_t& v) { return a.GetMode8012(m, v); }),
        // Area 8200.
        Cases::Hand<uint8_t, uint8_t, uint8_t, uint8_t>("GetBits8201", kOk, H("00 00 00 06"),
                                                 [](const Brivo& a, uint8_t& b7, uint8_t& b6, uint8_t& b5, uint8_t& n) {
                                                     return a.GetBits8201(b7, b6, b5, n);
                                                 }),
        Cases::Hand<A8>("FindEntry9407(35)", kOk, H("00 23 0D 28 28 F0 0F 00"), [](const Brivo& a, A8& v) { return a.FindEntry9407(35, v); }),
        Cases::Hand<A8>("FindEntry9407(0)", kOk, H("02 00 02 28 28 F0 0F 00"), [](const Brivo& a, A8& v) { return a.FindEntry9407(0, v); }),
        Cases::Hand<A8>("FindEntry9407(20)", kOk, H("18 14 07 07 07 20 01 00"), [](const Brivo& a, A8& v) { return a.FindEntry9407(20, v); }),
        Cases::Hand<A8>("FindEntry9407(38)", kRange, Rep(0xA5, 8), [](const Brivo& a, A8& v) { return a.FindEntry9407(38, v); }),
        Cases::Hand<A8>("FindEntry9407(39)", kRange, Rep(0xA5, 8), [](const Brivo& a, A8& v) { return a.FindEntry9407(39, v); }),
        Cases::Hand<std::array<uint8_t, 5>>("GetRecord9981", kOk, H("50 78 A5 A5 98"),
                                     [](const Brivo& a, std::array<uint8_t, 5>& v) { return a.GetRecord9981(v); }),
        Cases::Hand<uint32_t, uint32_t>("GetScaled9981", kOk, Cat({U32(320), U32(480)}),
                                 [](const Brivo& a, uint32_t& x, uint32_t& y) { return a.GetScaled9981(x, y); }),
        Cases::Hand<uint32_t>("GetScaled9985", kOk, U32(608), [](const Brivo& a, uint32_t& v) { return a.GetScaled9985(v); }),
        Cases::Hand<uint16_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t, uint8_t, uint32_t>(
            "GetGroup10023", kOk,
            Cat({U16(500), U16(3000), U16(30000), U32(120000), U32(120000), U16(30000), U16(30000), U8(0), U32(1800000)}),
            [](const Brivo& a, uint16_t& w1, uint16_t& w2, uint16_t& w3, uint32_t& v1, uint32_t& v2, uint16_t& w4,
               uint16_t& w5, uint8_t& b, uint32_t& v3) { return a.GetGroup10023(w1, w2, w3, v1, v2, w4, w5, b, v3); }),
        Cases::Hand<uint16_t, uint16_t, uint16_t>("GetGroup10073", kOk, Cat({U16(300), U16(3000), U16(0)}),
                                           [](const Brivo& a, uint16_t& x, uint16_t& y, uint16_t& z) {
                                               return a.GetGroup10073(x, y, z);
                                           }),
        Cases::Hand<uint16_t, uint16_t, uint16_t, uint16_t>("GetGroup10153", kOk, Cat({U16(100), U16(1000), U16(1000), U16(15000)}),
                                                     [](const Brivo& a, uint16_t& w, uint16_t& x, uint16_t& y, uint16_t& z) {
                                                         return a.GetGroup10153(w, x, y, z);
                                                     }),
        // Areas 10248 to 11400.
        Cases::Hand<std::span<uint8_t>>("GetEntryAddress10938", kRange, NoPlace(),
                                 [](const Brivo& a, std::span<uint8_t>& p) { return a.GetEntryAddress10938(0, p); }),
        Cases::Hand<uint32_t>("GetValue11354Alt", kOk, U32(0), [](const Brivo& a, uint32_t& v) { return a.GetValue11354Alt(v); }),
        // Areas 11464 to 15660.
        Cases::Hand<std::array<uint8_t, 100>>("GetRecord11464", kOk, record11464,
                                       [](const Brivo& a, std::array<uint8_t, 100>& v) { return a.GetRecord11464(v); }),
        Cases::Hand<uint32_t, Bytes_>("GetBlock12354(0)", kOk, Cat({U32(0), NoPlace()}), [](const Brivo& a, uint32_t& n, Bytes_& p) {
            return a.GetBlock12354(0, n, &p);
        }),
        Cases::Hand<uint32_t, Bytes_>("GetBlock12354(3)", kRange, Cat({U32(0xA5A5A5A5), NoPlace()}),
                               [](const Brivo& a, uint32_t& n, Bytes_& p) { return a.GetBlock12354(3, n, &p); }),
        Cases::Hand<bool, bool, Bytes_>("GetTextMode15192", kOk, Cat({B(false), B(false), Place(15193, 65)}),
                                 [](const Brivo& a, bool& f, bool& t, Bytes_& p) { return a.GetTextMode15192(f, t, &p); }),
        Cases::Hand<bool, Bytes_>("GetEntry15263(2)", kOk, Cat({B(false), Place(15274, 4)}),
                           [](const Brivo& a, bool& f, Bytes_& p) { return a.GetEntry15263(2, f, &p); }, true),
        Cases::Hand<bool, Bytes_>("GetEntry15263(3)", kRange, Cat({B(false), NoPlace()}),
                           [](const Brivo& a, bool& f, Bytes_& p) { return a.GetEntry15263(3, f, &p); }, true),
        Cases::Hand<bool, uint32_t, bool, Bytes_>("GetEntry15279(2)", kOk, Cat({B(false), U32(0), B(false), Place(15412, 65)}),
                                           [](const Brivo& a, bool& f, uint32_t& m, bool& t, Bytes_& p) {
                                               return a.GetEntry15279(2, f, m, t, &p);
                                           }),
        Cases::Hand<Place_>("GetAddress11564", kOk, Place(11564, 4096), [](const Brivo& a, Place_& p) { return a.GetAddress11564(p); }),
        Cases::Hand<Place_>("GetAddress15117", kOk, Place(15117, 543), [](const Brivo& a, Place_& p) { return a.GetAddress15117(p); }),
        Cases::Hand<Place_>("GetAddress15278", kOk, Place(15278, 382), [](const Brivo& a, Place_& p) { return a.GetAddress15278(p); }),
        Cases::Hand<std::array<uint8_t, 4>, std::array<uint8_t, 200>>(
            "GetList15682", kOk, Cat({list1, H("00 00 00 00 00 00 00 00 00 00 00 00 E0 00 00 01 FF FF FF FF")}),
            [](const Brivo& a, std::array<uint8_t, 4>& c, std::array<uint8_t, 200>& e) { return a.GetList15682(c, e); }),
        Cases::Hand<std::array<uint8_t, 4>, std::array<uint8_t, 440>>(
            "GetList15886", kOk, H("01 02 02 00 33 33 00 00 00 00 FF FF 00 00 00 00"),
            [](const Brivo& a, std::array<uint8_t, 4>& c, std::array<uint8_t, 440>& e) { return a.GetList15886(c, e); }),

    };
    cases.insert(cases.end(), hand.begin(), hand.end());
    return cases;
}

// ---- the text area's setters ---------------------------------------------------------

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
    ASSERT_EQ(acc.SetBlock12354(0, static_cast<uint32_t>(a.size()), a), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12354(1, static_cast<uint32_t>(b.size()), b), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12354(2, static_cast<uint32_t>(c.size()), c), PIBStatus::PIB_OK);
    const std::vector<uint8_t> x(5, 'x');
    ASSERT_EQ(acc.SetBlock12354(0, static_cast<uint32_t>(x.size()), x), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe16(pib.data() + 12348), 5);
    EXPECT_EQ(pib[12354 + 4], 'x');
    EXPECT_EQ(pib[12354 + 5], 'b');
    EXPECT_EQ(pib[12354 + 25], 'c');
    EXPECT_EQ(pib[12354 + 54], 'c');
    ASSERT_EQ(acc.SetBlock12354(1, 0, {}), PIBStatus::PIB_OK); // removes text 1
    EXPECT_EQ(pib[12354 + 5], 'c');
    EXPECT_EQ(LoadLe16(pib.data() + 12350), 0);

    const std::vector<uint8_t> big(1000, 'z');
    ASSERT_EQ(acc.SetBlock12354(0, static_cast<uint32_t>(big.size()), big), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12354(1, static_cast<uint32_t>(big.size()), big), PIBStatus::PIB_OK);
    const std::vector<uint8_t> full = pib;
    EXPECT_EQ(acc.SetBlock12354(2, 561, big), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.SetBlock12354(3, 1, big), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(pib, full);
    EXPECT_EQ(acc.SetBlock12354(2, 560, big), PIBStatus::PIB_OK);
    // Lengths changed to past the buffer since validation are refused, not followed.
    StoreLe16(pib.data() + 12348, 0xFFFF);
    const std::vector<uint8_t> before = pib;
    EXPECT_EQ(acc.SetBlock12354(1, 1, big), PIBStatus::PIB_OUT_OF_RANGE);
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

// ---- edge cases of the layout, as case tables ----------------------------------------

// One call on the default block (after `prepare`), its status, and the
// bytes it leaves.
struct EdgeCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> prepare;
    std::function<PIBStatus(Brivo&)> call;
    PIBStatus expected;
    uint32_t offset;
    Out bytes; // the bytes from `offset` afterwards (empty: not checked)
};

TEST_F(BrivoBlock, SetterEdgeCases)
{
    static const std::array<uint8_t, 16> key{9, 9, 9};
    static const std::array<uint8_t, 6> broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const std::array<uint8_t, 30> record39{39, 0, 0, 0, 0xAA, 6, 1, 0};
    static const std::array<uint8_t, 24> windowOff{0, 0, 0, 0, 0x88, 0x13, 0, 0, 0x28, 0x23};
    const EdgeCase kCases[] = {
        {"SetFlag399 stores 3", nullptr, [](Brivo& a) { return a.SetFlag399(true); }, kOk, 399, H("03")},
        {"SetFlag7511(2) stores 0", Byte(7511, 1), [](Brivo& a) { return a.SetFlag7511(2); }, kOk, 7511, H("00")},
        {"SetFlag7499(0x101) stores 1", nullptr, [](Brivo& a) { return a.SetFlag7499(0x101); }, kOk, 7499, H("01")},
        {"SetNibble433_4(0x1F)", Word(433, 0xA5A5), [](Brivo& a) { return a.SetNibble433_4(0x1F); }, kOk, 433, H("F5 A5")},
        {"SetPairHigh548(3, 2): bits 22-23 only", nullptr, [](Brivo& a) { return a.SetPairHigh548(3, 2); }, kOk, 548,
         H("41 FA 81 FA")},
        {"SetValue528 accepts 10000", nullptr, [](Brivo& a) { return a.SetValue528(3, 10000); }, kOk, 540, H("10 27 00 00")},
        {"RemoveEntry560 0 of 3", [](std::vector<uint8_t>& b) {
             StoreLe32(b.data() + 552, 3);
             for (uint8_t i = 0; i < 3; ++i) {
                 const auto r = ClassifierRule(i);
                 std::copy(r.begin(), r.end(), b.begin() + 560 + 28 * i);
             }
         }, [](Brivo& a) { return a.RemoveEntry560(0); }, kOk, 552, H("02 00 00 00")},
        {"SetBlock2576 off, bounds free", nullptr, [](Brivo& a) { return a.SetBlock2576(windowOff); }, kOk, 2576,
         H("00 00 00 00 88 13 00 00 28 23")},
        {"SetWords7556 of 40 keeps 32", nullptr, [](Brivo& a) {
             const std::vector<uint16_t> w(40, 0x0102);
             return a.SetWords7556(40, w);
         }, kOk, 7552, [] {
             Out o = H("20 00 00 00");
             for (int i = 0; i < 32; ++i) {
                 o.push_back(0x02);
                 o.push_back(0x01);
             }
             return o;
         }()},
        {"SetWords7556 of 0x80000000 keeps 32", nullptr, [](Brivo& a) {
             const std::vector<uint16_t> w(32, 0);
             return a.SetWords7556(0x80000000, w);
         }, kOk, 7552, H("20 00 00 00")},
        {"SetValue7720 off stores 1440", nullptr, [](Brivo& a) { return a.SetValue7720(false, 5); }, kOk, 7716,
         H("00 00 00 00 A0 05 00 00")},
        {"SetMode8012(1, 20000)", nullptr, [](Brivo& a) { return a.SetMode8012(1, 20000); }, kOk, 8012, H("01 2B 27 00 00")},
        {"SetMode8012(3, 100)", nullptr, [](Brivo& a) { return a.SetMode8012(3, 100); }, kOk, 8012, H("03 95 09 00 00")},
        {"SetMode8012(2, 9000) keeps 8013", Value(8013, 7), [](Brivo& a) { return a.SetMode8012(2, 9000); }, kOk, 8012,
         H("02 07 00 00 00")},
        // 0 to 12 stored from the argument's low byte.
        {"SetValue7992(0x105)", nullptr, [](Brivo& a) { return a.SetValue7992(0x105); }, kOk, 7992, H("05 00 00 00")},
        {"SetValue7992(0x10D)", nullptr, [](Brivo& a) { return a.SetValue7992(0x10D); }, kRange, 7992, H("06 00 00 00")},
        {"SetValue7992(12)", nullptr, [](Brivo& a) { return a.SetValue7992(12); }, kOk, 7992, H("0C 00 00 00")},
        {"SetValue8000(65537)", nullptr, [](Brivo& a) { return a.SetValue8000(65537); }, kRange, 8000, H("00 00 00 00")},
        {"SetValue8000(16842752)", nullptr, [](Brivo& a) { return a.SetValue8000(16842752); }, kRange, 8000, H("00 00 00 00")},
        {"SetValue8000(16777216)", nullptr, [](Brivo& a) { return a.SetValue8000(16777216); }, kOk, 8000, H("00 00 00 01")},
        {"SetMask8106 63 is code 5", nullptr, [](Brivo& a) { return a.SetMask8106(1, 2, 63); }, kOk, 8110, H("28 00")},
        {"SetOption8084Bit3 off stores its values", Word(8084, 0xFFFF), [](Brivo& a) { return a.SetOption8084Bit3(false, 5, 0); },
         kOk, 8084, H("F7 FF 05 00 00 00 00 00 00 00")},
        {"SetEntry8206 index 39", nullptr, [](Brivo& a) { return a.SetEntry8206(record39); }, kOk, 8206 + 1170,
         H("AA 06 01 00")},
        {"SetMac10102 broadcast", nullptr, [](Brivo& a) { return a.SetMac10102(broadcast); }, kOk, 10102, H("FF FF FF FF FF FF")},
        {"SetScaled9981(400, 7)", nullptr, [](Brivo& a) { return a.SetScaled9981(400, 7); }, kOk, 9981, H("64 01")},
        {"SetKeyMode10409 0 after a key", [](std::vector<uint8_t>& b) { b[10409] = 2; b[10410] = 9; b[10820] = 1; },
         [](Brivo& a) { return a.SetKeyMode10409(0, key); }, kOk, 10409, Out(17, 0)},
        {"... and clears 10820", [](std::vector<uint8_t>& b) { b[10409] = 2; b[10820] = 1; },
         [](Brivo& a) { return a.SetKeyMode10409(0, key); }, kOk, 10820, H("00")},
        {"SetFlag10820 false with mode 0", Byte(10820, 1), [](Brivo& a) { return a.SetFlag10820(false); }, kOk, 10820, H("00")},
        {"AddPairEntry10436 sets 10426", nullptr, [](Brivo& a) { return a.AddPairEntry10436(9, 0x70000000); }, kOk, 10426,
         H("01")},
        {"AddEntry10436 without the flag", nullptr, [](Brivo& a) { return a.AddEntry10436(RangeEntry(9), false); }, kOk,
         10426, H("00")},
        {"RemoveEntry10436 of the only entry clears 10426", RangeOf(1), [](Brivo& a) { return a.RemoveEntry10436(0); },
         kOk, 10426, H("00")},
        {"ClearEntries10436 zeroes the pair", [](std::vector<uint8_t>& b) { RangeOf(2)(b); b[10427] = 9; },
         [](Brivo& a) { return a.ClearEntries10436(); }, kOk, 10426, Out(10, 0)},
        {"SetWord10888(2048) clears bit 0 of 11364", Byte(11364, 0xFF), [](Brivo& a) { return a.SetWord10888(2048); }, kOk,
         11364, H("FE")},
        {"SetBits11364Bit0", Word(10888, 2048), [](Brivo& a) { return a.SetBits11364Bit0(); }, kOk, 10888, H("00 00")},
        {"SetSerial11420 at the low limits", nullptr, [](Brivo& a) { return a.SetSerial11420(300, 7, 2, 2, 1); }, kOk, 11420,
         H("2C 01 00 00 07 02 02 01")},
        {"SetValue12339(0) on 0", Value(12339, 0), [](Brivo& a) { return a.SetValue12339(0); }, kOk, 12339, H("10 0E 00 00")},
        {"SetValue12339(0) on 45", Value(12339, 45), [](Brivo& a) { return a.SetValue12339(0); }, kOk, 12339, H("2D 00 00 00")},
        {"SetBits15543Bit3(2) clears", Byte(15543, 0xFF), [](Brivo& a) { return a.SetBits15543Bit3(2); }, kOk, 15543, H("F7")},
        {"SetBits15569Bit0(5) sets", Byte(15569, 0), [](Brivo& a) { return a.SetBits15569Bit0(5); }, kOk, 15569, H("01")},
        {"SetByte276 keeps the low 4 bits", Byte(268, 1), [](Brivo& a) { return a.SetByte276(0xAB); }, kOk, 276, H("0B")},
        {"EnableGroup268", nullptr, [](Brivo& a) { return a.EnableGroup268(); }, kOk, 268,
         H("01 02 00 B0 52 DA DA 01 05 00")},
        {"ClearEntries278 keeps the entries", [](std::vector<uint8_t>& b) { b[268] = 1; b[277] = 2; b[278] = 7; },
         [](Brivo& a) { return a.ClearEntries278(); }, kOk, 277, H("00 07")},
    };
    for (const EdgeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> fresh = test::BuiltBrivoPib();
        std::copy(fresh.begin(), fresh.end(), pib.begin()); // the accessor keeps this buffer
        if (c.prepare) {
            c.prepare(pib);
        }
        EXPECT_EQ(c.call(acc), c.expected);
        EXPECT_EQ(Out(pib.begin() + c.offset, pib.begin() + c.offset + c.bytes.size()), c.bytes);
    }
}

TEST_F(BrivoBlock, RuleTableRemoveLeavesTheEmptyForm)
{
    StoreLe32(pib.data() + 552, 3);
    for (uint8_t i = 0; i < 3; ++i) {
        const auto r = ClassifierRule(i);
        std::copy(r.begin(), r.end(), pib.begin() + 560 + 28 * i);
    }
    ASSERT_EQ(acc.RemoveEntry560(0), kOk);
    std::array<uint8_t, 28> rule{};
    ASSERT_EQ(acc.GetEntry560(1, rule), kOk);
    EXPECT_EQ(rule, ClassifierRule(2));
    std::array<uint8_t, 28> empty{};
    ResetClassifierRule(empty);
    EXPECT_EQ(Out(pib.begin() + 560 + 56, pib.begin() + 560 + 84), Out(empty.begin(), empty.end()));
}

// Values the getters derive or bound, as case tables.
struct ReadCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> prepare;
    std::function<PIBStatus(const Brivo&, uint32_t&)> read;
    PIBStatus expected;
    uint32_t value; // read when the status is 0
};

TEST_F(BrivoBlock, GetterEdgeCases)
{
    const auto u16 = [](auto get) {
        return [get](const Brivo& a, uint32_t& v) {
            uint16_t w = 0;
            const PIBStatus s = get(a, w);
            v = w;
            return s;
        };
    };
    const auto u8 = [](auto get) {
        return [get](const Brivo& a, uint32_t& v) {
            uint8_t w = 0;
            const PIBStatus s = get(a, w);
            v = w;
            return s;
        };
    };
    const auto flag = [](auto get) {
        return [get](const Brivo& a, uint32_t& v) {
            bool on = false;
            const PIBStatus s = get(a, on);
            v = on;
            return s;
        };
    };
    const ReadCase kCases[] = {
        {"GetWord416 with 414 at 2", [](std::vector<uint8_t>& b) { b[414] = 2; StoreLe16(b.data() + 416, 7); },
         u16([](const Brivo& a, uint16_t& v) { return a.GetWord416(v); }), kOk, 24576},
        {"GetWord416 with 414 at 1", [](std::vector<uint8_t>& b) { b[414] = 1; StoreLe16(b.data() + 416, 7); },
         u16([](const Brivo& a, uint16_t& v) { return a.GetWord416(v); }), kOk, 7},
        {"GetWord424 with 415 at 1", [](std::vector<uint8_t>& b) { b[415] = 1; StoreLe16(b.data() + 424, 9); },
         u16([](const Brivo& a, uint16_t& v) { return a.GetWord424(v); }), kOk, 9},
        {"GetFlag399 of 1", Byte(399, 1), flag([](const Brivo& a, bool& v) { return a.GetFlag399(v); }), kOk, 0},
        {"GetByte435 of 0xFE", Byte(435, 0xFE),
         [](const Brivo& a, uint32_t& v) {
             int32_t i = 0;
             const PIBStatus s = a.GetByte435(i);
             v = static_cast<uint32_t>(i);
             return s;
         },
         kOk, 0xFFFFFFFE},
        {"GetNibble433_12", Word(433, 0x9ABC), [](const Brivo& a, uint32_t& v) { return a.GetNibble433_12(v); }, kOk, 9},
        {"GetEntry278 with the group on, count 0", GroupOn(0),
         [](const Brivo& a, uint32_t&) {
             std::array<uint8_t, 7> e{};
             return a.GetEntry278(0, e);
         },
         kIndex, 0},
        {"GetEntry278 at count 255 reads only the eight", GroupOn(255),
         [](const Brivo& a, uint32_t&) {
             std::array<uint8_t, 7> e{};
             return a.GetEntry278(8, e);
         },
         kIndex, 0},
        {"GetEntry560 at count 0x80000000", Value(552, 0x80000000),
         [](const Brivo& a, uint32_t&) {
             std::array<uint8_t, 28> e{};
             return a.GetEntry560(8, e);
         },
         kIndex, 0},
        {"GetCount552 is the low byte", Value(552, 0x102), u8([](const Brivo& a, uint8_t& v) { return a.GetCount552(v); }),
         kOk, 2},
        {"GetMask8106 of code 6", Word(8106, 6), [](const Brivo& a, uint32_t& v) { return a.GetMask8106(0, 0, v); }, kRange, 0},
        {"GetMask8106 of code 5", Word(8106, 5 << 3), [](const Brivo& a, uint32_t& v) { return a.GetMask8106(1, 0, v); }, kOk, 63},
        {"GetPercentages8123 of 60 and 41", [](std::vector<uint8_t>& b) { b[8123] = 60; b[8124] = 41; },
         [](const Brivo& a, uint32_t& v) {
             uint32_t second = 0;
             return a.GetPercentages8123(v, second);
         },
         kRange, 0},
        {"GetPercentages8123 of 60 and 40", [](std::vector<uint8_t>& b) { b[8123] = 60; b[8124] = 40; },
         [](const Brivo& a, uint32_t& v) {
             uint32_t second = 0;
             return a.GetPercentages8123(v, second);
         },
         kOk, 60},
        {"GetFlag8200 of 0xC0", Byte(8200, 0xC0), flag([](const Brivo& a, bool& v) { return a.GetFlag8200(v); }), kOk, 1},
        {"FindEntry9407: the first of two matches", [](std::vector<uint8_t>& b) {
             b[9406] = 50;
             b[9408 + 11 * 5] = 37;
             b[9408 + 11 * 6] = 37;
         },
         [](const Brivo& a, uint32_t& v) {
             std::array<uint8_t, 8> e{};
             const PIBStatus s = a.FindEntry9407(37, e);
             v = e[0];
             return s;
         },
         kOk, 5},
        {"FindEntry9407 misses a key only past 39", [](std::vector<uint8_t>& b) {
             b[9406] = 50;
             b[9408 + 11 * 39] = 30;
         },
         [](const Brivo& a, uint32_t&) {
             std::array<uint8_t, 8> e{};
             return a.FindEntry9407(30, e);
         },
         kRange, 0},
        {"GetEntry10436 at count 255, list off", Byte(10435, 255),
         [](const Brivo& a, uint32_t&) {
             std::array<uint8_t, 24> e{};
             return a.GetEntry10436(16, e);
         },
         kIndex, 0},
        {"GetEntry10938 at count 0xFFFF", Word(11142, 0xFFFF),
         [](const Brivo& a, uint32_t&) {
             std::array<uint8_t, 68> e{};
             return a.GetEntry10938(e, 3);
         },
         kRange, 0},
        {"GetEntryAddress11144(1) of one entry", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 11142, 3); StoreLe16(b.data() + 11348, 1); },
         [](const Brivo& a, uint32_t&) {
             std::span<uint8_t> e;
             return a.GetEntryAddress11144(1, e);
         },
         kRange, 0},
        {"GetEntryAddress11144(0) of one entry", Word(11348, 1),
         [](const Brivo& a, uint32_t& v) {
             std::span<uint8_t> e;
             const PIBStatus s = a.GetEntryAddress11144(0, e);
             v = static_cast<uint32_t>(e.size());
             return s;
         },
         kOk, 68},
        {"GetWords7556 of 33", Value(7552, 33),
         [](const Brivo& a, uint32_t& n) {
             std::array<uint16_t, 32> w{};
             return a.GetWords7556(n, w);
         },
         kIndex, 0},
        {"GetWords7556 of 0x80000000", Value(7552, 0x80000000),
         [](const Brivo& a, uint32_t& n) {
             std::array<uint16_t, 32> w{};
             return a.GetWords7556(n, w);
         },
         kIndex, 0},
        {"GetBytes7624 of 32", Value(7620, 32),
         [](const Brivo& a, uint32_t& n) {
             std::array<uint8_t, 32> w{};
             return a.GetBytes7624(n, w);
         },
         kOk, 32},
        {"GetEntries10249 of 33", Byte(10248, 33),
         [](const Brivo& a, uint32_t&) {
             uint8_t n = 0;
             std::array<sFiveByteEntry, 32> e{};
             return a.GetEntries10249(n, e);
         },
         kIndex, 0},
        {"GetBlock12354(2) of lengths 100, 0, 200", [](std::vector<uint8_t>& b) {
             StoreLe16(b.data() + 12348, 100);
             StoreLe16(b.data() + 12350, 0);
             StoreLe16(b.data() + 12352, 200);
         },
         [](const Brivo& a, uint32_t& v) {
             uint32_t n = 0;
             std::span<uint8_t> p;
             const PIBStatus s = a.GetBlock12354(2, n, &p);
             v = static_cast<uint32_t>(p.data() - a.Block().data()) + p.size() * 100000;
             return s;
         },
         kOk, 12454 + 200 * 100000},
        {"GetBlock12354(1) of lengths 100, 0, 200", [](std::vector<uint8_t>& b) {
             StoreLe16(b.data() + 12348, 100);
             StoreLe16(b.data() + 12352, 200);
         },
         [](const Brivo& a, uint32_t& v) {
             std::span<uint8_t> p;
             const PIBStatus s = a.GetBlock12354(1, v, &p);
             return p.data() == nullptr ? s : PIBStatus::PIB_IMAGE_INVALID;
         },
         kOk, 0},
        {"GetBlock12354(2) behind lengths 0xFFFF, 0xFFFF", [](std::vector<uint8_t>& b) {
             StoreLe16(b.data() + 12348, 0xFFFF);
             StoreLe16(b.data() + 12350, 0xFFFF);
             StoreLe16(b.data() + 12352, 1);
         },
         [](const Brivo& a, uint32_t& v) {
             std::span<uint8_t> p;
             return a.GetBlock12354(2, v, &p);
         },
         kIndex, 1},
        {"GetText11565 of 256", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 11565, 256, 'a'); b[11821] = 0; },
         [](const Brivo& a, uint32_t& v) {
             std::string_view t;
             const PIBStatus s = a.GetText11565(t);
             v = static_cast<uint32_t>(t.size());
             return s;
         },
         kOk, 256},
        {"GetText11565 of 257", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 11565, 257, 'a'); },
         [](const Brivo& a, uint32_t&) {
             std::string_view t;
             return a.GetText11565(t);
         },
         kIndex, 0},
        {"GetText15573 without a zero to the block's end", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 15573, b.end(), 'a'); },
         [](const Brivo& a, uint32_t&) {
             std::string_view t;
             return a.GetText15573(t);
         },
         kIndex, 0},
        {"GetValue12339 of 1", Value(12339, 1), [](const Brivo& a, uint32_t& v) { return a.GetValue12339(v); }, kOk, 1},
        {"GetByte14950 of 3", Byte(14950, 3), u8([](const Brivo& a, uint8_t& v) { return a.GetByte14950(v); }), kIndex, 0},
        {"GetByte15118 of 3", Byte(15118, 3), u8([](const Brivo& a, uint8_t& v) { return a.GetByte15118(v); }), kOk, 3},
        {"GetTextMode15192 of kind 2", Byte(15192, 0x04),
         [](const Brivo& a, uint32_t&) {
             bool f = false, t = false;
             return a.GetTextMode15192(f, t, nullptr);
         },
         kIndex, 0},
        {"GetTextMode15192 of a long name", [](std::vector<uint8_t>& b) { b[15192] = 0x03; std::fill_n(b.begin() + 15193, 65, 'n'); },
         [](const Brivo& a, uint32_t&) {
             bool f = false, t = false;
             return a.GetTextMode15192(f, t, nullptr);
         },
         kIndex, 0},
        {"GetEntry15279 of kind 3 writes the mode", Byte(15279, 0x1F),
         [](const Brivo& a, uint32_t& v) {
             bool f = true, t = true;
             uint32_t m = 0;
             const PIBStatus s = a.GetEntry15279(0, f, m, t, nullptr);
             v = f * 100 + m * 10 + t;
             return s == kIndex ? kOk : s;
         },
         kOk, 31},
        {"GetEntry15279 of a name", [](std::vector<uint8_t>& b) { b[15279] = 0x0B; b[15280] = 'x'; b[15281] = 0; },
         [](const Brivo& a, uint32_t& v) {
             bool f = false, t = false;
             uint32_t m = 0;
             std::span<uint8_t> p;
             const PIBStatus s = a.GetEntry15279(0, f, m, t, &p);
             v = f * 1000 + m * 100 + t * 10 + static_cast<uint32_t>(p.size());
             return s;
         },
         kOk, 1175},
    };
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> fresh = test::BuiltBrivoPib();
        std::copy(fresh.begin(), fresh.end(), pib.begin()); // the accessor keeps this buffer
        if (c.prepare) {
            c.prepare(pib);
        }
        uint32_t v = 0;
        EXPECT_EQ(c.read(acc, v), c.expected);
        if (c.expected == kOk || c.value != 0) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// ---- the packed array against a plain bit string -------------------------------------

TEST_F(BrivoBlock, PackedArrayIsABitStringOfTenBitValues)
{
    std::vector<uint32_t> values(2880);
    uint32_t seed = 12345;
    for (uint32_t& v : values) {
        seed = seed * 1103515245 + 12345;
        v = seed >> 8; // more than 10 bits: only the low 10 count
    }
    ASSERT_EQ(acc.SetPackedValues2608(values), kOk);
    // Bit k of the array is bit k % 8 of byte k / 8 (little-endian words).
    std::vector<uint8_t> expected(3600, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t k = 0; k < 10; ++k) {
            if ((values[i] >> k) & 1u) {
                const size_t bit = 10 * i + k;
                expected[bit / 8] = static_cast<uint8_t>(expected[bit / 8] | (1u << (bit % 8)));
            }
        }
    }
    EXPECT_EQ(Out(pib.begin() + 2608, pib.begin() + 6208), expected);
    std::vector<uint32_t> back(2880, 0xFFFFFFFF);
    ASSERT_EQ(acc.GetPackedValues2608(back), kOk);
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(back[i], values[i] & 0x3FF) << i;
    }
    // Slot 3 spans words 0 and 1: its neighbours leave it alone.
    std::fill(values.begin(), values.end(), 0);
    values[3] = 1023;
    ASSERT_EQ(acc.SetPackedValues2608(values), kOk);
    EXPECT_EQ(LoadLe32(pib.data() + 2608), 0xC0000000u);
    EXPECT_EQ(LoadLe32(pib.data() + 2612), 0x000000FFu);
    std::fill(pib.begin() + 2608, pib.begin() + 6208, uint8_t{0xFF});
    ASSERT_EQ(acc.GetPackedValues2608(back), kOk);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint32_t v) { return v == 1023; }));
    EXPECT_EQ(acc.GetPackedValues2608(std::span(back).first(2879)), kRange);
    ASSERT_EQ(acc.ResetPackedValues2608(), kOk);
    ASSERT_EQ(acc.GetPackedValues2608(back), kOk);
    EXPECT_EQ(back[2879], 512u);
    // A refused gate is 8 too, for both directions.
    pib[1] = 8;
    EXPECT_EQ(acc.SetPackedValues2608(values), kRange);
    EXPECT_EQ(acc.GetPackedValues2608(back), kRange);
    EXPECT_EQ(acc.ResetPackedValues2608(), kOk); // an area operation: no gate
}

// ---- version-gated operations and disabled ones -------------------------------------

TEST(CPIBAccessor_BrivoGateTest, TextCompatNeedsOnlyTheFirstMinimumAndDisabledCallsNoBlock)
{
    static const std::array<uint8_t, 65> text{'c'};
    for (const auto& [major, minor, expected] :
         {std::tuple{1, 8, PIBStatus::PIB_WRONG_VERSION}, {1, 9, kOk}, {5, 7, kOk}}) {
        SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor));
        std::vector<uint8_t> pib = test::BuiltBrivoPib();
        pib[0] = static_cast<uint8_t>(major);
        pib[1] = static_cast<uint8_t>(minor);
        StoreLe16(pib.data() + 4, 100); // no length test either
        Brivo acc;
        (void)acc.Attach(pib);
        EXPECT_EQ(acc.SetText15573Compat(text), expected);
    }
    // Disabled operations give 8 before any gate.
    EXPECT_EQ(Brivo::SetValue7824(120), kRange);
    EXPECT_EQ(Brivo::SetOption8084Bit9(false), kRange);
    uint8_t b = 0xA5;
    EXPECT_EQ(Brivo::GetByte7929(b), kRange);
    EXPECT_EQ(b, 0xA5);
}

// ---- corrupt and truncated blocks under the sanitizers -----------------------------

using test::plain::Exact;

TEST(CPIBAccessor_BrivoCorruptTest, CorruptCountsStayInsideTheBlock)
{
    const std::vector<uint8_t> built = test::BuiltBrivoPib();
    const test::plain::CorruptCase kCorrupt[] = {
        {"552 = 0x80000000", [](uint8_t* b) { StoreLe32(b + 552, 0x80000000); StoreLe32(b + 556, 0xFFFFFFFF); }, kBad},
        {"7552 = 0x80000000 with 7511 = 1", [](uint8_t* b) { StoreLe32(b + 7552, 0x80000000); StoreLe32(b + 7620, 0xFFFFFFFF); b[7511] = 1; }, kBad},
        {"10435 = 255 with 10426 = 0", [](uint8_t* b) { b[10435] = 255; b[10248] = 255; }, kBad},
        {"11142 = 0xFFFF with mode 0x8000", [](uint8_t* b) { StoreLe16(b + 10888, 0x8000); StoreLe16(b + 11142, 0xFFFF); StoreLe16(b + 11348, 0xFFFF); }, kOk},
        {"segment lengths 0xFFFF, 0xFFFF, 1", [](uint8_t* b) { StoreLe16(b + 12348, 0xFFFF); StoreLe16(b + 12350, 0xFFFF); StoreLe16(b + 12352, 1); }, kBad},
        {"group on at count 255", [](uint8_t* b) { b[268] = 1; b[269] = 2; b[277] = 255; b[2384] = 255; b[9406] = 255; b[8205] = 255; }, kBad},
    };
    test::plain::ExpectCorruptCountsStayInside<Brivo>(built, kCorrupt, [](Brivo& a, std::span<uint8_t>& place) {
        std::array<uint8_t, 100> big{};
        std::array<uint16_t, 32> words{};
        std::array<uint8_t, 32> bytes{};
        std::array<sFiveByteEntry, 32> fives{};
        uint32_t n = 0;
        uint8_t n8 = 0;
        (void)a.GetEntry560(7, std::span(big).first<28>());
        (void)a.RemoveEntry560(7);
        (void)a.RemoveEntry784(15);
        (void)a.AddEntry560(ClassifierRule(1));
        (void)a.GetWords7556(n, words);
        (void)a.GetBytes7624(n, bytes);
        (void)a.GetEntries10249(n8, fives);
        (void)a.GetEntry10436(15, std::span(big).first<24>());
        (void)a.RemoveEntry10436(15);
        (void)a.SetEntry10436(15, RangeEntry(1));
        (void)a.GetEntryAddress10938(2, place);
        (void)a.GetEntry11144(std::span(big).first<68>(), 2);
        (void)a.AddEntry10938(std::span(big).first<68>());
        (void)a.GetBlock12354(2, n, &place);
        (void)a.SetBlock12354(2, 1, big);
        (void)a.GetEntry278(7, std::span(big).first<7>());
        (void)a.AddEntry278(std::span(big).first<7>());
        (void)a.GetEntry2385(7, words[0]);
        (void)a.AddEntry2385(1);
        (void)a.FindEntry9407(1, std::span(big).first<8>());
        (void)a.IsArea7499BlockValid();
    });
}

TEST(CPIBAccessor_BrivoCorruptTest, EveryTruncatedPrefixGivesAStatus)
{
    const std::vector<uint8_t> built = test::BuiltBrivoPib();
    for (size_t n = 0; n < built.size(); ++n) {
        auto block = Exact(built, n);
        Brivo acc;
        const PIBStatus s = acc.Attach({block.get(), n});
        ASSERT_TRUE(s == PIBStatus::PIB_WRONG_LENGTH || s == PIBStatus::PIB_VERSION_MISMATCH) << n;
        std::array<uint8_t, 16> key{};
        const PIBStatus nmk = acc.GetNMKCompat(key);
        ASSERT_TRUE(nmk == kOk ? n >= 116 : true) << n;
        EXPECT_NE(acc.BuildDefaultPIB(), kOk);
        EXPECT_EQ(acc.ClearAllAreas() == kOk, n >= Brivo::kBuilderBytes); // it needs only the areas
        (void)acc.ResetPackedValues2608();
        (void)acc.SetText15573Compat(std::array<uint8_t, 65>{});
        (void)acc.SetKeyMode10409Compat(1, key);
        uint8_t mode = 0;
        (void)acc.GetKeyMode10409Compat(mode, key);
        (void)acc.SetFlag10820Compat(true);
    }
}

} // namespace

namespace test::plain {

template <>
std::vector<GetterCase<CPIBAccessor_Brivo>> PlainFamily<CPIBAccessor_Brivo>::GetterCases()
{
    return halvex::GetterCases();
}

template <>
const std::map<std::string, uint32_t>& PlainFamily<CPIBAccessor_Brivo>::DefaultValues()
{
    return kDefaultValues;
}

template <>
const std::map<std::string, Out>& PlainFamily<CPIBAccessor_Brivo>::DefaultBytes()
{
    return kDefaultBytes;
}

template <>
uint32_t PlainFamily<CPIBAccessor_Brivo>::TextLength(uint32_t offset)
{
    return offset == 15477 ? 27 : offset == 15573 ? 1 : 0;
}

} // namespace test::plain
} // namespace halvex
