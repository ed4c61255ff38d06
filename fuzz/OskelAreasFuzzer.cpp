// The Oskel block from 268 on through the plain-block driver
// (PlainAreasFuzz.h): the shared calls and the Oskel forms (the table at
// 2576 and its reset, the 8200 entry forms and the default routine, the
// mode word, the shared buffer at 12254, the entries at 15179, the lists).

#include "PlainAreasFuzz.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"

namespace {

using halvex::CPIBAccessor_Oskel;
using Oskel = CPIBAccessor_Oskel;
using fuzz::ArrayFrom;
using fuzz::FuzzInput;
using fuzz::plain::LoadLe16;
using fuzz::plain::PIBStatus;

constexpr size_t kLength = 16252;

void CheckCounts(std::span<const uint8_t> b)
{
    fuzz::plain::CheckSharedCounts<Oskel>(b, halvex::kOskel8200Rules, LoadLe16(b.data() + 10888) != 0);
    const auto sum = [&b](size_t at) { return b[at] + b[at + 1] + b[at + 2] + b[at + 3]; };
    FUZZ_CHECK(!Oskel::ClassCountRule(b) || (sum(15582) <= 10 && sum(15786) <= 10),
               "area 15560 passed more than ten list entries");
}

const std::vector<fuzz::plain::Call<Oskel>>& Calls()
{
    static const std::vector<fuzz::plain::Call<Oskel>> calls = [] {
        std::vector<fuzz::plain::Call<Oskel>> all = fuzz::plain::SharedCalls<Oskel>();
        const std::vector<fuzz::plain::Call<Oskel>> own{
            {false, [](Oskel& a, FuzzInput& in, std::span<uint8_t>&) {
                 const auto table = in.Bytes(in.Bool() ? 4620 : in.U16() % 5000);
                 return a.SetTable2576(table);
             }},
            {false, [](Oskel& a, FuzzInput&, std::span<uint8_t>&) { return a.ResetTable2576(); }},
            {false, [](Oskel& a, FuzzInput& in, std::span<uint8_t>&) {
                 const uint8_t index = in.U8();
                 return a.SetEntry8206(index, ArrayFrom<26>(in));
             }},
            {false, [](Oskel& a, FuzzInput& in, std::span<uint8_t>&) {
                 const uint32_t first = in.U32();
                 return a.SetEntry9407(first, in.U32());
             }},
            {false, [](Oskel& a, FuzzInput&, std::span<uint8_t>&) { return a.RestoreDefaults8200(); }},
            {false, [](Oskel& a, FuzzInput& in, std::span<uint8_t>&) {
                 const uint32_t mode = in.U8() % 5;
                 const uint32_t value = in.U32();
                 return a.SetMode8012(mode, value, in.U32());
             }},
            {false, [](Oskel& a, FuzzInput& in, std::span<uint8_t>&) { return a.SetWord10888(in.U32()); }},
            {false, [](Oskel& a, FuzzInput& in, std::span<uint8_t>&) {
                 const uint32_t first = in.U32();
                 return a.SetPair10436(in.U32(), first, in.U32());
             }},
            {true, [](Oskel& a, FuzzInput& in, std::span<uint8_t>& place) {
                 uint32_t n = 0;
                 return a.GetBlock12254(in.U32() % 4, n, &place);
             }},
            {false, [](Oskel& a, FuzzInput& in, std::span<uint8_t>&) {
                 const uint32_t number = in.U8() % 4;
                 const uint32_t length = in.U16() % 3000;
                 const auto data = in.Bytes(length);
                 return a.SetBlock12254(number, length, data);
             }},
            {true, [](Oskel& a, FuzzInput& in, std::span<uint8_t>& place) {
                 bool flag = false;
                 bool isName = false;
                 uint32_t mode = 0;
                 return a.GetEntry15179(in.U8(), flag, mode, isName, &place);
             }},
            {true, [](Oskel& a, FuzzInput&, std::span<uint8_t>&) {
                 std::string_view t;
                 return a.GetText15460(t);
             }},
            {true, [](Oskel& a, FuzzInput&, std::span<uint8_t>&) {
                 std::array<uint8_t, 4> counts{};
                 std::array<uint8_t, 200> entries{};
                 return a.GetList15582(counts, entries);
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
    return fuzz::plain::Run<Oskel>(data, size, kLength, &CheckCounts, Calls());
}
