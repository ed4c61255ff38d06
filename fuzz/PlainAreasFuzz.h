#pragma once
// The plain blocks (Brivo, Oskel) from 268 on, one driver for both: the
// validator over any bytes of any length, then the family's default block
// with patches from the input under an accessor that validated it before
// the patches (the gate re-reads only version and length), through calls
// whose reach depends on stored counts, indexes, lengths and switches.
//
// Input: a byte choosing what follows; the raw rest as a block for the
// validator; then up to 16 patches (offset, length, bytes) on the default
// block and up to 16 calls, each a choice and its arguments.
// Oracles: the validator fails a counted table whose count is above its
// capacity (the family's check); a refused call leaves the block as it
// was; a read changes nothing; a place handed out lies inside the block.

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/PIBStatus.h"
#include "devicelogic/imagecore/sections/PibFiveByteList.h"
#include "devicelogic/pib/CPIBPlainAccessor.h"

namespace fuzz::plain {

using halvex::LoadLe16;
using halvex::LoadLe32;
using halvex::PIBStatus;

template <class A>
struct Call {
    bool read; // a getter: the block never changes
    std::function<PIBStatus(A&, FuzzInput&, std::span<uint8_t>&)> run;
};

// The family's default block, built once.
template <class A>
const std::vector<uint8_t>& DefaultBlock(size_t length)
{
    static const std::vector<uint8_t> block = [length] {
        std::vector<uint8_t> b(length, 0);
        A builder;
        (void)builder.Attach(b);
        (void)builder.BuildDefaultPIB();
        return b;
    }();
    return block;
}

// The counts both families' rules must refuse above capacity; the item
// tables of area 10888 are counted only while `tablesTested`.
template <class A>
void CheckSharedCounts(std::span<const uint8_t> b, const halvex::PlainArea8200Rules& rules8200, bool tablesTested)
{
    FUZZ_CHECK(!A::Rule524(b) || (LoadLe32(b.data() + 552) <= 8 && LoadLe32(b.data() + 556) <= 16 && b[2384] <= 8),
               "area 524 passed a count above its table");
    FUZZ_CHECK(!A::Rule7499(b) || b[7511] == 0 || (LoadLe32(b.data() + 7552) <= 32 && LoadLe32(b.data() + 7620) <= 32),
               "area 7499 passed a list count above 32");
    FUZZ_CHECK(!A::Rule10248(b) || (b[10248] >= 1 && b[10248] <= 32 && (b[10426] != 1 || b[10435] <= 16)),
               "area 10248 passed a count above its list");
    FUZZ_CHECK(!A::Rule10888(b) || !tablesTested || (LoadLe16(b.data() + 11142) <= 3 && LoadLe16(b.data() + 11348) <= 3),
               "area 10888 passed a table count above 3");
    FUZZ_CHECK(!A::Rule8200(b, rules8200) || b[8200] != 0xC0 || (b[8205] <= 40 && b[9406] <= rules8200.entries11),
               "area 8200 passed a count above its table");
}

// The calls both families have under the same names.
template <class A>
std::vector<Call<A>> SharedCalls()
{
    return {
        {true, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 7> e{};
             return a.GetEntry278(in.U32(), e);
         }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry278(ArrayFrom<7>(in)); }},
        {true, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 28> e{};
             return a.GetEntry560(in.U32(), e);
         }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.RemoveEntry560(in.U32()); }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.SetEntry784(in.U32(), ArrayFrom<100>(in)); }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.RemoveEntry784(in.U32()); }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry2385(in.U16()); }},
        {true, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             uint16_t v = 0;
             return a.GetEntry2385(in.U32(), v);
         }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             std::vector<uint16_t> words(in.U8() % 40, 1);
             return a.SetWords7556(in.U32(), words);
         }},
        {true, [](A& a, FuzzInput&, std::span<uint8_t>&) {
             uint32_t n = 0;
             std::array<uint16_t, 32> words{};
             return a.GetWords7556(n, words);
         }},
        {true, [](A& a, FuzzInput&, std::span<uint8_t>&) {
             uint32_t n = 0;
             std::array<uint8_t, 32> bytes{};
             return a.GetBytes7624(n, bytes);
         }},
        {true, [](A& a, FuzzInput&, std::span<uint8_t>&) { return a.IsArea7499BlockValid(); }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             const uint32_t field = in.U8() % 5;
             const uint32_t index = in.U8() % 5;
             return a.SetMask8106(field, index, in.U8());
         }},
        {true, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             const uint32_t field = in.U8() % 5;
             uint32_t v = 0;
             return a.GetMask8106(field, in.U8() % 5, v);
         }},
        {true, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 8> e{};
             return a.FindEntry9407(in.U8(), e);
         }},
        {true, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             std::array<uint8_t, 26> e{};
             return a.GetEntry8206(in.U8(), e);
         }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             std::vector<halvex::sFiveByteEntry> entries(in.U8() % 40);
             for (auto& e : entries) {
                 e.byte3 = in.U8() % 40;
                 e.byte4 = in.U8() % 3;
             }
             return a.SetEntries10249(in.U32(), entries);
         }},
        {true, [](A& a, FuzzInput&, std::span<uint8_t>&) {
             uint8_t n = 0;
             std::array<halvex::sFiveByteEntry, 32> e{};
             return a.GetEntries10249(n, e);
         }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry10436(ArrayFrom<24>(in), in.Bool()); }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.SetEntry10436(in.U32(), ArrayFrom<24>(in)); }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.RemoveEntry10436(in.U32()); }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) {
             const uint32_t first = in.U32();
             return a.SetPair10427(first, in.U32());
         }},
        {true, [](A& a, FuzzInput& in, std::span<uint8_t>& place) {
             return in.Bool() ? a.GetEntryAddress10938(in.U32(), place) : a.GetEntryAddress11144(in.U32(), place);
         }},
        {false, [](A& a, FuzzInput& in, std::span<uint8_t>&) { return a.AddEntry11144(ArrayFrom<68>(in)); }},
    };
}

// One input through the validator, the patches and the calls.
template <class A>
int Run(const uint8_t* data, size_t size, size_t length, void (*checkCounts)(std::span<const uint8_t>),
        const std::vector<Call<A>>& calls)
{
    FuzzInput in(data, size);
    const uint8_t shape = in.U8();

    // The validator over the raw input, exactly as long as it is.
    const size_t rawLength = shape & 1 ? std::min<size_t>(in.Remaining(), length) : 0;
    const auto raw = in.Bytes(rawLength);
    auto exact = std::make_unique<uint8_t[]>(raw.size() + 1);
    std::copy(raw.begin(), raw.end(), exact.get());
    const std::span<const uint8_t> rawBlock(exact.get(), raw.size());
    (void)A::ValidatePIBImage(rawBlock);
    if (rawBlock.size() >= length) {
        checkCounts(rawBlock);
    }

    // The default block with patches, exactly sized.
    auto block = std::make_unique<uint8_t[]>(length);
    const std::vector<uint8_t>& built = DefaultBlock<A>(length);
    std::copy(built.begin(), built.end(), block.get());
    const std::span<uint8_t> pib(block.get(), length);
    A acc;
    FUZZ_CHECK(acc.Attach(pib) == PIBStatus::PIB_OK, "the default block does not validate");
    const uint32_t patches = in.U8() % 17;
    for (uint32_t i = 0; i < patches && !in.Empty(); ++i) {
        const uint32_t at = 12 + in.Below(static_cast<uint32_t>(length - 12));
        const auto bytes = in.Bytes(std::min<size_t>(in.U8() % 9, length - at));
        std::copy(bytes.begin(), bytes.end(), pib.begin() + at);
    }
    (void)A::ValidatePIBImage(pib);
    checkCounts(pib);

    // A second accessor sees the patched block as it validates now.
    A fresh;
    (void)fresh.Attach(pib);

    for (int n = 0; n < 16 && !in.Empty(); ++n) {
        const Call<A>& call = calls[in.Below(static_cast<uint32_t>(calls.size()))];
        A& a = in.Bool() ? acc : fresh;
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

} // namespace fuzz::plain
