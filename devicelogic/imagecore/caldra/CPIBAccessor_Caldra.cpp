#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"

namespace halvex {

namespace {

constexpr uint32_t kByte244 = 244;

const PibFamily kCaldraFamily{kCaldraConstants, &CPIBAccessor_Caldra::ValidatePIBImage, nullptr};

} // namespace

CPIBAccessor_Caldra::CPIBAccessor_Caldra() : CPIBNvmSection1792(kCaldraFamily) {}

PIBStatus CPIBAccessor_Caldra::SetMode311(uint32_t type)
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    // CheckState passed, so the whole block lies inside the buffer.
    const std::span<uint8_t> b = Block();
    b[kMode311] = ModeByte(type);
    b[kByte3868] = 0;
    b[kByte3870] = 0;
    if ((b[kBit312] & 0x01) != 0) {
        b[kByte244] = 1;
        if (type == 3 || type == 5) {
            b[kByte3868] = 4;
        }
    } else {
        b[kByte244] = type == 2 ? 1 : 2;
    }
    if (type == 4) {
        b[kByte3870] = 1;
    }
    return PIBStatus::PIB_OK;
}

} // namespace halvex
