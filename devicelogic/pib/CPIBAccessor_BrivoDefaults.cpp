// CPIBAccessor_Brivo: the default-block builder and the provider/apply
// pairs of area 8200.
#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/BrivoDefaults.h"
#include "devicelogic/pib/PlainDefaultRows.h"
#include "devicelogic/pib/PlainDefaults.h"

namespace halvex {

namespace {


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
    return apply(a, kPlainDefaultRecord10051);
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
    return apply(a, kPlainDefaultRecord10095);
}

PIBStatus ProvideRecord10124(CPIBAccessor_Brivo& a, BrivoRecordApply apply)
{
    return apply(a, kPlainDefaultRecord10124);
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
    BrivoRow8206 row{};
    StoreLe32(row.data(), index);
    const std::array<uint8_t, 26> entry = PlainDefaultEntry8206(kPlainDefaultRows8206[index], index);
    std::copy(entry.begin(), entry.end(), row.begin() + 4);
    return row;
}

sBrivoRow9407 Row9407(uint32_t index)
{
    const sPlainEntry9407Words words = PlainDefaultEntry9407(kPlainDefaultRows9407[index], index);
    return {words.a, words.b};
}

} // namespace

PIBStatus ApplyTable8206(CPIBAccessor_Brivo& a, std::span<const BrivoRow8206> rows)
{
    sFirstFailure failed;
    failed(a.SetByte8205(static_cast<uint8_t>(rows.size())));
    for (size_t i = 0; i < std::min<size_t>(rows.size(), kBrivoRows8206Limit); ++i) {
        failed(a.SetEntry8206(rows[i]));
    }
    return failed.status;
}

PIBStatus ApplyTable9407(CPIBAccessor_Brivo& a, std::span<const sBrivoRow9407> rows)
{
    sFirstFailure failed;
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
    sFirstFailure failed;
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
    if (const PIBStatus s = CanBuild(); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::span<uint8_t> b = Block();
    (void)ClearAllAreas();
    WriteFamilyConstants();

    sFirstFailure failed;
    failed(WriteDefaultsTo7991());

    // Area 7992.
    failed(SetValue7992(6));
    failed(SetFlag8021(false));
    for (uint32_t i = 0; i < kPlainBytes8022.size(); ++i) {
        failed(SetByte8022(i, kPlainBytes8022[i]));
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
    failed(WriteDefaults8136());

    failed(Defaults8200(*this));

    WriteDefaults10248();
    failed(SetWord10888(0));
    WriteDefaults11400();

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
    std::copy(kPlainTimeZone.begin(), kPlainTimeZone.end(), b.begin() + 15477);
    b[15477 + kPlainTimeZone.size()] = 0;
    b[15543] = 0;
    b[15544] &= 0xFE;
    StoreLe32(b.data() + 15559, 0);
    failed(SetText15573("\r"));

    // Area 15660: the two address lists.
    failed(SetList15682(kPlainList1Counts, PlainDefaultList1()));
    failed(SetList15886(kPlainList2Counts, PlainDefaultList2(0x00)));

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
