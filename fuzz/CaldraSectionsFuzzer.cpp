// Fuzz target: a Caldra parameter block of any bytes and length, loaded from
// an NVM image around it, through every section check and the operations
// whose reach depends on stored counts, slots and keys. Every access must
// stay inside the given bytes; counts above a table's capacity fail checks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"
#include "common/SectionOps.h"
#include "fuzz/NvmImageAround.h"

using namespace halvex;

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
        FUZZ_CHECK(!classifiers || LoadLe32(data + 1888) <= 8, "classifier section passed a count above 8");
        FUZZ_CHECK(!ranges || data[5237] != 1 || (data[5246] >= 1 && data[5246] <= 16),
                   "range section passed a count outside 1 to 16");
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
    fuzz::RuleAndRangeOps(acc, buf, key);
    std::span<uint8_t> address;
    if (acc.GetList7602EntryAddress(address, 2) == PIBStatus::PIB_OK) {
        fuzz::CheckInside(acc, address.data(), address.size());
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
