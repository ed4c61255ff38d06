// CPIBAccessor_Brivo: the default-block builder and the provider/apply
// pairs of area 8200.
#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <algorithm>
#include <string_view>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/BrivoDefaults.h"
#include "devicelogic/pib/PlainDefaultKeys.h"
#include "devicelogic/pib/PlainDefaultRows.h"

namespace halvex {

namespace {

constexpr uint32_t kVersionWord = 1797; // bytes 5, 7, 0, 0
constexpr std::array<uint8_t, 6> kDefaultMac{0x00, 0xB0, 0x52, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 6> kBroadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::string_view kDeviceText = "Selmaro HomePlug AV Device";
constexpr std::string_view kProductText = "Brasvold Selmaro Enabled Product";
constexpr std::string_view kNetworkText = "Selmaro Enabled Network";
constexpr const char* kTimeZone = "EST5EDT4,M4.1.0/2,M10.5.0/2";
// Priorities by index (area 524) and, per 32 values, of the map at 7865.
constexpr std::array<uint8_t, 8> kPriorities{1, 0, 0, 1, 2, 2, 3, 3};
// Byte 1 of the twenty 2-byte entries at 7930.
constexpr std::array<uint8_t, 20> kEntries7930{11, 9, 8, 5, 8, 10, 8, 11, 255, 255, 9, 8, 4, 4, 4, 4, 0, 0, 0, 0};
constexpr std::array<uint32_t, 4> kRates528{2000000, 2000000, 300000, 300000};
constexpr std::array<uint8_t, 4> kBytes8022{20, 25, 45, 10};

// The two address lists of area 15660, in network byte order: group counts,
// then the entries of groups 0..3 back to back.
struct ListEntry4 {
    std::array<uint8_t, 6> mac;
    std::array<uint8_t, 6> mask;
    std::array<uint8_t, 4> ip;
    std::array<uint8_t, 4> ipMask;
};
constexpr std::array<uint8_t, 4> kList1Counts{1, 1, 2, 3};
constexpr std::array<ListEntry4, 7> kList1{{
    {{0x01, 0x00, 0x5E, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{}, {}, {224, 0, 0, 1}, {255, 255, 255, 255}},
    {{}, {}, {224, 0, 0, 0}, {255, 255, 0, 0}},
    {{}, {}, {239, 255, 0, 0}, {255, 255, 0, 0}},
    {{}, {}, {239, 255, 255, 250}, {255, 255, 255, 255}},
    {{}, {}, {224, 0, 0, 252}, {255, 255, 255, 255}},
    {{}, {}, {224, 0, 0, 251}, {255, 255, 255, 255}},
}};
struct ListEntry6 {
    std::array<uint8_t, 6> mac;
    std::array<uint8_t, 6> mask;
    std::array<uint8_t, 16> ip;
    std::array<uint8_t, 16> ipMask;
};
constexpr std::array<uint8_t, 16> kAllOnes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 4> kList2Counts{1, 2, 2, 0};
constexpr std::array<ListEntry6, 5> kList2{{
    {{0x33, 0x33, 0, 0, 0, 0}, {0xFF, 0xFF, 0, 0, 0, 0}, {}, {}},
    {{}, {}, {0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, kAllOnes},
    {{}, {}, {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, kAllOnes},
    {{0x33, 0x33, 0, 0, 0, 0}, {0xFF, 0xFF, 0x80, 0, 0, 0}, {}, {}},
    {{}, {}, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0xFF, 0xF0}},
}};

template <size_t N>
std::array<uint8_t, N> Padded(std::string_view text)
{
    std::array<uint8_t, N> bytes{};
    std::copy_n(text.begin(), std::min(text.size(), N), bytes.begin());
    return bytes;
}

// Keeps the first refusal of a run of setter calls.
struct FirstFailure {
    PIBStatus status = PIBStatus::PIB_OK;
    void operator()(PIBStatus s)
    {
        if (status == PIBStatus::PIB_OK) {
            status = s;
        }
    }
};

#define PLAIN(Name) (&HALVEX_PLAIN_ROW(Name))
#define BRIVO(Name) (&HALVEX_BRIVO_ROW(Name))

constexpr PibField kRaw9981 = PibRaw(HALVEX_BRIVO_ROW(Quarter9981));
constexpr PibField kRaw9982 = PibRaw(HALVEX_BRIVO_ROW(Quarter9982));
constexpr PibField kRaw9985 = PibRaw(HALVEX_BRIVO_ROW(Quarter9985));

} // namespace

// ---- area 8200: providers and apply routines -------------------------------------

PIBStatus ApplyBrivoRecord(CPIBAccessor_Brivo& a, std::span<const PibWrite> record)
{
    return a.SetFields(record);
}

PIBStatus ProvideRecord9981(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {{&kRaw9981, 80},          {&kRaw9982, 120},         {&kRaw9985, 152},
                               {PLAIN(Flag9983), 0},     {PLAIN(Flag9984), 0},     {PLAIN(Flag9986), 1},
                               {PLAIN(Byte9987), 20},    {PLAIN(Byte9988), 5},     {PLAIN(Byte9989), 5},
                               {PLAIN(Flag9990), 1},     {PLAIN(Bits9991Bit0), 0}, {PLAIN(Value9992), 10240},
                               {PLAIN(Value9996), 1024000}};
    return apply(a, std::span<const PibWrite>(record));
}

PIBStatus ProvideRecord10023(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {{PLAIN(Word10029), 2},       {BRIVO(Byte10044), 0},       {PLAIN(Word10023), 500},
                               {PLAIN(Word10025), 3000},    {PLAIN(Word10027), 30000},   {PLAIN(Value10031), 120000},
                               {PLAIN(Value10035), 120000}, {PLAIN(Word10039), 30000},   {PLAIN(Word10041), 30000},
                               {BRIVO(Byte10043), 0},       {BRIVO(Value10047), 1800000}};
    return apply(a, std::span<const PibWrite>(record));
}

PIBStatus ProvideRecord10051(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {{PLAIN(Switch10055), 2}, {PLAIN(Word10051), 10000}, {PLAIN(Word10053), 10000}};
    return apply(a, std::span<const PibWrite>(record));
}

PIBStatus ProvideRecord10073(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {
        {PLAIN(Switch10077), 4}, {PLAIN(Word10073), 300}, {PLAIN(Word10075), 3000}, {BRIVO(Word10079), 0}};
    return apply(a, std::span<const PibWrite>(record));
}

PIBStatus ProvideBits8201(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {
        {BRIVO(Bit8201_7), 0}, {BRIVO(Bit8201_6), 0}, {BRIVO(Bit8201_5), 0}, {BRIVO(Bits8201Low), 6}};
    return apply(a, std::span<const PibWrite>(record));
}

PIBStatus ProvideRecord10095(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {{PLAIN(Switch10099), 0}, {PLAIN(Word10095), 500}, {PLAIN(Word10097), 3000},
                               {PLAIN(Byte10101), 0},   {PLAIN(Mac10102), 0, kBroadcast}};
    return apply(a, std::span<const PibWrite>(record));
}

PIBStatus ProvideRecord10124(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {{PLAIN(Switch10128), 0}, {PLAIN(Word10124), 500},          {PLAIN(Word10126), 3000},
                               {PLAIN(Byte10130), 1},   {PLAIN(Mac10131), 0, kBroadcast}, {PLAIN(Byte10137), 0},
                               {PLAIN(Byte10138), 2}};
    return apply(a, std::span<const PibWrite>(record));
}

PIBStatus ProvideRecord10153(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    const PibWrite record[] = {{BRIVO(Byte10161), 12}, {BRIVO(Word10153), 100},  {BRIVO(Word10155), 1000},
                               {BRIVO(Word10157), 1000}, {BRIVO(Word10159), 15000}};
    return apply(a, std::span<const PibWrite>(record));
}

namespace {

BrivoRow8206 Row8206(uint32_t index)
{
    const sPlainDefaultRow30& r = kPlainDefaultRows8206[index];
    BrivoRow8206 row{};
    StoreLe32(row.data(), index);
    row[4] = static_cast<uint8_t>(index);
    row[5] = r.byte1;
    for (size_t i = 0; i < 6; ++i) {
        StoreLe16(row.data() + 6 + 2 * i, r.first[i]);
        StoreLe16(row.data() + 18 + 2 * i, r.second[i]);
    }
    return row;
}

sBrivoRow9407 Row9407(uint32_t index)
{
    const sPlainDefaultRow11& r = kPlainDefaultRows9407[index];
    // Entry bytes 0..7: the row number, bytes 1..4, the u16, byte 7 zero.
    const uint32_t a = index | (uint32_t{r.bytes[0]} << 8) | (uint32_t{r.bytes[1]} << 16) | (uint32_t{r.bytes[2]} << 24);
    const uint32_t b = r.bytes[3] | (uint32_t{r.word} << 8);
    return {a, b};
}

} // namespace

PIBStatus ApplyTable8206(CPIBAccessor_Brivo& a, std::span<const BrivoRow8206> rows)
{
    FirstFailure failed;
    failed(a.SetByte8205(static_cast<uint8_t>(rows.size())));
    for (size_t i = 0; i < std::min<size_t>(rows.size(), kBrivoRows8206Limit); ++i) {
        failed(a.SetEntry8206(rows[i]));
    }
    return failed.status;
}

PIBStatus ApplyTable9407(CPIBAccessor_Brivo& a, std::span<const sBrivoRow9407> rows)
{
    FirstFailure failed;
    failed(a.SetCount9406(static_cast<uint8_t>(rows.size())));
    for (size_t i = 0; i < std::min<size_t>(rows.size(), kBrivoRows9407Limit); ++i) {
        failed(a.SetEntry9407(rows[i].a, rows[i].b, 0));
    }
    return failed.status;
}

PIBStatus ProvideTable8206(CPIBAccessor_Brivo& a, BrivoTable8206Apply apply)
{
    std::array<BrivoRow8206, kPlainDefaultRows8206.size()> rows{};
    (void)ProvideTable8206(rows);
    return apply(a, rows);
}

PIBStatus ProvideTable9407(CPIBAccessor_Brivo& a, BrivoTable9407Apply apply)
{
    std::array<sBrivoRow9407, kPlainDefaultRows9407.size()> rows{};
    (void)ProvideTable9407(rows);
    return apply(a, rows);
}

uint32_t ProvideTable8206(std::span<BrivoRow8206> dest)
{
    const auto n = static_cast<uint32_t>(std::min({dest.size(), size_t{kBrivoRows8206Limit}, kPlainDefaultRows8206.size()}));
    for (uint32_t i = 0; i < n; ++i) {
        dest[i] = Row8206(i);
    }
    return n;
}

uint32_t ProvideTable9407(std::span<sBrivoRow9407> dest)
{
    const auto n = static_cast<uint32_t>(std::min({dest.size(), size_t{kBrivoRows9407Limit}, kPlainDefaultRows9407.size()}));
    for (uint32_t i = 0; i < n; ++i) {
        dest[i] = Row9407(i);
    }
    return n;
}

// ---- the builder ----------------------------------------------------------------

namespace {

// Step 17: area 8200, through its setters and the providers.
PIBStatus Defaults8200(CPIBAccessor_Brivo& a)
{
    FirstFailure failed;
    failed(a.SetFlag8200(false));
    failed(ProvideTable8206(a, &ApplyTable8206));
    failed(ProvideTable9407(a, &ApplyTable9407));
    failed(a.SetByte9957(12));
    const std::array<uint8_t, 3> block9958{1, 2, 12};
    failed(a.SetBlock9958(block9958));
    failed(a.SetWord9961(6));
    failed(a.SetWord9965(0));
    failed(a.SetWord9963(4080));
    for (const auto provide : {&ProvideRecord9981, &ProvideRecord10023, &ProvideRecord10051, &ProvideRecord10073,
                               &ProvideBits8201, &ProvideRecord10095, &ProvideRecord10124, &ProvideRecord10153}) {
        failed(provide(a, &ApplyBrivoRecord));
    }
    return failed.status;
}

} // namespace

PIBStatus CPIBAccessor_Brivo::ResetArea8200()
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    return Defaults8200(*this);
}

PIBStatus CPIBAccessor_Brivo::BuildDefaultPIB()
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    if (!Fits(0, kBrivoConstants.length)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    const std::span<uint8_t> b = Block();
    (void)ClearAllAreas();
    std::fill_n(b.begin(), 12, uint8_t{0});
    StoreLe32(b.data(), kVersionWord);
    StoreLe16(b.data() + 4, static_cast<uint16_t>(kBrivoConstants.length));
    MarkValid();

    FirstFailure failed;
    // Header: the reserved MAC the MAC setter refuses, written directly.
    std::copy(kDefaultMac.begin(), kDefaultMac.end(), b.begin() + 12);
    failed(SetDAK(kDefaultPibDAK));
    failed(SetDeviceText(Padded<64>(kDeviceText)));
    failed(SetNMK(kDefaultPibNMK, 0));
    failed(SetProductText(Padded<64>(kProductText)));
    failed(SetNetworkText(Padded<64>(kNetworkText)));

    // Areas 268, 396 and 492 stay zero. Area 524:
    failed(SetByte524(1));
    failed(SetByte525(1));
    failed(SetByte526(3));
    failed(SetByte527(2));
    for (uint32_t i = 0; i < kRates528.size(); ++i) {
        failed(SetValue528(i, kRates528[i]));
    }
    failed(SetFlag544(true));
    failed(SetFlag545(false));
    for (uint8_t i = 0; i < kPriorities.size(); ++i) {
        failed(SetPairLow548(i, kPriorities[i]));
        failed(SetPairHigh548(i, kPriorities[i]));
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
        failed(SetPair7865(static_cast<uint8_t>(e), kPriorities[e / 32]));
    }
    b[7929] = 0;
    for (uint32_t i = 0; i < kEntries7930.size(); ++i) {
        b[7930 + 2 * i] = 0;
        b[7931 + 2 * i] = kEntries7930[i];
    }

    // Area 7992.
    failed(SetValue7992(6));
    failed(SetFlag8021(false));
    for (uint32_t i = 0; i < kBytes8022.size(); ++i) {
        failed(SetByte8022(i, kBytes8022[i]));
    }
    std::array<uint8_t, 20> record8026{16, 1};
    StoreLe32(record8026.data() + 4, 1000);
    StoreLe32(record8026.data() + 8, 1000);
    StoreLe32(record8026.data() + 12, 5000);
    failed(SetRecord8026(record8026));
    failed(SetValue8017(0));
    failed(SetByte8046(2));
    failed(SetFlag8047(1));

    // Areas 8072 and 8136.
    failed(SetValue8080(300000));
    failed(SetFlag8078(false));
    b[8079] = 1;
    failed(SetByte8136(0));
    failed(SetFlag8137(false));
    failed(SetFlag8138(false));
    failed(SetFlag8139(false));
    failed(SetFlag8140(false));
    failed(SetKey8141(std::array<uint8_t, 16>{}));
    failed(SetOptionalPair8159(true, 15, 4));
    failed(SetOptionalPair8159(false, 15, 4));

    failed(Defaults8200(*this));

    // Area 10248: one 5-byte entry 0, 1, 0, 2, 1.
    b[10248] = 1;
    const std::array<uint8_t, 5> entry1{0, 1, 0, 2, 1};
    std::copy(entry1.begin(), entry1.end(), b.begin() + 10249);
    failed(SetWord10888(0));

    // Area 11400, directly.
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

    // Area 11464, directly.
    b[11464] = 0;
    StoreLe32(b.data() + 11468, 0);
    b[11465] = 1;
    b[11466] = 1;
    for (const auto& [at, value] : {std::pair{11480u, 20u}, {11484u, 10u}, {11496u, 45000u}, {11504u, 60000u},
                                    {11512u, 95u}, {11520u, 3000u}, {11532u, 15u}, {11528u, 30u}}) {
        StoreLe32(b.data() + at, value);
    }

    // Area 11564.
    failed(SetFlag11564(false));
    failed(SetFlag14948(false));
    failed(SetFlag15117(false));
    for (uint32_t i = 0; i < 3; ++i) {
        b[15263 + 5 * i] &= 0xFE;
    }
    const std::string_view zone = kTimeZone;
    std::copy(zone.begin(), zone.end(), b.begin() + 15477);
    b[15477 + zone.size()] = 0;
    b[15543] = 0;
    b[15544] &= 0xFE;
    StoreLe32(b.data() + 15559, 0);
    failed(SetText15573("\r"));

    // Area 15660: the two address lists.
    std::array<uint8_t, 200> list1{};
    for (size_t i = 0; i < kList1.size(); ++i) {
        const ListEntry4& e = kList1[i];
        uint8_t* at = list1.data() + 20 * i;
        std::copy(e.mac.begin(), e.mac.end(), at);
        std::copy(e.mask.begin(), e.mask.end(), at + 6);
        std::copy(e.ip.begin(), e.ip.end(), at + 12);
        std::copy(e.ipMask.begin(), e.ipMask.end(), at + 16);
    }
    failed(SetList15682(kList1Counts, list1));
    std::array<uint8_t, 440> list2{};
    for (size_t i = 0; i < kList2.size(); ++i) {
        const ListEntry6& e = kList2[i];
        uint8_t* at = list2.data() + 44 * i;
        std::copy(e.mac.begin(), e.mac.end(), at);
        std::copy(e.mask.begin(), e.mask.end(), at + 6);
        std::copy(e.ip.begin(), e.ip.end(), at + 12);
        std::copy(e.ipMask.begin(), e.ipMask.end(), at + 28);
    }
    failed(SetList15886(kList2Counts, list2));

    // Bytes 16352..16439, which no area holds.
    std::fill(b.begin() + kBuilderBytes, b.begin() + kBrivoConstants.length, uint8_t{0});
    b[16356] = 116;
    for (const uint32_t at : {16376u, 16380u, 16384u}) {
        b[at] = 1;
    }
    for (const uint32_t at : {16388u, 16392u, 16396u}) {
        b[at] = 2;
    }
    b[16409] = 100;
    b[16410] = 80;
    b[16411] = 10;
    StoreLe32(b.data() + 16412, 1000);
    StoreLe32(b.data() + 16416, 384);
    StoreLe32(b.data() + 16420, 15000);
    return failed.status;
}

} // namespace halvex
