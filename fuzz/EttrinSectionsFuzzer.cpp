// Fuzz target: an Ettrin parameter block through every section check and,
// loaded from an NVM image around it, the operations whose reach depends on
// stored counts, lengths, slots and texts. Even first bytes give the block
// as the input's bytes (any length); odd ones patch a valid zero block with
// (u16 offset, byte) triples, so the gate passes and corrupt data reaches
// the operations. Every access must stay inside the block, every place
// handed out must lie inside it, and a check never passes a count above
// its table's capacity.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"
#include "devicelogic/imagecore/ettrin/EttrinSectionChecks.h"
#include "common/SectionOps.h"
#include "fuzz/NvmImageAround.h"

using namespace halvex;

namespace {

constexpr uint32_t kLength = 21384;

std::vector<uint8_t> BlockOf(std::span<const uint8_t> in)
{
    if (in.empty() || (in[0] & 1) == 0) {
        return {in.begin(), in.end()};
    }
    std::vector<uint8_t> block(kLength, 0);
    for (size_t i = 1; i + 3 <= in.size(); i += 3) {
        const uint32_t at = LoadLe16(in.data() + i) % kLength;
        // The header and the 5-byte list stay valid so the gate passes.
        if (at >= 1792) {
            block[at] = in[i + 2];
        }
    }
    return block;
}

void CheckEverything(std::span<const uint8_t> block)
{
    const bool s1792 = ettrin::CheckSection1792(block);
    const bool ranges = ettrin::CheckRangeSection(block);
    (void)ettrin::CheckSlots4440(block);
    (void)ettrin::CheckSection7440(block);
    const bool s7700 = ettrin::CheckSection7700(block);
    const bool s9236 = ettrin::CheckSection9236(block);
    const bool s9880 = ettrin::CheckSection9880(block);
    (void)ettrin::CheckBlock19928(block);
    (void)ettrin::CheckTwoPartRecord(block.size() >= 9880 ? block.subspan(9796, 84) : block);
    if (block.size() < kLength) {
        return;
    }
    const uint8_t* d = block.data();
    FUZZ_CHECK(!s1792 || (LoadLe32(d + 1888) <= 8 && LoadLe32(d + 1892) <= 16),
               "section 1792 passed a count above its table");
    FUZZ_CHECK(!ranges || d[3848] != 1 || (d[3857] >= 1 && d[3857] <= 16),
               "range section passed a count outside 1 to 16");
    FUZZ_CHECK(!s7700 || d[7700] != 0xC0 || (d[7702] <= 32 && d[7703] <= 48),
               "section 7700 passed a count above its table");
    FUZZ_CHECK(!s9236 || LoadLe16(d + 9236) == 0 || (LoadLe16(d + 9406) <= 3 && LoadLe16(d + 9528) <= 3),
               "section 9236 passed a count above its table");
    FUZZ_CHECK(!s9880 || uint32_t{LoadLe16(d + 10664)} + LoadLe16(d + 10666) + LoadLe16(d + 10668) <= 8192,
               "section 9880 passed lengths above 8192");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2 * kLength) {
        return 0;
    }
    const std::vector<uint8_t> block = BlockOf({data, size});
    CheckEverything(block);

    std::vector<uint8_t> image = fuzz::ImageAround(block, kLength);
    CPIBAccessor_Ettrin acc;
    if (acc.LoadFromNvm(image, false) != PIBStatus::PIB_OK) {
        // Not validated: plain calls stop at the gate, area calls stay inside.
        (void)acc.ResetSlots4440();
        return 0;
    }
    const uint8_t seed = size > 0 ? data[size - 1] : 0;
    std::array<uint8_t, 100> buf{};
    const std::array<uint8_t, 8> key{acc.Block()[3849], 0, 0, 0, 0, 0, 0, 0};
    fuzz::RuleAndRangeOps(acc, buf, key);
    std::span<uint8_t> place;
    if (acc.GetList9286EntryAddress(place, 2) == PIBStatus::PIB_OK) {
        fuzz::CheckInside(acc, place.data(), place.size());
    }
    if (acc.GetList9408EntryAddress(place, seed % 4) == PIBStatus::PIB_OK) {
        fuzz::CheckInside(acc, place.data(), place.size());
    }
    (void)acc.AddToList9286(std::span<const uint8_t, 40>(buf.data(), 40));
    sGroupEntry8 found;
    (void)acc.FindEntry8600(seed % 38, found);
    (void)acc.SetEntry8600(seed, 0);
    const std::array<PibGroup6016::Raw8, 2> entries{PibGroup6016::Raw8{seed, 1}, PibGroup6016::Raw8{uint8_t(seed + 1), 2}};
    uint32_t applied = 0;
    (void)ApplyEntries8600(acc, 2, entries, applied);
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t length = 0;
        if (acc.GetSegment10670(k, length, &place) == PIBStatus::PIB_OK) {
            fuzz::CheckInside(acc, place.data(), place.size());
        }
    }
    (void)acc.SetSegment10670(seed % 3, seed, std::span<const uint8_t>(buf.data(), buf.size()));
    using Getter = PIBStatus (CPIBAccessor_Ettrin::*)(std::string_view&) const;
    for (const Getter get : {&CPIBAccessor_Ettrin::GetText9881, &CPIBAccessor_Ettrin::GetText18863,
                             &CPIBAccessor_Ettrin::GetText19317, &CPIBAccessor_Ettrin::GetText19654}) {
        std::string_view text;
        if ((acc.*get)(text) == PIBStatus::PIB_OK) {
            fuzz::CheckInside(acc, reinterpret_cast<const uint8_t*>(text.data()), text.size() + 1);
        }
    }
    bool enable = false;
    bool isName = false;
    uint32_t value = 0;
    if (acc.GetAddress18971(enable, isName, &place) == PIBStatus::PIB_OK) {
        fuzz::CheckInside(acc, place.data(), place.size());
    }
    if (acc.GetAddress19058(seed % 3, enable, value, isName, &place) == PIBStatus::PIB_OK) {
        fuzz::CheckInside(acc, place.data(), place.size());
    }
    uint32_t length = 0;
    if (acc.GetBlock19928(length, &place) == PIBStatus::PIB_OK) {
        fuzz::CheckInside(acc, place.data(), place.size());
    }
    (void)acc.SetAddress19058(seed % 4, true, seed % 5, seed % 3, std::span<const uint8_t>(data, size));
    return 0;
}
