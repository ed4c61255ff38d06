#include "devicelogic/imagecore/nvmfamily/CPIBNvmSection1792.h"

namespace halvex {

namespace {

constexpr uint32_t kMapHalfFields = 8;
constexpr uint32_t kLevelMax = 3;

} // namespace

PIBStatus CPIBNvmSection1792::GetByte1819(uint32_t& v) const
{
    const PIBStatus s = GetField(Row(NvmSection1792Field::Byte1819), v);
    if (s != PIBStatus::PIB_OK) {
        return s;
    }
    return v > kLevelMax ? PIBStatus::PIB_FIELD_ABSENT : PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmSection1792::SetMapHalf(uint32_t half, uint8_t index, uint8_t value)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kMapHalfFields) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetMapField(Row(NvmSection1792Field::Map1820), half * kMapHalfFields + index, value);
}

PIBStatus CPIBNvmSection1792::GetMapHalf(uint32_t half, uint8_t index, uint32_t& value) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kMapHalfFields) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return GetMapField(Row(NvmSection1792Field::Map1820), half * kMapHalfFields + index, value);
}

PIBStatus CPIBNvmSection1792::CountLowByte(const PibTable& t, uint8_t& count) const
{
    uint32_t stored = 0;
    const PIBStatus s = TableCount(t, stored);
    if (s == PIBStatus::PIB_OK) {
        count = static_cast<uint8_t>(stored);
    }
    return s;
}

} // namespace halvex
