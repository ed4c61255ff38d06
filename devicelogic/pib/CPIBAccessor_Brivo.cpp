#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <algorithm>
#include <cstring>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kPackedBits = 10;
constexpr uint32_t kPackedMask = 0x3FF;
constexpr uint32_t kPackedDefault = 512;
constexpr uint32_t kWindow2576 = 2576;
constexpr uint32_t kRecord11464 = 11464;

bool TextArea11564Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::TextAreaRule(block, CPIBAccessor_Brivo::kLayout);
}

bool Brivo7992Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::Rule7992(block, kBrivo7992Rules);
}

bool Brivo8200Rule(std::span<const uint8_t> block)
{
    return CPIBPlainAccessor::Rule8200(block, kBrivo8200Rules);
}

const PibFamily kBrivoFamily{kBrivoConstants, &CPIBAccessor_Brivo::ValidatePIBImage,
                             &CPIBAccessor_Brivo::CrossFieldRule};

// The packed array as 900 little-endian words: value i at bits 10 i..10 i + 9,
// its low bits in word 10 i / 32 and, past bit 31, the rest at the bottom
// of the next word.
void StorePacked(std::span<uint8_t> packed, uint32_t index, uint32_t value)
{
    const uint32_t bit = index * kPackedBits;
    uint8_t* word = packed.data() + 4 * (bit / 32);
    const uint32_t shift = bit % 32;
    const uint32_t v = value & kPackedMask;
    StoreLe32(word, (LoadLe32(word) & ~(kPackedMask << shift)) | (v << shift));
    const uint32_t inFirst = 32 - shift;
    if (inFirst < kPackedBits) {
        const uint32_t rest = kPackedMask >> inFirst;
        StoreLe32(word + 4, (LoadLe32(word + 4) & ~rest) | (v >> inFirst));
    }
}

uint32_t LoadPacked(std::span<const uint8_t> packed, uint32_t index)
{
    const uint32_t bit = index * kPackedBits;
    const uint8_t* word = packed.data() + 4 * (bit / 32);
    const uint32_t shift = bit % 32;
    uint32_t v = (LoadLe32(word) >> shift) & kPackedMask;
    const uint32_t inFirst = 32 - shift;
    if (inFirst < kPackedBits) {
        v |= (LoadLe32(word + 4) & (kPackedMask >> inFirst)) << inFirst;
    }
    return v;
}

// Offsets inside the 11464 record that its setter writes and getter reads,
// with the range of each u32 (bytes 0..2 are any byte).
struct RecordValue {
    uint32_t at;
    uint32_t min;
    uint32_t max;
};
constexpr RecordValue kRecord11464Values[] = {{4, 0, 4095},     {16, 5, 100},       {20, 1, 700},
                                              {32, 100, 600000}, {40, 100, 600000}, {48, 1, 600},
                                              {56, 100, 120000}, {64, 1, 600},      {68, 10, 50}};

constexpr PibField kRaw9981 = PibRaw(HALVEX_BRIVO_ROW(Quarter9981));
constexpr PibField kRaw9982 = PibRaw(HALVEX_BRIVO_ROW(Quarter9982));
constexpr PibField kRaw9985 = PibRaw(HALVEX_BRIVO_ROW(Quarter9985));

const PibField& P(PlainField f)
{
    return kPlainFields[static_cast<size_t>(f)];
}

const PibField& B(BrivoField f)
{
    return kBrivoFields[static_cast<size_t>(f)];
}

} // namespace

const PlainTailLayout CPIBAccessor_Brivo::kLayout{11565,
                                                  11824,
                                                  12081,
                                                  {12348, 12354, kSharedBufferSize},
                                                  {15192, 15263, 15279, PibSourceRule::Always, false},
                                                  kMulticastList,
                                                  kSecondList,
                                                  15573};

constinit const std::array<PlainPibArea, 21> CPIBAccessor_Brivo::kAreas =
    AreaTable({&Rule2572, &Brivo7992Rule, &Brivo8200Rule, &Rule10888}, std::array<PlainPibArea, 3>{{
                                                                           {11464, 100, nullptr},
                                                                           {11564, 4096, &TextArea11564Rule},
                                                                           {15660, 692, nullptr},
                                                                       }});

CPIBAccessor_Brivo::CPIBAccessor_Brivo() : CPIBPlainAccessor(kBrivoFamily, kLayout) {}

bool CPIBAccessor_Brivo::ValidatePIBImage(std::span<const uint8_t> block)
{
    return WalkAreas(block, kAreas);
}

bool CPIBAccessor_Brivo::CrossFieldRule(std::span<const uint8_t> block)
{
    if (!RangeInside(kByte11364, 1, block.size())) {
        return false;
    }
    const bool mode = LoadLe16(block.data() + kWord10888) == 0x8000 || (block[kByte11364] & 0x01) != 0;
    return !(mode && CrossFieldCommonPart(block));
}

bool CPIBAccessor_Brivo::IsValidWindow(std::span<const uint8_t> record)
{
    if (record.size() < 24) {
        return false;
    }
    const uint32_t start = LoadLe32(record.data() + 4);
    const uint32_t end = LoadLe32(record.data() + 8);
    return LoadLe32(record.data()) == 0 || (start < kPackedCount && end < kPackedCount && start < end);
}

bool CPIBAccessor_Brivo::Rule2572(std::span<const uint8_t> block)
{
    if (!RangeInside(2572, 4927, block.size())) {
        return false;
    }
    // The device reads the array as aligned words: the buffer's place in
    // memory is part of the rule.
    const bool aligned = reinterpret_cast<std::uintptr_t>(block.data() + kPackedValues) % 4 == 0;
    const uint32_t selector = LoadLe32(block.data() + 2604);
    return LoadLe32(block.data() + 2572) <= 17 && aligned && selector <= 1 &&
           IsValidWindow(block.subspan(kWindow2576, 24));
}

bool CPIBAccessor_Brivo::Rule10888(std::span<const uint8_t> block)
{
    if (!RangeInside(10888, 512, block.size())) {
        return false;
    }
    const uint32_t mode = LoadLe16(block.data() + kWord10888);
    const uint64_t value = LoadLe32(block.data() + 10890);
    const uint64_t limit = LoadLe32(block.data() + 11354);
    if (mode == 0x8000) {
        return true;
    }
    if (mode == 0) {
        if ((block[kByte11364] & 0x01) == 0) {
            return true;
        }
        if (!InRange(value, 4, 10) || !InRange(limit, 11, 14)) {
            return false;
        }
    } else if (mode == 2048) {
        // 100 x the value taken in 64 bits: no wrap past 2^32.
        const bool known = value == 30 || value == 150 || (block[11363] != 0 && value <= 144000);
        if (limit >= 100 * value || !known) {
            return false;
        }
    } else {
        return false;
    }
    if (block[10898] != 0 && block[10899] > 11) {
        return false;
    }
    return CheckItemList(block, kTable10938, kBrivoItemRules, true) &&
           CheckItemList(block, kTable11144, kBrivoItemRules, false);
}

bool CPIBAccessor_Brivo::CheckRecordMac(std::span<const uint8_t, 6> mac)
{
    if (IsMulticastMac(mac)) {
        return false;
    }
    const PibMac zero{};
    return !MacEquals(mac, zero) && std::none_of(kPibReservedMacs.begin(), kPibReservedMacs.begin() + 3,
                                                 [mac](const PibMac& reserved) { return MacEquals(mac, reserved); });
}

bool CPIBAccessor_Brivo::CheckGroupSums(std::span<const uint8_t> at)
{
    constexpr size_t kSecondGroup = kSecondList - kMulticastList; // 204
    return ListCountsFit(at, 0) && ListCountsFit(at, kSecondGroup);
}

size_t CPIBAccessor_Brivo::CopyUpToFour(std::span<char, 5> dst, const char* src)
{
    const size_t n = src != nullptr ? strnlen(src, 4) : 0;
    std::copy_n(src, n, dst.begin());
    dst[n] = 0;
    return n;
}

void CPIBAccessor_Brivo::ResetPackedArray()
{
    const std::span<uint8_t> packed = Block().subspan(kPackedValues, kPackedBytes);
    for (uint32_t i = 0; i < kPackedCount; ++i) {
        StorePacked(packed, i, kPackedDefault);
    }
}

PIBStatus CPIBAccessor_Brivo::ClearAllAreas()
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    if (!Fits(0, kBuilderBytes)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    const std::span<uint8_t> block = Block();
    for (const PlainPibArea& area : kAreas) {
        std::fill_n(block.begin() + area.offset, area.size, uint8_t{0});
    }
    ResetPackedArray();
    return PIBStatus::PIB_OK;
}

// ---- area 2572 ----------------------------------------------------------------

PIBStatus CPIBAccessor_Brivo::SetBlock2576(std::span<const uint8_t, 24> record)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!IsValidWindow(record)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(F(BrivoField::Block2576), record);
}

PIBStatus CPIBAccessor_Brivo::SetPackedValues2608(std::span<const uint32_t> values)
{
    // Every refusal, the gate's included, is 8.
    std::span<uint8_t> packed;
    if (values.data() == nullptr || values.size() != kPackedCount ||
        GatedBytes(kPackedValues, kPackedBytes, packed) != PIBStatus::PIB_OK) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    for (uint32_t i = 0; i < kPackedCount; ++i) {
        StorePacked(packed, i, values[i]);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Brivo::GetPackedValues2608(std::span<uint32_t> values) const
{
    std::span<uint8_t> packed;
    if (values.data() == nullptr || values.size() != kPackedCount ||
        GatedBytes(kPackedValues, kPackedBytes, packed) != PIBStatus::PIB_OK) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    for (uint32_t i = 0; i < kPackedCount; ++i) {
        values[i] = LoadPacked(packed, i);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Brivo::ResetPackedValues2608()
{
    std::span<uint8_t> packed;
    if (const PIBStatus s = AreaBytes(kPackedValues, kPackedBytes, packed); s != PIBStatus::PIB_OK) {
        return s;
    }
    ResetPackedArray();
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Brivo::GetPackedArea2608(std::span<const uint8_t>& area, uint32_t& length) const
{
    return GetTablePlace(kPackedValues, kPackedBytes, area, length);
}

// ---- areas 396 and 7992 ----------------------------------------------------------

PIBStatus CPIBAccessor_Brivo::GetByte435(int32_t& v) const
{
    uint32_t stored = 0;
    if (const PIBStatus s = GetField(F(BrivoField::Byte435), stored); s != PIBStatus::PIB_OK) {
        return s;
    }
    v = static_cast<int8_t>(stored);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Brivo::SetMode8012(uint32_t mode, uint32_t value)
{
    const PibField& modeRow = P(PlainField::Mode8012);
    if (mode != 1 && mode != 3) {
        return SetField(modeRow, mode);
    }
    return SetFields({{&modeRow, mode}, {&P(PlainField::Value8013), std::clamp(value, 2453u, 10027u)}});
}

PIBStatus CPIBAccessor_Brivo::GetMode8012(uint32_t& mode, uint32_t& value) const
{
    return GetFields<uint32_t, uint32_t>({&P(PlainField::Mode8012), &P(PlainField::Value8013)}, mode, value);
}

PIBStatus CPIBAccessor_Brivo::SetRecord8026(std::span<const uint8_t, 20> record)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!IsValidRecord8026(record, kBrivo7992Rules.record8034Min)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(F(BrivoField::Record8026), record);
}

// ---- area 8200 ----------------------------------------------------------------

PIBStatus CPIBAccessor_Brivo::SetBits8201(bool bit7, bool bit6, bool bit5, uint32_t low5)
{
    return SetFields({{&F(BrivoField::Bit8201_7), bit7}, {&F(BrivoField::Bit8201_6), bit6},
                      {&F(BrivoField::Bit8201_5), bit5}, {&F(BrivoField::Bits8201Low), low5 & 0x1Fu}});
}

PIBStatus CPIBAccessor_Brivo::GetBits8201(uint8_t& bit7, uint8_t& bit6, uint8_t& bit5, uint8_t& low5) const
{
    return GetFields<uint8_t, uint8_t, uint8_t, uint8_t>({&F(BrivoField::Bit8201_7), &F(BrivoField::Bit8201_6),
                                                          &F(BrivoField::Bit8201_5), &F(BrivoField::Bits8201Low)},
                                                         bit7, bit6, bit5, low5);
}

PIBStatus CPIBAccessor_Brivo::SetEntry8206(std::span<const uint8_t, 30> record)
{
    return SetEntry30(record[0], record.subspan<4, 26>());
}

PIBStatus CPIBAccessor_Brivo::SetEntry9407(uint32_t a, uint32_t b, uint32_t /*unused*/)
{
    return SetEntry11(kBrivoEntries9407, a, b);
}

PIBStatus CPIBAccessor_Brivo::SetRecord9981(std::span<const uint8_t, 5> record)
{
    return SetFields({{&kRaw9981, record[0]}, {&kRaw9982, record[1]}, {&kRaw9985, record[4]}});
}

PIBStatus CPIBAccessor_Brivo::GetRecord9981(std::span<uint8_t, 5> record) const
{
    return GetFields<uint8_t, uint8_t, uint8_t>({&kRaw9981, &kRaw9982, &kRaw9985}, record[0], record[1], record[4]);
}

PIBStatus CPIBAccessor_Brivo::SetScaled9981(uint32_t a, uint32_t b)
{
    return SetFields({{&F(BrivoField::Quarter9981), a}, {&F(BrivoField::Quarter9982), b}});
}

PIBStatus CPIBAccessor_Brivo::GetScaled9981(uint32_t& a, uint32_t& b) const
{
    return GetFields<uint32_t, uint32_t>({&F(BrivoField::Quarter9981), &F(BrivoField::Quarter9982)}, a, b);
}

PIBStatus CPIBAccessor_Brivo::SetGroup10023(uint16_t w10023, uint16_t w10025, uint16_t w10027, uint32_t v10031,
                                            uint32_t v10035, uint16_t w10039, uint16_t w10041, uint8_t b10043,
                                            uint32_t v10047)
{
    return SetFields({{&P(PlainField::Word10023), w10023},
                      {&P(PlainField::Word10025), w10025},
                      {&P(PlainField::Word10027), w10027},
                      {&P(PlainField::Value10031), v10031},
                      {&P(PlainField::Value10035), v10035},
                      {&P(PlainField::Word10039), w10039},
                      {&P(PlainField::Word10041), w10041},
                      {&B(BrivoField::Byte10043), b10043},
                      {&B(BrivoField::Value10047), v10047}});
}

PIBStatus CPIBAccessor_Brivo::GetGroup10023(uint16_t& w10023, uint16_t& w10025, uint16_t& w10027,
                                            uint32_t& v10031, uint32_t& v10035, uint16_t& w10039,
                                            uint16_t& w10041, uint8_t& b10043, uint32_t& v10047) const
{
    return GetFields<uint16_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t, uint8_t, uint32_t>(
        {&P(PlainField::Word10023), &P(PlainField::Word10025), &P(PlainField::Word10027), &P(PlainField::Value10031),
         &P(PlainField::Value10035), &P(PlainField::Word10039), &P(PlainField::Word10041), &B(BrivoField::Byte10043),
         &B(BrivoField::Value10047)},
        w10023, w10025, w10027, v10031, v10035, w10039, w10041, b10043, v10047);
}

PIBStatus CPIBAccessor_Brivo::SetGroup10073(uint16_t w10073, uint16_t w10075, uint16_t w10079)
{
    return SetFields({{&P(PlainField::Word10073), w10073},
                      {&P(PlainField::Word10075), w10075},
                      {&B(BrivoField::Word10079), w10079}});
}

PIBStatus CPIBAccessor_Brivo::GetGroup10073(uint16_t& w10073, uint16_t& w10075, uint16_t& w10079) const
{
    return GetFields<uint16_t, uint16_t, uint16_t>(
        {&P(PlainField::Word10073), &P(PlainField::Word10075), &B(BrivoField::Word10079)}, w10073, w10075, w10079);
}

PIBStatus CPIBAccessor_Brivo::SetGroup10153(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return SetFields({{&B(BrivoField::Word10153), a},
                      {&B(BrivoField::Word10155), b},
                      {&B(BrivoField::Word10157), c},
                      {&B(BrivoField::Word10159), d}});
}

PIBStatus CPIBAccessor_Brivo::GetGroup10153(uint16_t& a, uint16_t& b, uint16_t& c, uint16_t& d) const
{
    return GetFields<uint16_t, uint16_t, uint16_t, uint16_t>({&B(BrivoField::Word10153), &B(BrivoField::Word10155),
                                                              &B(BrivoField::Word10157), &B(BrivoField::Word10159)},
                                                             a, b, c, d);
}

// ---- area 10888 ----------------------------------------------------------------

PIBStatus CPIBAccessor_Brivo::SetWord10888(uint32_t v)
{
    if (v != 0 && v != 2048) {
        if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetFields({{&P(PlainField::Word10888), v}, {&B(BrivoField::Bits11364Bit0), 0}});
}

PIBStatus CPIBAccessor_Brivo::SetBits11364Bit0()
{
    return SetFields({{&P(PlainField::Word10888), 0}, {&B(BrivoField::Bits11364Bit0), 1}});
}

// ---- area 11464 ----------------------------------------------------------------

PIBStatus CPIBAccessor_Brivo::SetRecord11464(std::span<const uint8_t, 100> record)
{
    std::span<uint8_t> area;
    if (const PIBStatus s = GatedBytes(kRecord11464, 100, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    const bool valid = std::all_of(std::begin(kRecord11464Values), std::end(kRecord11464Values),
                                   [&](const RecordValue& f) {
                                       return InRange(LoadLe32(record.data() + f.at), f.min, f.max);
                                   });
    if (!valid) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::copy_n(record.begin(), 3, area.begin());
    for (const RecordValue& f : kRecord11464Values) {
        std::copy_n(record.begin() + f.at, 4, area.begin() + f.at);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Brivo::GetRecord11464(std::span<uint8_t, 100> record) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = GatedBytes(kRecord11464, 100, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::copy_n(area.begin(), 3, record.begin());
    for (const RecordValue& f : kRecord11464Values) {
        std::copy_n(area.begin() + f.at, 4, record.begin() + f.at);
    }
    return PIBStatus::PIB_OK;
}

} // namespace halvex
