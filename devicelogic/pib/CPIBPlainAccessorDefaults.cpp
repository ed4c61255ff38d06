// CPIBPlainAccessor: the steps of the default-block builders that both plain
// families take alike, in the order their builders call them.
#include "devicelogic/pib/CPIBPlainAccessor.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/PlainDefaultKeys.h"
#include "devicelogic/pib/PlainDefaults.h"

namespace halvex {

PIBStatus CPIBPlainAccessor::CanBuild() const
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    return Fits(0, Constants().length) ? PIBStatus::PIB_OK : PIBStatus::PIB_WRONG_LENGTH;
}

void CPIBPlainAccessor::WriteFamilyConstants()
{
    const std::span<uint8_t> b = Block();
    std::fill_n(b.begin(), 12, uint8_t{0});
    b[0] = Constants().version.major;
    b[1] = Constants().version.minor;
    StoreLe16(b.data() + 4, static_cast<uint16_t>(Constants().length));
    MarkValid();
}

PIBStatus CPIBPlainAccessor::WriteDefaultsTo7991()
{
    const std::span<uint8_t> b = Block();
    sFirstFailure failed;
    // Header: the reserved MAC the MAC setter refuses, written directly.
    std::copy(kPlainDefaultMac.begin(), kPlainDefaultMac.end(), b.begin() + 12);
    failed(SetDAK(kDefaultPibDAK));
    failed(SetDeviceText(PlainPadded<64>(kPlainDeviceText)));
    failed(SetNMK(kDefaultPibNMK, 0));
    failed(SetProductText(PlainPadded<64>(kPlainProductText)));
    failed(SetNetworkText(PlainPadded<64>(kPlainNetworkText)));

    // Areas 268, 396 and 492 stay zero. Area 524:
    failed(SetByte524(1));
    failed(SetByte525(1));
    failed(SetByte526(3));
    failed(SetByte527(2));
    for (uint32_t i = 0; i < kPlainRates528.size(); ++i) {
        failed(SetValue528(i, kPlainRates528[i]));
    }
    failed(SetFlag544(true));
    failed(SetFlag545(false));
    for (uint8_t i = 0; i < kPlainPriorities.size(); ++i) {
        failed(SetPairLow548(i, kPlainPriorities[i]));
        failed(SetPairHigh548(i, kPlainPriorities[i]));
    }

    // Area 7499: the record's values behind its copy, written directly.
    StoreLe32(b.data() + 7504, 400);
    b[7508] = 8;
    b[7509] = 1;
    b[7510] = 2;
    failed(SetFlag7692(true));
    failed(SetValue7720(false, 1440));
    // Area 7820: the fields of the disabled setters.
    StoreLe32(b.data() + 7824, 120);
    for (uint8_t i = 0; i < 12; ++i) {
        b[7844 + i] = i;
    }
    b[7830] = 100;
    b[7829] = 80;
    for (uint32_t e = 0; e < 256; ++e) {
        failed(SetPair7865(static_cast<uint8_t>(e), kPlainPriorities[e / 32]));
    }
    b[7929] = 0;
    for (uint32_t i = 0; i < kPlainEntries7930.size(); ++i) {
        b[7930 + 2 * i] = 0;
        b[7931 + 2 * i] = kPlainEntries7930[i];
    }
    return failed.status;
}

PIBStatus CPIBPlainAccessor::WriteDefaults8136()
{
    sFirstFailure failed;
    failed(SetByte8136(0));
    failed(SetFlag8137(false));
    failed(SetFlag8138(false));
    failed(SetFlag8139(false));
    failed(SetFlag8140(false));
    failed(SetKey8141(std::array<uint8_t, 16>{}));
    // Stored while enabled, then disabled: the values stay.
    failed(SetOptionalPair8159(true, 15, 4));
    failed(SetOptionalPair8159(false, 15, 4));
    return failed.status;
}

void CPIBPlainAccessor::WriteDefaults10248()
{
    // One 5-byte entry 0, 1, 0, 2, 1.
    const std::span<uint8_t> b = Block();
    b[10248] = 1;
    const std::array<uint8_t, 5> entry1{0, 1, 0, 2, 1};
    std::copy(entry1.begin(), entry1.end(), b.begin() + 10249);
}

void CPIBPlainAccessor::WriteDefaults11400()
{
    const std::span<uint8_t> b = Block();
    b[11401] = 1;
    StoreLe16(b.data() + 11408, 1000);
    StoreLe16(b.data() + 11410, 500);
    StoreLe16(b.data() + 11412, 0);
    StoreLe16(b.data() + 11414, 0);
    for (const uint32_t at : {11420u, 11432u, 11444u}) {
        StoreLe32(b.data() + at, 115200);
        b[at + 4] = 8;
        b[at + 5] = 0;
        b[at + 6] = 1;
        b[at + 7] = 0;
    }
}

} // namespace halvex
