// CPIBAccessor_Oskel: the default-block builder and the default routine of
// area 8200.
#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/PlainDefaultRows.h"
#include "devicelogic/pib/PlainDefaults.h"

namespace halvex {

namespace {

// Oskel's rows are Brivo's 30-byte rows 0..11 and its 11-byte rows 2..24,
// numbered from 0.
constexpr uint32_t kRows8206 = 12;
constexpr uint32_t kFirstRow9407 = 2;
constexpr uint32_t kRows9407 = 23;
static_assert(kFirstRow9407 + kRows9407 == kPlainDefaultRows9407.size());
// Bytes 9958..9960.
constexpr std::array<uint8_t, 3> kBlock9958{1, 2, 12};

// The area's defaults, each through its setter. Nothing else is written
// and nothing cleared first.
void Defaults8200(CPIBAccessor_Oskel& a)
{
    (void)a.SetFlag8200(false);
    (void)a.SetByte8205(kRows8206);
    for (uint32_t i = 0; i < kRows8206; ++i) {
        (void)a.SetEntry8206(static_cast<uint8_t>(i), PlainDefaultEntry8206(kPlainDefaultRows8206[i], i));
    }
    (void)a.SetCount9406(kRows9407);
    for (uint32_t i = 0; i < kRows9407; ++i) {
        const sPlainEntry9407Words words = PlainDefaultEntry9407(kPlainDefaultRows9407[kFirstRow9407 + i], i);
        (void)a.SetEntry9407(words.a, words.b);
    }
    (void)a.SetByte9957(12);
    (void)a.SetBlock9958(kBlock9958);
    (void)a.SetWord9961(6);
    (void)a.SetWord9965(0);
    (void)a.SetWord9963(4080);
    // The groups at 9981, 10023, 10051, 10073, 10095 and 10124.
    (void)a.SetBytes9981(80, 120);
    (void)a.SetFlag9983(false);
    (void)a.SetFlag9984(false);
    (void)a.SetByte9985(150);
    (void)a.SetFlag9986(true);
    (void)a.SetGroup9987(20, 5, 5, true);
    (void)a.SetBits9991Bit0(false);
    (void)a.SetPair9992(10240, 1024000);
    (void)a.SetGroup10023(500, 3000, 30000, 120000, 120000, 30000, 30000);
    (void)a.SetWord10029(2);
    (void)a.SetFields(kPlainDefaultRecord10051);
    (void)a.SetPair10073(300, 3000);
    (void)a.SetSwitch10077(4);
    (void)a.SetFields(kPlainDefaultRecord10095);
    (void)a.SetFields(kPlainDefaultRecord10124);
}

} // namespace

PIBStatus CPIBAccessor_Oskel::RestoreDefaults8200()
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    Defaults8200(*this);
    return PIBStatus::PIB_OK;
}

void CPIBAccessor_Oskel::ClearAllAreas()
{
    const std::span<uint8_t> block = Block();
    for (const PlainPibArea& area : kAreas) {
        if (area.offset == kArea2572) {
            ClearArea2572();
        } else {
            std::fill_n(block.begin() + area.offset, area.size, uint8_t{0});
        }
    }
}

PIBStatus CPIBAccessor_Oskel::BuildDefaultPIB()
{
    if (const PIBStatus s = CanBuild(); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::span<uint8_t> b = Block();
    ClearAllAreas();
    WriteFamilyConstants();

    // The setters' statuses are not looked at: the defaults meet their rules.
    (void)WriteDefaultsTo7991();

    // Area 7992: the value and the record written directly.
    StoreLe32(b.data() + 7992, 6);
    (void)SetFlag8021(false);
    for (uint32_t i = 0; i < kPlainBytes8022.size(); ++i) {
        (void)SetByte8022(i, kPlainBytes8022[i]);
    }
    b[8026] = 16;
    b[8027] = 1;
    StoreLe32(b.data() + 8030, 1000);
    StoreLe32(b.data() + 8034, 1000);
    StoreLe32(b.data() + 8038, 5000);

    (void)SetValue8080(300000);
    (void)WriteDefaults8136();
    Defaults8200(*this);
    WriteDefaults10248();
    StoreLe16(b.data() + kWord10888, 0);
    WriteDefaults11400();

    // Area 11464, directly, then the 65-character text through its setter.
    b[11464] = 0;
    b[14848] = 0;
    b[15017] = 0;
    for (uint32_t i = 0; i < kAddressEntries; ++i) {
        b[Layout().address.flagged + kFlaggedEntrySize * i] &= 0xFE;
    }
    std::copy(kPlainTimeZone.begin(), kPlainTimeZone.end(), b.begin() + 15377);
    b[15377 + kPlainTimeZone.size()] = 0;
    b[15430] = 0;
    b[15431] &= 0xFE;
    StoreLe32(b.data() + 15446, 0);
    (void)SetText15460("\r");

    // Area 15560: the two address lists and the three bytes behind them.
    (void)SetList15582(kPlainList1Counts, PlainDefaultList1());
    (void)SetList15786(kPlainList2Counts, PlainDefaultList2(0x80));
    b[16238] = 0;
    b[16239] = 0;
    b[16240] = 0;
    return PIBStatus::PIB_OK;
}

} // namespace halvex
