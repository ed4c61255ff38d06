#include "devicelogic/imagecore/nvmfamily/CPIBNvmGeneralFields.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kBlock268 = 268;
constexpr uint32_t kBlock268Size = 16;
constexpr uint32_t kArea396 = 396;
constexpr uint32_t kArea460 = 460;
constexpr uint32_t kByte801 = 801;
constexpr uint32_t kByte902 = 902;
constexpr uint8_t kByte801On = 3;
// The 5-byte list: its count byte at 640 and every entry behind it.
constexpr uint32_t kList640Size =
    1 + CPIBNvmGeneralFields::kFiveByteEntryCapacity * CPIBNvmGeneralFields::kFiveByteEntrySize;
// The rules read up to the last byte of the 5-byte list.
constexpr uint32_t kRuleBytes = CPIBNvmGeneralFields::kEntryCount640 + kList640Size;

bool HeaderRuleHolds(std::span<const uint8_t> b)
{
    if ((b[12] & 0x01) != 0) { // device MAC is multicast
        return false;
    }
    if (b[244] > 4 || b[245] > 2 || b[246] > 2) {
        return false;
    }
    if ((b[254] & 0xE0) != 0) { // security level above 1, or bits 6-7 set
        return false;
    }
    if ((b[256] == 1 && b[257] > 1) || b[265] == 255 || b[266] > 3) {
        return false;
    }
    const auto text = b.subspan(CPIBNvmGeneralFields::kText292, CPIBNvmGeneralFields::kText292Size);
    if (std::find(text.begin(), text.end(), uint8_t{0}) == text.end()) {
        return false;
    }
    if (b[266] == 0) {
        const auto block = b.subspan(kBlock268, kBlock268Size);
        if (b[267] == 1 || std::any_of(block.begin(), block.end(), [](uint8_t v) { return v != 0; })) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CPIBNvmGeneralFields::ValidatePIBImage(std::span<const uint8_t> block)
{
    return block.size() >= kRuleBytes && HeaderRuleHolds(block) && kList640.Check(block);
}

PIBStatus CPIBNvmGeneralFields::GetText292(std::span<uint8_t, 16> text) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kText292, kText292Size, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    const auto zero = std::find(place.begin(), place.end(), uint8_t{0});
    if (zero == place.end()) { // changed since validation: no terminator
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    std::copy(place.begin(), zero + 1, text.begin());
    return PIBStatus::PIB_OK;
}

uint8_t CPIBNvmGeneralFields::ModeByte(uint32_t type)
{
    return static_cast<uint8_t>(type <= 6 ? 0x80u | (1u << type) : 0x80u);
}

PIBStatus CPIBNvmGeneralFields::SetModeFlagAt(uint32_t offset, bool on)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(offset, 1, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    // Off clears the whole byte, mode bits included.
    place[0] = on ? static_cast<uint8_t>(place[0] | 0x80) : uint8_t{0};
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::IsModeSetAt(uint32_t offset, bool& out) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(offset, 1, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    out = (place[0] & 0x80) != 0;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::GetModeAt(uint32_t offset, uint32_t& type) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(offset, 1, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    type = 0;
    for (uint32_t bit = 0; bit <= 6; ++bit) {
        if ((place[0] & (1u << bit)) != 0) {
            type = bit;
            break;
        }
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::SetEntry806(uint32_t index, Entry806Field field, uint32_t value)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEntry806Count) { // only eight entries: never write past them
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    uint8_t stored = static_cast<uint8_t>(value);
    switch (field) {
    case Entry806Field::Flag2:
    case Entry806Field::Flag3:
    case Entry806Field::Flag4:
        stored = value != 0 ? 0 : 1;
        break;
    case Entry806Field::Byte6:
        if (value > 2) {
            return PIBStatus::PIB_OUT_OF_RANGE;
        }
        break;
    case Entry806Field::Byte7:
        if (value > 1) {
            return PIBStatus::PIB_OUT_OF_RANGE;
        }
        break;
    case Entry806Field::Nibble9:
        stored = static_cast<uint8_t>(value & 0x0F);
        break;
    default:
        break;
    }
    const auto place = Bytes(kEntries806 + index * kEntry806Size + static_cast<uint32_t>(field), 1);
    if (place.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    place[0] = stored;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::GetEntry806(uint32_t index, Entry806Field field, uint32_t& value) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEntry806Count) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const auto place = Bytes(kEntries806 + index * kEntry806Size + static_cast<uint32_t>(field), 1);
    if (place.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    value = field == Entry806Field::Nibble9 ? (place[0] & 0x0Fu) : place[0];
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::GetEntry806(uint32_t index, Entry806Field field, bool& value) const
{
    uint32_t byte = 0;
    const PIBStatus s = GetEntry806(index, field, byte);
    if (s != PIBStatus::PIB_OK) {
        return s;
    }
    switch (field) {
    case Entry806Field::Flag0:
        value = byte != 0;
        break;
    case Entry806Field::Flag2:
    case Entry806Field::Flag3:
    case Entry806Field::Flag4:
        value = byte == 0; // stored inverted
        break;
    default:
        value = byte == 1;
        break;
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::SetPair902(uint32_t a, uint32_t b)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kByte902, 2, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (a > 2 || b > 31) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    place[0] = static_cast<uint8_t>(a);
    place[1] = static_cast<uint8_t>(b);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::GetPair902(uint32_t& a, uint32_t& b) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kByte902, 2, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    a = place[0];
    b = place[1];
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::SetByte801(bool on)
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kByte801, 1, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    place[0] = on ? kByte801On : 0;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBNvmGeneralFields::GetFlag801(bool& on) const
{
    std::span<uint8_t> place;
    if (const PIBStatus s = GatedBytes(kByte801, 1, place); s != PIBStatus::PIB_OK) {
        return s;
    }
    on = place[0] == kByte801On;
    return PIBStatus::PIB_OK;
}

uint8_t* CPIBNvmGeneralFields::GetArea396() const
{
    return CheckState() == PIBStatus::PIB_OK && Fits(kArea396, 1) ? Block().data() + kArea396 : nullptr;
}

uint8_t* CPIBNvmGeneralFields::GetArea460() const
{
    return CheckState() == PIBStatus::PIB_OK && Fits(kArea460, 1) ? Block().data() + kArea460 : nullptr;
}

} // namespace halvex
