// CPIBPlainAccessor: the hand-written operations of the areas from 268 to
// 11463 that both plain blocks lay out alike.
#include "devicelogic/pib/CPIBPlainAccessor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/PibHeader.h"

namespace halvex {

namespace {

constexpr uint32_t kGroup268 = 268;
constexpr uint32_t kGroup268Size = 128;
constexpr uint32_t kEntry7Size = 7;
constexpr std::array<uint8_t, 6> kGroupDefaultMac{0x00, 0xB0, 0x52, 0xDA, 0xDA, 0x01};
constexpr uint32_t kArea7499Block = 7500;
constexpr uint32_t kArea7499BlockSize = 192;
constexpr uint32_t kCount7552 = 7552;
constexpr uint32_t kWords7556 = 7556;
constexpr uint32_t kCount7620 = 7620;
constexpr uint32_t kBytes7624 = 7624;
constexpr uint32_t kListLimit = 32;
constexpr uint32_t kMasks8106 = 8106;
constexpr uint32_t kTriple8118 = 8118;
constexpr uint32_t kEntries8206 = 8206;
constexpr uint32_t kEntry30Size = 30;
constexpr uint32_t kEntries30 = 40;
constexpr uint32_t kEntries9407 = 9407;
constexpr uint32_t kCount9406 = 9406;
constexpr uint32_t kEntry11Size = 11;
constexpr uint32_t kSerial11420 = 11420;
constexpr uint32_t kSerialSize = 12; // 8 bytes of record, 4 apart
constexpr uint32_t kSerialRecords = 3;

const PibField& Row(PlainField f)
{
    return kPlainFields[static_cast<size_t>(f)];
}

// The stored forms the range tests do not apply to.
constexpr PibField kRaw7720 = PibRaw(HALVEX_PLAIN_ROW(Value7720));
constexpr PibField kRaw7974 = PibRaw(HALVEX_PLAIN_ROW(Value7974));

} // namespace

std::array<uint8_t, 8> CPIBPlainAccessor::Pair(uint32_t a, uint32_t b)
{
    std::array<uint8_t, 8> pair{};
    StoreLe32(pair.data(), a);
    StoreLe32(pair.data() + 4, b);
    return pair;
}

bool CPIBPlainAccessor::IsValidEntry7(std::span<const uint8_t> entry)
{
    return entry.size() >= kEntry7Size && entry[0] != 0 && entry[0] != 255 && (entry[1] & 0x01) == 0;
}

// ---- group 268 ----------------------------------------------------------------

PIBStatus CPIBPlainAccessor::GroupGate() const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = GatedBytes(kGroup268, kGroup268Size, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    return area[0] == 1 ? PIBStatus::PIB_OK : PIBStatus::PIB_FEATURE_OFF;
}

PIBStatus CPIBPlainAccessor::SetGroupField(const PibField& f, uint32_t v)
{
    if (const PIBStatus s = GroupGate(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return SetField(f, v);
}

PIBStatus CPIBPlainAccessor::GetGroupField(const PibField& f, uint8_t& v) const
{
    if (const PIBStatus s = GroupGate(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return GetNarrow(f, v);
}

PIBStatus CPIBPlainAccessor::EnableGroup268()
{
    std::span<uint8_t> area;
    if (const PIBStatus s = GatedBytes(kGroup268, kGroup268Size, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::fill(area.begin(), area.end(), uint8_t{0});
    area[269 - kGroup268] = 2;
    area[276 - kGroup268] = 5;
    std::copy(kGroupDefaultMac.begin(), kGroupDefaultMac.end(), area.begin() + (270 - kGroup268));
    area[0] = 1; // last: the group is on only once its defaults stand
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::DisableGroup268()
{
    std::span<uint8_t> area;
    if (const PIBStatus s = GatedBytes(kGroup268, kGroup268Size, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::fill(area.begin(), area.end(), uint8_t{0});
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetUnicastMac(PIBStatus gate, const PibField& f, std::span<const uint8_t, 6> mac)
{
    if (gate != PIBStatus::PIB_OK) {
        return gate;
    }
    if (IsMulticastMac(mac)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(f, mac);
}

PIBStatus CPIBPlainAccessor::SetMac270(std::span<const uint8_t, 6> mac)
{
    return SetUnicastMac(GroupGate(), Row(PlainField::Mac270), mac);
}

PIBStatus CPIBPlainAccessor::GetMac270(std::span<uint8_t, 6> mac) const
{
    if (const PIBStatus s = GroupGate(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return GetField(Row(PlainField::Mac270), mac);
}

PIBStatus CPIBPlainAccessor::AddEntry278(std::span<const uint8_t, 7> entry)
{
    if (const PIBStatus s = GroupGate(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return TableAdd(kList278, entry);
}

PIBStatus CPIBPlainAccessor::AddMacEntry278(uint8_t byte0, std::span<const uint8_t, 6> mac)
{
    std::array<uint8_t, kEntry7Size> entry{};
    entry[0] = byte0;
    std::copy(mac.begin(), mac.end(), entry.begin() + 1);
    return AddEntry278(entry);
}

PIBStatus CPIBPlainAccessor::ClearEntries278()
{
    if (const PIBStatus s = GroupGate(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return TableClear(kList278);
}

PIBStatus CPIBPlainAccessor::GetEntry278(uint32_t index, std::span<uint8_t, 7> entry) const
{
    if (const PIBStatus s = GroupGate(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return TableGet(kList278, index, entry);
}

// ---- areas 396 and 524 -----------------------------------------------------------

PIBStatus CPIBPlainAccessor::SetBytes409(uint32_t a, uint32_t b)
{
    return SetFields({{&Row(PlainField::Byte409), a & 0xFFu}, {&Row(PlainField::Byte410), b & 0xFFu}});
}

PIBStatus CPIBPlainAccessor::GetBytes409(uint8_t& a, uint8_t& b) const
{
    return GetFields<uint8_t, uint8_t>({&Row(PlainField::Byte409), &Row(PlainField::Byte410)}, a, b);
}

PIBStatus CPIBPlainAccessor::SetMapHalf(uint32_t half, uint8_t index, uint8_t priority)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index > 7) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetMapField(Row(PlainField::Map548), 8 * half + index, priority);
}

PIBStatus CPIBPlainAccessor::GetMapHalf(uint32_t half, uint8_t slot, uint8_t& priority) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (slot > 7) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    uint32_t v = 0;
    const PIBStatus s = GetMapField(Row(PlainField::Map548), 8 * half + slot, v);
    if (s == PIBStatus::PIB_OK) {
        priority = static_cast<uint8_t>(v);
    }
    return s;
}

PIBStatus CPIBPlainAccessor::AddEntry2385(uint16_t v)
{
    std::array<uint8_t, 2> entry{};
    StoreLe16(entry.data(), v);
    return TableAdd(kList2385, entry);
}

PIBStatus CPIBPlainAccessor::GetCapacity2384(uint8_t& capacity) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    capacity = static_cast<uint8_t>(kList2385.capacity);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetEntry2385(uint32_t index, uint16_t& v) const
{
    std::array<uint8_t, 2> entry{};
    const PIBStatus s = TableGet(kList2385, index, entry);
    if (s == PIBStatus::PIB_OK) {
        v = LoadLe16(entry.data());
    }
    return s;
}

// ---- area 7499 to 7864 ----------------------------------------------------------

PIBStatus CPIBPlainAccessor::SetArea7499Block(std::span<const uint8_t, 192> block)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kArea7499Block, kArea7499BlockSize, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::copy(block.begin(), block.end(), place.begin());
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetArea7499BlockAddress(std::span<const uint8_t>& block) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kArea7499Block, kArea7499BlockSize, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    block = place;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::IsArea7499BlockValid() const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return Rule7499(Block()) ? PIBStatus::PIB_OK : PIBStatus::PIB_FIELD_ABSENT;
}

namespace {

// A count and min(n, 32) items of `size` bytes copied behind it.
PIBStatus SetCountedItems(const CPIBAccessorBase& a, uint32_t countOffset, uint32_t itemsOffset, uint32_t size,
                          uint32_t n, std::span<const uint8_t> items)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = a.GatedBytes(countOffset, itemsOffset - countOffset + kListLimit * size, place);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t count = std::min(n, kListLimit);
    if (items.size() < uint64_t{count} * size) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    StoreLe32(place.data(), count);
    std::copy_n(items.begin(), count * size, place.begin() + (itemsOffset - countOffset));
    return PIBStatus::PIB_OK;
}

// The stored count and that many items; above 32: 12, nothing written.
PIBStatus GetCountedItems(const CPIBAccessorBase& a, uint32_t countOffset, uint32_t itemsOffset, uint32_t size,
                          uint32_t& count, std::span<uint8_t> items)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = a.GatedBytes(countOffset, itemsOffset - countOffset + kListLimit * size, place);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t stored = LoadLe32(place.data());
    if (stored > kListLimit) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    count = stored;
    std::copy_n(place.begin() + (itemsOffset - countOffset), stored * size, items.begin());
    return PIBStatus::PIB_OK;
}

} // namespace

PIBStatus CPIBPlainAccessor::SetWords7556(uint32_t n, std::span<const uint16_t> values)
{
    std::array<uint8_t, 2 * kListLimit> bytes{};
    const size_t taken = std::min<size_t>(values.size(), kListLimit);
    for (size_t i = 0; i < taken; ++i) {
        StoreLe16(bytes.data() + 2 * i, values[i]);
    }
    return SetCountedItems(*this, kCount7552, kWords7556, 2, n, std::span(bytes).first(2 * taken));
}

PIBStatus CPIBPlainAccessor::SetBytes7624(uint32_t n, std::span<const uint8_t> bytes)
{
    return SetCountedItems(*this, kCount7620, kBytes7624, 1, n, bytes);
}

PIBStatus CPIBPlainAccessor::GetWords7556(uint32_t& count, std::span<uint16_t, 32> values) const
{
    std::array<uint8_t, 2 * kListLimit> bytes{};
    uint32_t n = 0;
    if (const PIBStatus s = GetCountedItems(*this, kCount7552, kWords7556, 2, n, bytes); s != PIBStatus::PIB_OK) {
        return s;
    }
    count = n;
    for (uint32_t i = 0; i < n; ++i) {
        values[i] = LoadLe16(bytes.data() + 2 * i);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetBytes7624(uint32_t& count, std::span<uint8_t, 32> bytes) const
{
    return GetCountedItems(*this, kCount7620, kBytes7624, 1, count, bytes);
}

PIBStatus CPIBPlainAccessor::SetKey7700(std::span<const uint8_t, 16> key)
{
    return SetFields({{&Row(PlainField::Key7700), 0, key}, {&Row(PlainField::Flag7696), 1}});
}

PIBStatus CPIBPlainAccessor::GetKey7700(std::span<uint8_t, 16> key) const
{
    if (const PIBStatus s = IsFieldSet(Row(PlainField::Flag7696)); s != PIBStatus::PIB_OK) {
        return s == PIBStatus::PIB_FIELD_ABSENT ? PIBStatus::PIB_OUT_OF_RANGE : s;
    }
    return GetField(Row(PlainField::Key7700), key);
}

PIBStatus CPIBPlainAccessor::SetValue7720(bool enable, uint32_t period)
{
    if (!enable) {
        return SetFields({{&Row(PlainField::Flag7716), 0}, {&kRaw7720, 1440}});
    }
    return SetFields({{&Row(PlainField::Flag7716), 1}, {&Row(PlainField::Value7720), period}});
}

PIBStatus CPIBPlainAccessor::GetPair7865(uint8_t selector, uint8_t& v) const
{
    // Bits 4..7 pick the word, bits 0..3 the 2-bit slot in it: value `selector`.
    uint32_t out = 0;
    const PIBStatus s = GetMapField(Row(PlainField::Map7865), selector, out);
    if (s == PIBStatus::PIB_OK) {
        v = static_cast<uint8_t>(out);
    }
    return s;
}

PIBStatus CPIBPlainAccessor::SetValue7974(uint32_t v)
{
    return SetFields({{&Row(PlainField::Value7974), v}, {&Row(PlainField::Flag7970), 1}});
}

PIBStatus CPIBPlainAccessor::GetValue7974(uint32_t& v) const
{
    if (const PIBStatus s = IsFieldSet(Row(PlainField::Flag7970)); s != PIBStatus::PIB_OK) {
        return s;
    }
    return GetField(kRaw7974, v);
}

// ---- areas 7992 to 8136 ----------------------------------------------------------

PIBStatus CPIBPlainAccessor::SetValue8060Or8064(bool first, uint32_t v)
{
    return SetField(first ? Row(PlainField::Value8060) : Row(PlainField::Value8064), v);
}

PIBStatus CPIBPlainAccessor::GetValue8060Or8064(uint8_t select, uint32_t& v) const
{
    return GetField(select != 0 ? Row(PlainField::Value8060) : Row(PlainField::Value8064), v);
}

PIBStatus CPIBPlainAccessor::SetOption8084Bit3(bool on, uint32_t a, uint32_t b)
{
    if (on && (a == 0 || b == 0)) {
        if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetFields({{&Row(PlainField::Option8084Bit3), on}, {&Row(PlainField::Value8086), a},
                      {&Row(PlainField::Value8090), b}});
}

PIBStatus CPIBPlainAccessor::SetOption8084Bit4(bool on, uint32_t v)
{
    if (on && v == 0) {
        if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetFields({{&Row(PlainField::Option8084Bit4), on}, {&Row(PlainField::Value8094), v}});
}

PIBStatus CPIBPlainAccessor::SetOption8084Bit5(bool on, uint32_t a, uint32_t b)
{
    if (on && (a == 0 || b == 0)) {
        if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetFields({{&Row(PlainField::Option8084Bit5), on}, {&Row(PlainField::Value8098), a},
                      {&Row(PlainField::Value8102), b}});
}

PIBStatus CPIBPlainAccessor::GetOption8084Bit3(bool& on, uint32_t& a, uint32_t& b) const
{
    return GetFields<bool, uint32_t, uint32_t>(
        {&Row(PlainField::Option8084Bit3), &Row(PlainField::Value8086), &Row(PlainField::Value8090)}, on, a, b);
}

PIBStatus CPIBPlainAccessor::GetOption8084Bit4(bool& on, uint32_t& v) const
{
    return GetFields<bool, uint32_t>({&Row(PlainField::Option8084Bit4), &Row(PlainField::Value8094)}, on, v);
}

PIBStatus CPIBPlainAccessor::GetOption8084Bit5(bool& on, uint32_t& a, uint32_t& b) const
{
    return GetFields<bool, uint32_t, uint32_t>(
        {&Row(PlainField::Option8084Bit5), &Row(PlainField::Value8098), &Row(PlainField::Value8102)}, on, a, b);
}

PIBStatus CPIBPlainAccessor::SetMask8106(uint32_t field, uint32_t index, uint32_t value)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    // 2^(k+1) - 1 for code k = 0..5.
    const bool mask = value != 0 && value <= 63 && (value & (value + 1)) == 0;
    if (field > 3 || index > 3 || !mask) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const auto code = static_cast<uint32_t>(std::popcount(value) - 1);
    return SetField(PibBits(kMasks8106 + 2 * index, 2, static_cast<uint8_t>(3 * field), 3, 0, 7), code);
}

PIBStatus CPIBPlainAccessor::GetMask8106(uint32_t field, uint32_t index, uint32_t& value) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (field > 3 || index > 3) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    uint32_t code = 0;
    if (const PIBStatus s = GetField(PibBits(kMasks8106 + 2 * index, 2, static_cast<uint8_t>(3 * field), 3, 0, 7), code);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    if (code > 5) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    value = (2u << code) - 1;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetTriple8118(uint8_t a, uint8_t b, uint8_t c)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kTriple8118, 3, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (a == 0 || b == 0 || c == 0) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    place[0] = a;
    place[1] = b;
    place[2] = c;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetTriple8118(uint8_t& a, uint8_t& b, uint8_t& c) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kTriple8118, 3, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (place[0] == 0 || place[1] == 0 || place[2] == 0) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    a = place[0];
    b = place[1];
    c = place[2];
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetPercentages8123(uint32_t a, uint32_t b)
{
    if (uint64_t{a} + b > 100) {
        if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetFields({{&Row(PlainField::Byte8123), a}, {&Row(PlainField::Byte8124), b}});
}

PIBStatus CPIBPlainAccessor::GetPercentages8123(uint32_t& a, uint32_t& b) const
{
    uint32_t first = 0;
    uint32_t second = 0;
    if (const PIBStatus s = GetFields<uint32_t, uint32_t>({&Row(PlainField::Byte8123), &Row(PlainField::Byte8124)},
                                                          first, second);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    if (first > 100 || second > 100 || first + second > 100) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    a = first;
    b = second;
    return PIBStatus::PIB_OK;
}

// ---- area 8200 ----------------------------------------------------------------

PIBStatus CPIBPlainAccessor::SetGroup9987(uint8_t a, uint8_t b, uint8_t c, bool flag)
{
    return SetFields({{&Row(PlainField::Byte9987), a}, {&Row(PlainField::Byte9988), b}, {&Row(PlainField::Byte9989), c},
                      {&Row(PlainField::Flag9990), flag}});
}

PIBStatus CPIBPlainAccessor::GetGroup9987(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& flag) const
{
    return GetFields<uint8_t, uint8_t, uint8_t, uint8_t>({&Row(PlainField::Byte9987), &Row(PlainField::Byte9988),
                                                          &Row(PlainField::Byte9989), &Row(PlainField::Flag9990)},
                                                         a, b, c, flag);
}

PIBStatus CPIBPlainAccessor::SetPair9992(uint32_t a, uint32_t b)
{
    return SetFields({{&Row(PlainField::Value9992), a}, {&Row(PlainField::Value9996), b}});
}

PIBStatus CPIBPlainAccessor::GetPair9992(uint32_t& a, uint32_t& b) const
{
    return GetFields<uint32_t, uint32_t>({&Row(PlainField::Value9992), &Row(PlainField::Value9996)}, a, b);
}

PIBStatus CPIBPlainAccessor::SetWords(const PibField& first, const PibField& second, uint16_t a, uint16_t b)
{
    return SetFields({{&first, a}, {&second, b}});
}

PIBStatus CPIBPlainAccessor::GetWords(const PibField& first, const PibField& second, uint16_t& a, uint16_t& b) const
{
    return GetFields<uint16_t, uint16_t>({&first, &second}, a, b);
}

PIBStatus CPIBPlainAccessor::SetEntry30(uint32_t index, std::span<const uint8_t, 26> bytes)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = GatedBytes(kEntries8206, kEntries30 * kEntry30Size, table); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEntries30) {
        return PIBStatus::PIB_TABLE_FULL;
    }
    // Bytes 26..29 of the slot are not the setter's.
    std::copy(bytes.begin(), bytes.end(), table.begin() + index * kEntry30Size);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetEntry8206(uint8_t index, std::span<uint8_t, 26> entry) const
{
    std::span<uint8_t> table;
    if (const PIBStatus s = GatedBytes(kEntries8206, kEntries30 * kEntry30Size, table); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEntries30) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::copy_n(table.begin() + index * kEntry30Size, entry.size(), entry.begin());
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetEntry11(const PlainEntries9407& t, uint32_t a, uint32_t b)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = GatedBytes(kEntries9407, t.capacity * kEntry11Size, table); s != PIBStatus::PIB_OK) {
        return s;
    }
    // The index is the entry's own byte 0; past the table it would land in
    // the fields behind it.
    const uint32_t index = a & 0xFFu;
    if (index >= t.capacity) {
        return PIBStatus::PIB_TABLE_FULL;
    }
    StoreLe32(table.data() + index * kEntry11Size, a);
    StoreLe32(table.data() + index * kEntry11Size + 4, b);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::FindEntry11(const PlainEntries9407& t, uint8_t key, std::span<uint8_t, 8> entry) const
{
    std::span<uint8_t> area;
    if (const PIBStatus s = GatedBytes(kCount9406, 1 + t.capacity * kEntry11Size, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (key >= t.keys) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const uint32_t n = std::min({uint32_t{area[0]}, t.keys, t.capacity});
    for (uint32_t i = 0; i < n; ++i) {
        const std::span<const uint8_t> e = area.subspan(1 + i * kEntry11Size, kEntry11Size);
        if (e[1] == key) {
            std::copy_n(e.begin(), entry.size(), entry.begin());
            return PIBStatus::PIB_OK;
        }
    }
    return PIBStatus::PIB_OUT_OF_RANGE;
}

// ---- areas 10248 to 11400 ----------------------------------------------------------

PIBStatus CPIBPlainAccessor::GetEntries10249(uint8_t& count, std::span<sFiveByteEntry, 32> entries) const
{
    uint32_t n = 0;
    const PIBStatus s = kList10248.GetEntries(*this, n, entries);
    if (s == PIBStatus::PIB_OK) {
        count = static_cast<uint8_t>(n);
    }
    return s;
}

PIBStatus CPIBPlainAccessor::GetKeyModeNarrow(uint8_t& mode, std::span<uint8_t, 16> key, PibGate gate) const
{
    uint32_t wide = 0;
    std::array<uint8_t, 16> stored{};
    if (const PIBStatus s = GetKeyMode(kKeyMode10409, wide, stored, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    mode = static_cast<uint8_t>(wide);
    std::copy(stored.begin(), stored.end(), key.begin());
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::SetMac11402(std::span<const uint8_t, 6> mac)
{
    return SetUnicastMac(CheckState(), Row(PlainField::Mac11402), mac);
}

PIBStatus CPIBPlainAccessor::SetPair11412(uint16_t a, uint16_t b, int32_t n)
{
    if (n > 1) {
        if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetWords(Row(PlainField::Word11412), Row(PlainField::Word11414), a, b);
}

PIBStatus CPIBPlainAccessor::GetPair11412(uint16_t& a, uint16_t& b) const
{
    return GetWords(Row(PlainField::Word11412), Row(PlainField::Word11414), a, b);
}

PIBStatus CPIBPlainAccessor::CheckSerialRecord(uint32_t speed, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
                                               uint8_t flag) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return SerialFits(speed, dataBits, parity, stopBits, flag) ? PIBStatus::PIB_OK : PIBStatus::PIB_OUT_OF_RANGE;
}

PIBStatus CPIBPlainAccessor::SetSerial(uint32_t n, uint32_t speed, uint8_t dataBits, uint8_t parity,
                                       uint8_t stopBits, uint8_t flag)
{
    // Every failure of the check, the gate's included, is reported as 8.
    if (n >= kSerialRecords || CheckSerialRecord(speed, dataBits, parity, stopBits, flag) != PIBStatus::PIB_OK) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> record = Bytes(kSerial11420 + n * kSerialSize, 8);
    if (record.empty()) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    StoreLe32(record.data(), speed);
    record[4] = dataBits;
    record[5] = parity;
    record[6] = stopBits;
    record[7] = flag;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBPlainAccessor::GetSerial(uint32_t n, uint32_t& speed, uint8_t& dataBits, uint8_t& parity,
                                       uint8_t& stopBits, uint8_t& flag) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (n >= kSerialRecords) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> record = Bytes(kSerial11420 + n * kSerialSize, 8);
    if (record.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    speed = LoadLe32(record.data());
    dataBits = record[4];
    parity = record[5];
    stopBits = record[6];
    flag = record[7];
    return PIBStatus::PIB_OK;
}

} // namespace halvex
