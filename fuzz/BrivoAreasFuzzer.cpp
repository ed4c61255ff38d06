// The Brivo block from 268 on: its validator over any bytes of any length,
// then a default block with patches from the input under an accessor that
// validated it before the patches (the gate re-reads only version and
// length), through calls whose reach depends on stored counts, indexes,
// lengths and switches.
//
// Input: a byte choosing what follows; the raw rest as a block for the
// validator; then up to 16 patches (offset, length, bytes) on the default
// block and up to 16 calls, each a choice and its arguments.
// Oracles: the validator fails a counted table whose count is above its
// capacity; a refused call leaves the block as it was; a read changes
// nothing; a place handed out lies inside the block.

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/pib/CPIBAccessor_Brivo.h"

namespace {

using halvex::CPIBAccessor_Brivo;
using halvex::LoadLe16;
using halvex::LoadLe32;
using halvex::PIBStatus;
using fuzz::FuzzInput;
using Brivo = CPIBAccessor_Brivo;

constexpr size_t kLength = 16440;

const std::vector<uint8_t>& DefaultBlock()
{
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> b(kLength, 0);
        Brivo builder;
        (void)builder.Attach(b);
        (void)builder.BuildDefaultPIB();
        return b;
    }();
    return block;
}

// A counted table's count above its capacity never passes the validator.
void CheckCountsFailTheRules(std::span<const uint8_t> b)
{
    if (b.size() < kLength) {
        return;
    }
    FUZZ_CHECK(!Brivo::Rule524(b) || (LoadLe32(b.data() + 552) <= 8 && LoadLe32(b.data() + 556) <= 16 && b[2384] <= 8),
               "area 524 passed a count above its table");
    FUZZ_CHECK(!Brivo::Rule7499(b) || b[7511] == 0 || (LoadLe32(b.data() + 7552) <= 32 && LoadLe32(b.data() + 7620) <= 32),
               "area 7499 passed a list count above 32");
    FUZZ_CHECK(!Brivo::Rule10248(b) || (b[10248] >= 1 && b[10248] <= 32 && (b[10426] != 1 || b[10435] <= 16)),
               "area 10248 passed a count above its list");
    const uint32_t mode = LoadLe16(b.data() + 10888);
    const bool tablesTested = mode == 2048 || (mode == 0 && (b[11364] & 1) != 0);
    FUZZ_CHECK(!Brivo::Rule10888(b) || !tablesTested || (LoadLe16(b.data() + 11142) <= 3 && LoadLe16(b.data() + 11348) <= 3),
               "area 10888 passed a table count above 3");
    FUZZ_CHECK(!Brivo::Rule8200(b, halvex::kBrivo8200Rules) || b[8200] != 0xC0 || (b[8205] <= 40 && b[9406] <= 50),
               "area 8200 passed a count above its table");
}

struct Call {
    bool read; // a getter: the block never changes
    std::function<PIBStatus(Brivo&, FuzzInput&, std::span<uint8_t>&)> run;
};

using fuzz::ArrayFrom;

const std::vector<Call>& Calls()
{
    static const std::vector<Call> calls{
        {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 7> e{};
             return a.GetEntry278(in.U32(), e);
         }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry278(ArrayFrom<7>(in)); }},
        {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 28> e{};
             return a.GetEntry560(in.U32(), e);
         }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.RemoveEntry560(in.U32()); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.SetEntry784(in.U32(), ArrayFrom<100>(in)); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.RemoveEntry784(in.U32()); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry2385(in.U16()); }},
        {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             uint16_t v = 0;
             return a.GetEntry2385(in.U32(), v);
         }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             std::vector<uint32_t> values(in.Bool() ? 2880 : in.U16() % 3000, in.U32());
             return a.SetPackedValues2608(values);
         }},
        {true, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) {
             std::vector<uint32_t> values(2880);
             return a.GetPackedValues2608(values);
         }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             std::vector<uint16_t> words(in.U8() % 40, 1);
             return a.SetWords7556(in.U32(), words);
         }},
        {true, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) {
             uint32_t n = 0;
             std::array<uint16_t, 32> words{};
             return a.GetWords7556(n, words);
         }},
        {true, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) {
             uint32_t n = 0;
             std::array<uint8_t, 32> bytes{};
             return a.GetBytes7624(n, bytes);
         }},
        {true, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) { return a.IsArea7499BlockValid(); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             const uint32_t field = in.U8() % 5;
             const uint32_t index = in.U8() % 5;
             return a.SetMask8106(field, index, in.U8());
         }},
        {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             const uint32_t field = in.U8() % 5;
             uint32_t v = 0;
             return a.GetMask8106(field, in.U8() % 5, v);
         }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.SetEntry8206(ArrayFrom<30>(in)); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             const uint32_t first = in.U32();
             return a.SetEntry9407(first, in.U32(), 0);
         }},
        {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 8> e{};
             return a.FindEntry9407(in.U8(), e);
         }},
        {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 26> e{};
             return a.GetEntry8206(in.U8(), e);
         }},
        {false, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) { return a.ResetArea8200(); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             std::vector<halvex::sFiveByteEntry> entries(in.U8() % 40);
             for (auto& e : entries) {
                 e.byte3 = in.U8() % 40;
                 e.byte4 = in.U8() % 3;
             }
             return a.SetEntries10249(in.U32(), entries);
         }},
        {true, [](Brivo& a, FuzzInput&, std::span<uint8_t>&) {
             uint8_t n = 0;
             std::array<halvex::sFiveByteEntry, 32> e{};
             return a.GetEntries10249(n, e);
         }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry10436(ArrayFrom<24>(in), in.Bool()); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.SetEntry10436(in.U32(), ArrayFrom<24>(in)); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.RemoveEntry10436(in.U32()); }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) {
             const uint32_t first = in.U32();
             return a.SetPair10427(first, in.U32());
         }},
        {true, [](Brivo& a, FuzzInput& in, std::span<uint8_t>& place) {
             return in.Bool() ? a.GetEntryAddress10938(in.U32(), place) : a.GetEntryAddress11144(in.U32(), place);
         }},
        {false, [](Brivo& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry11144(ArrayFrom<68>(in)); }},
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
    return calls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t shape = in.U8();

    // The validator over the raw input, exactly as long as it is.
    const size_t rawLength = shape & 1 ? std::min<size_t>(in.Remaining(), kLength) : 0;
    const auto raw = in.Bytes(rawLength);
    auto exact = std::make_unique<uint8_t[]>(raw.size() + 1);
    std::copy(raw.begin(), raw.end(), exact.get());
    const std::span<const uint8_t> rawBlock(exact.get(), raw.size());
    (void)Brivo::ValidatePIBImage(rawBlock);
    CheckCountsFailTheRules(rawBlock);

    // The default block with patches, exactly sized.
    auto block = std::make_unique<uint8_t[]>(kLength);
    std::copy(DefaultBlock().begin(), DefaultBlock().end(), block.get());
    const std::span<uint8_t> pib(block.get(), kLength);
    Brivo acc;
    FUZZ_CHECK(acc.Attach(pib) == PIBStatus::PIB_OK, "the default block does not validate");
    const uint32_t patches = in.U8() % 17;
    for (uint32_t i = 0; i < patches && !in.Empty(); ++i) {
        const uint32_t at = 12 + in.Below(kLength - 12);
        const auto bytes = in.Bytes(std::min<size_t>(in.U8() % 9, kLength - at));
        std::copy(bytes.begin(), bytes.end(), pib.begin() + at);
    }
    (void)Brivo::ValidatePIBImage(pib);
    CheckCountsFailTheRules(pib);

    // A second accessor sees the patched block as it validates now.
    Brivo fresh;
    (void)fresh.Attach(pib);

    const std::vector<Call>& calls = Calls();
    for (int n = 0; n < 16 && !in.Empty(); ++n) {
        const Call& call = calls[in.Below(static_cast<uint32_t>(calls.size()))];
        Brivo& a = in.Bool() ? acc : fresh;
        const std::vector<uint8_t> before(pib.begin(), pib.end());
        std::span<uint8_t> place;
        const PIBStatus s = call.run(a, in, place);
        const bool same = std::equal(before.begin(), before.end(), pib.begin());
        FUZZ_CHECK(s == PIBStatus::PIB_OK || same, "a refused call changed the block");
        FUZZ_CHECK(!call.read || same, "a read changed the block");
        FUZZ_CHECK(place.empty() || (place.data() >= pib.data() && place.data() + place.size() <= pib.data() + pib.size()),
                   "a place outside the block");
    }
    return 0;
}
