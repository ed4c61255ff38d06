// CPIBAccessor_Ettrin: section 9880 (the text getter's gate twin and the
// block at 19928; the rest are rows and shared components).
#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kLength20379 = 20379;

} // namespace

PIBStatus CPIBAccessor_Ettrin::SetText19329Compat(std::string_view text)
{
    const PIBStatus s = SetText(R9880(EttrinField9880::Text19329), text, PibGate::FirstMinimum);
    return s == PIBStatus::PIB_OUT_OF_RANGE ? PIBStatus::PIB_WRONG_VERSION : s;
}

PIBStatus CPIBAccessor_Ettrin::Block19928(std::span<uint8_t>& block, std::span<uint8_t>& length) const
{
    if (const PIBStatus s = GatedBytes(kEttrinBlock19928, kEttrinBlock19928Size, block); s != PIBStatus::PIB_OK) {
        return s;
    }
    return GatedBytes(kLength20379, 2, length);
}

PIBStatus CPIBAccessor_Ettrin::SetBlock19928(uint32_t length, std::span<const uint8_t> data)
{
    std::span<uint8_t> block;
    std::span<uint8_t> stored;
    if (const PIBStatus s = Block19928(block, stored); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (length > kEttrinBlock19928Size || (data.data() != nullptr && data.size() < length)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    if (length == 0) {
        std::fill(block.begin(), block.end(), uint8_t{0});
        StoreLe16(stored.data(), 0);
    } else if (data.data() != nullptr) {
        std::copy_n(data.begin(), length, block.begin());
        StoreLe16(stored.data(), static_cast<uint16_t>(length));
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Ettrin::GetBlock19928(uint32_t& length, std::span<uint8_t>* place) const
{
    std::span<uint8_t> block;
    std::span<uint8_t> stored;
    if (const PIBStatus s = Block19928(block, stored); s != PIBStatus::PIB_OK) {
        return s;
    }
    length = LoadLe16(stored.data());
    if (length == 0 || place == nullptr) {
        return PIBStatus::PIB_OK;
    }
    if (length > kEttrinBlock19928Size) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    *place = block.first(length);
    return PIBStatus::PIB_OK;
}

} // namespace halvex
