// CPIBAccessor_Oskel: the areas the Brivo block does not lay out alike (the
// table at 2576 with its library default, the mode model of area 10888) and
// the operations whose Oskel form differs from Brivo's.

#include <algorithm>
#include <cstdint>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/OskelDefaultTable.h"

namespace halvex {

namespace {

constexpr uint32_t kMaxValue2572 = 17;
constexpr uint32_t kRecord10890 = 10890;
constexpr uint32_t kLimit11354 = 11354;
constexpr uint8_t kRecordByteMax = 11;
constexpr uint32_t kValue8013Min = 1227;
constexpr uint32_t kValue8013Max = 5016;

// The code stored with modes 1 and 3: 0..7 or an even value up to 24,
// anything else 0.
uint32_t AcceptedCode(uint32_t code)
{
    return code <= 7 || (code % 2 == 0 && code <= 24) ? code : 0;
}

#define PLAIN(Name) (&HALVEX_PLAIN_ROW(Name))
#define OSKEL(Name) (&HALVEX_OSKEL_ROW(Name))

bool IsMode10888(uint32_t v)
{
    return v == 0 || v == 256 || v == 512 || v == 2048 || v == 8192 || v == 32768;
}

// A short list of record bytes: its length at most `maxLength`, each of its
// first `length` bytes from `from` at most 11.
bool RecordListFits(std::span<const uint8_t> block, uint32_t lengthAt, uint32_t maxLength, uint32_t from)
{
    const uint8_t length = block[lengthAt];
    return length <= maxLength &&
           std::all_of(block.begin() + from, block.begin() + from + length,
                       [](uint8_t b) { return b <= kRecordByteMax; });
}

} // namespace

// ---- area 2572 ------------------------------------------------------------------

bool CPIBAccessor_Oskel::Rule2572(std::span<const uint8_t> block)
{
    if (!RangeInside(kArea2572, kArea2572Size, block.size())) {
        return false;
    }
    const bool aligned = reinterpret_cast<std::uintptr_t>(block.data() + kTable2576) % 4 == 0;
    return LoadLe32(block.data() + kArea2572) <= kMaxValue2572 && aligned;
}

void CPIBAccessor_Oskel::WriteDefaultTable()
{
    uint8_t* table = Block().data() + kTable2576;
    for (size_t i = 0; i < kOskelDefaultTable2576.size(); ++i) {
        StoreLe32(table + 4 * i, kOskelDefaultTable2576[i]);
    }
}

void CPIBAccessor_Oskel::ClearArea2572()
{
    std::fill_n(Block().begin() + kArea2572, kArea2572Size, uint8_t{0});
    WriteDefaultTable();
}

PIBStatus CPIBAccessor_Oskel::SetTable2576(std::span<const uint8_t> table)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kTable2576, kTable2576Bytes, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (table.size() != kTable2576Bytes) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::copy(table.begin(), table.end(), place.begin());
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Oskel::GetTable2576(std::span<const uint8_t>& table, uint32_t& length) const
{
    return GetTablePlace(kTable2576, kTable2576Bytes, table, length);
}

PIBStatus CPIBAccessor_Oskel::ResetTable2576()
{
    std::span<uint8_t> place;
    if (const PIBStatus s = AreaBytes(kTable2576, kTable2576Bytes, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    WriteDefaultTable();
    return PIBStatus::PIB_OK;
}

// ---- area 10888 -----------------------------------------------------------------

bool CPIBAccessor_Oskel::Rule10888(std::span<const uint8_t> block)
{
    if (!RangeInside(10888, 512, block.size())) {
        return false;
    }
    const uint32_t mode = LoadLe16(block.data() + kWord10888);
    if (mode == 0) {
        return true;
    }
    // 100 x the value in 64 bits: modes other than 256 leave it unbounded.
    const uint64_t value = LoadLe32(block.data() + kRecord10890);
    const uint64_t limit = LoadLe32(block.data() + kLimit11354);
    if (value == 0 || limit >= 100 * value) {
        return false;
    }
    bool record = true;
    if (mode == 256) {
        record = value <= 144000 && block[10898] <= 100 && RecordListFits(block, 10904, 2, 10900);
    } else if (mode == 32768 || mode == 2048) {
        record = (block[10898] == 0 || block[10899] <= kRecordByteMax) && RecordListFits(block, 10904, 2, 10900);
    } else if (mode == 8192 || mode == 512) {
        record = RecordListFits(block, 10902, 2, 10898) && RecordListFits(block, 10908, 3, 10903);
    }
    // Other mode words (no setter stores them) get only the value and
    // table tests.
    return record && CheckItemList(block, kTable10938, kOskelItemRules, true) &&
           CheckItemList(block, kTable11144, kOskelItemRules, false);
}

PIBStatus CPIBAccessor_Oskel::SetWord10888(uint32_t v)
{
    const uint32_t low = v & 0xFFFFu;
    if (!IsMode10888(low)) {
        if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(HALVEX_PLAIN_ROW(Word10888), low);
}

// ---- area 7992 ------------------------------------------------------------------

PIBStatus CPIBAccessor_Oskel::SetMode8012(uint32_t mode, uint32_t value, uint32_t code)
{
    if (mode != 1 && mode != 3) {
        return SetField(HALVEX_PLAIN_ROW(Mode8012), mode);
    }
    return SetFields({{PLAIN(Mode8012), mode},
                      {OSKEL(Code8017), AcceptedCode(code)},
                      {PLAIN(Value8013), std::clamp(value, kValue8013Min, kValue8013Max)}});
}

PIBStatus CPIBAccessor_Oskel::GetMode8012(uint32_t& mode, uint32_t& value, uint32_t& code) const
{
    return GetFields<uint32_t, uint32_t, uint32_t>({PLAIN(Mode8012), PLAIN(Value8013), OSKEL(Code8017)}, mode, value,
                                                   code);
}

PIBStatus CPIBAccessor_Oskel::SetParams8026(std::span<const uint8_t, 20> record)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!IsValidRecord8026(record, kOskel7992Rules.record8034Min)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(HALVEX_OSKEL_ROW(Record8026), record);
}

PIBStatus CPIBAccessor_Oskel::SetByte8047(bool enable, uint32_t v)
{
    if (!enable) {
        return SetField(HALVEX_OSKEL_ROW(Flag8046), false);
    }
    // The value's low byte is tested; the row sets its enable byte to 1.
    return SetField(HALVEX_OSKEL_ROW(Byte8047), v & 0xFFu);
}

// ---- area 8200 ------------------------------------------------------------------

PIBStatus CPIBAccessor_Oskel::SetBytes9981(uint8_t a, uint8_t b)
{
    return SetFields({{OSKEL(Byte9981), a}, {OSKEL(Byte9982), b}});
}

PIBStatus CPIBAccessor_Oskel::GetBytes9981(uint8_t& a, uint8_t& b) const
{
    return GetFields<uint8_t, uint8_t>({OSKEL(Byte9981), OSKEL(Byte9982)}, a, b);
}

PIBStatus CPIBAccessor_Oskel::SetGroup10023(uint16_t w10023, uint16_t w10025, uint16_t w10027, uint32_t v10031,
                                            uint32_t v10035, uint16_t w10039, uint16_t w10041)
{
    return SetFields({{PLAIN(Word10023), w10023},
                      {PLAIN(Word10025), w10025},
                      {PLAIN(Word10027), w10027},
                      {PLAIN(Value10031), v10031},
                      {PLAIN(Value10035), v10035},
                      {PLAIN(Word10039), w10039},
                      {PLAIN(Word10041), w10041}});
}

PIBStatus CPIBAccessor_Oskel::GetGroup10023(uint16_t& w10023, uint16_t& w10025, uint16_t& w10027,
                                            uint32_t& v10031, uint32_t& v10035, uint16_t& w10039,
                                            uint16_t& w10041) const
{
    return GetFields<uint16_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t>(
        {PLAIN(Word10023), PLAIN(Word10025), PLAIN(Word10027), PLAIN(Value10031), PLAIN(Value10035),
         PLAIN(Word10039), PLAIN(Word10041)},
        w10023, w10025, w10027, v10031, v10035, w10039, w10041);
}

} // namespace halvex
