// The Brivo block from 268 on through the plain-block driver
// (PlainAreasFuzz.h): the shared calls and the Brivo forms (packed array,
// 8200 table forms and reset, the shared buffer at 12354, the entries at
// 15279, the record at 11464).

#include "PlainAreasFuzz.h"
#include "devicelogic/pib/CPIBAccessor_Brivo.h"

namespace {

using halvex::CPIBAccessor_Brivo;
using Brivo = CPIBAccessor_Brivo;
using fuzz::ArrayFrom;
using fuzz::FuzzInput;
using fuzz::plain::LoadLe16;
using fuzz::plain::PIBStatus;

constexpr size_t kLength = 16440;

void CheckCounts(std::span<const uint8_t> b)
{
    const uint32_t mode = LoadLe16(b.data() + 10888);
    const bool tablesTested = mode == 2048 || (mode == 0 && (b[11364] & 1) != 0);
    fuzz::plain::CheckSharedCounts<Brivo>(b, halvex::kBrivo8200Rules, tablesTested);
}

const std::vector<fuzz::plain::Call<Brivo>>& Calls()
{
    static const std::vector<fuzz::plain::Call<Brivo>> calls = [] {
        std::vector<fuzz::plain::Call<Brivo>> all = fuzz::plain::SharedCalls<Brivo>();
        const std::vector<fuzz::plain::Call<Brivo>> own{
            {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
                 std::vector<uint32_t> values(in.Bool() ? 2880 : in.U16() % 3000, in.U32());
                 return a.SetPackedValues2608(values);
             }},
            {true, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) {
                 std::vector<uint32_t> values(2880);
                 return a.GetPackedValues2608(values);
             }},
            {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.SetEntry8206(ArrayFrom<30>(in)); }},
            {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
                 const uint32_t first = in.U32();
                 return a.SetEntry9407(first, in.U32(), 0);
             }},
            {false, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) { return a.ResetArea8200(); }},
            {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>& place) {
                 uint32_t n = 0;
                 return a.GetBlock12354(in.U32() % 4, n, &place);
             }},
            {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
                 const uint32_t number = in.U8() % 4;
                 const uint32_t length = in.U16() % 3000;
                 const auto data = in.Bytes(length);
                 return a.SetBlock12354(number, length, data);
             }},
            {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>& place) {
                 bool flag = false;
                 bool isName = false;
                 uint32_t mode = 0;
                 return a.GetEntry15279(in.U8(), flag, mode, isName, &place);
             }},
            {true, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) {
                 std::string_view t;
                 return a.GetText15573(t);
             }},
            {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
                 const std::array<uint8_t, 100> record = ArrayFrom<100>(in);
                 return a.SetRecord11464(record);
             }},
        };
        all.insert(all.end(), own.begin(), own.end());
        return all;
    }();
    return calls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::plain::Run<Brivo>(data, size, kLength, &CheckCounts, Calls());
}
