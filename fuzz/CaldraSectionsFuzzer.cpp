// Fuzz target: a Caldra parameter block of any bytes and length, loaded from
// an NVM image around it, through every section check and the operations
// whose reach depends on stored counts, slots and keys. Every access must
// stay inside the given bytes; counts above a table's capacity fail checks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"
#include "fuzz/NvmImageAround.h"

using namespace halvex;

namespace {

void Require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384) {
        return 0;
    }
    const std::span<const uint8_t> block(data, size);
    // The checks read only inside the bytes given; a table whose count is
    // above its capacity never passes.
    const bool classifiers = CPIBAccessor_Caldra::CheckClassifierSection(block);
    (void)CPIBAccessor_Caldra::CheckTableSection(block);
    const bool ranges = CPIBAccessor_Caldra::CheckRangeSection(block);
    (void)CPIBAccessor_Caldra::CheckMaskSection(block);
    (void)CPIBAccessor_Caldra::CheckBits5715(block);
    (void)CPIBAccessor_Caldra::CheckSection5800(block);
    (void)CPIBAccessor_Caldra::CheckPair5851(block);
    (void)CPIBAccessor_Caldra::CheckSection6016(block);
    (void)CPIBAccessor_Caldra::CheckSection7552(block);
    if (size >= 8836) {
        Require(!classifiers || LoadLe32(data + 1888) <= 8);
        Require(!ranges || data[5237] != 1 || (data[5246] >= 1 && data[5246] <= 16));
    }

    std::vector<uint8_t> image = fuzz::ImageAround(block, 8836);
    CPIBAccessor_Caldra acc;
    if (acc.LoadFromNvm(image, false) != PIBStatus::PIB_OK) {
        // Not validated: plain calls stop at the gate, area calls stay inside.
        (void)acc.ResetTable3880();
        (void)acc.ResetTableSection();
        (void)acc.ClearPair5851();
        return 0;
    }
    std::array<uint8_t, 100> buf{};
    const std::array<uint8_t, 8> key{data[size > 5238 ? 5238 : 0], 0, 0, 0, 0, 0, 0, 0};
    (void)acc.GetClassifierRule(7, std::span<uint8_t, 28>(buf.data(), 28));
    (void)acc.GetAutoConnection(15, buf);
    (void)acc.RemoveClassifierRule(0);
    (void)acc.RemoveAutoConnection(3);
    (void)acc.SelectRangeEntry(key);
    (void)acc.RemoveRangeEntry(1);
    std::span<uint8_t> address;
    if (acc.GetList7602EntryAddress(address, 2) == PIBStatus::PIB_OK) {
        Require(address.data() + address.size() <= acc.Block().data() + acc.Block().size());
    }
    (void)acc.GetList7724EntryAddress(address, 2);
    sGroupEntry8 found;
    (void)acc.FindEntry6916(data[0] % 41, found);
    uint32_t a = 0;
    uint32_t b = 0;
    (void)acc.GetEntry8116(data[size - 1] % 64, a, b);
    (void)acc.AddToList7602(std::span<const uint8_t, 40>(buf.data(), 40));
    return 0;
}
