#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"

namespace halvex {

namespace {

constexpr uint32_t kByte244 = 244;

const PibFamily kEttrinFamily{kEttrinConstants, &CPIBAccessor_Ettrin::ValidatePIBImage, nullptr};

} // namespace

CPIBAccessor_Ettrin::CPIBAccessor_Ettrin() : CPIBNvmSection1792(kEttrinFamily) {}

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

} // namespace halvex
