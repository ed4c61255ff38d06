#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"

namespace halvex {

namespace {

constexpr uint32_t kByte244 = 244;
constexpr uint32_t k64k = 65536;

const PibFamily kEttrinFamily{kEttrinConstants, &CPIBAccessor_Ettrin::ValidatePIBImage, nullptr};

} // namespace

CPIBAccessor_Ettrin::CPIBAccessor_Ettrin() : CPIBNvmGeneralFields(kEttrinFamily) {}

PIBStatus CPIBAccessor_Ettrin::SetMode310(uint32_t type)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    // CheckState passed, so the whole block lies inside the buffer.
    const std::span<uint8_t> b = Block();
    const bool bit0 = (b[kBit311] & 0x01) != 0;
    b[kMode310] = ModeByte(type);
    b[kByte4276] = 0;
    b[kByte4278] = 0;
    b[kByte9647] = 3;
    b[kByte4290] = 1;
    b[kByte244] = bit0 ? 1 : 2;
    const bool lowType = bit0 ? type <= 2 : type <= 1;
    if (lowType || (!bit0 && type == 2)) {
        b[kByte9647] = 0;
        b[kByte4290] = 0;
    }
    if (!bit0 && type == 2) {
        b[kByte244] = 1;
    }
    if (bit0 && (type == 3 || type == 5)) {
        b[kByte4276] = 4;
    }
    if (type == 4) {
        b[kByte4278] = 1;
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Ettrin::GetFlag320(bool& on) const
{
    const PIBStatus s = GetField(F(EttrinField::Flag320), on);
    if (s != PIBStatus::PIB_OK) {
        on = false;
    }
    return s;
}

PIBStatus CPIBAccessor_Ettrin::SetValue7442(uint32_t v)
{
    // The value's own range test runs first, so a refusal writes nothing.
    if (const PIBStatus s = SetField(F(EttrinField::Value7442), v); s != PIBStatus::PIB_OK) {
        return s;
    }
    return SetField(F(EttrinField::Presence7441), true);
}

PIBStatus CPIBAccessor_Ettrin::GetValue7442(uint32_t& v) const
{
    if (const PIBStatus s = IsFieldSet(F(EttrinField::Presence7441)); s != PIBStatus::PIB_OK) {
        return s;
    }
    return GetField(F(EttrinField::Value7442), v);
}

PIBStatus CPIBAccessor_Ettrin::SetPair7477(bool present, uint16_t first, uint16_t second)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!present) {
        return SetField(F(EttrinField::Presence7476), false);
    }
    const PibField& a = F(EttrinField::Pair7477);
    const PibField& b = F(EttrinField::Pair7479);
    if (first < a.min || first > a.max || second < b.min || second > b.max) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    (void)SetField(a, first);
    (void)SetField(b, second);
    return SetField(F(EttrinField::Presence7476), true);
}

PIBStatus CPIBAccessor_Ettrin::GetPair7477(uint16_t& first, uint16_t& second) const
{
    uint32_t a = 0;
    uint32_t b = 0;
    if (const PIBStatus s = GetField(F(EttrinField::Pair7477), a); s != PIBStatus::PIB_OK) {
        return s;
    }
    (void)GetField(F(EttrinField::Pair7479), b);
    first = static_cast<uint16_t>(a);
    second = static_cast<uint16_t>(b);
    return IsFieldSet(F(EttrinField::Presence7476));
}

PIBStatus CPIBAccessor_Ettrin::SetUnitsOf64k(const PibField& f, uint32_t v)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (v != 0 && (v < k64k || v % k64k != 0)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(f, v); // the row bounds the top at 16777216
}

} // namespace halvex
