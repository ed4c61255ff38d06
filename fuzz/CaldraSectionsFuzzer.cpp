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

using namespace halvex;

namespace {

constexpr uint32_t kHeader = 96;
constexpr uint32_t kManifest = 24;

// Header 0 with a manifest of version {1, 5}, header 1 naming the input as
// an 8836-byte PIB (so a short input is attached as held, a long one cut).
std::vector<uint8_t> ImageAround(std::span<const uint8_t> pib)
{
    const uint32_t pibAt = 2 * kHeader + kManifest;
    std::vector<uint8_t> image(pibAt + pib.size(), 0);
    StoreLe16(image.data(), 1);
    StoreLe32(image.data() + 8, kHeader);
    StoreLe32(image.data() + 16, kManifest);
    StoreLe32(image.data() + 28, kHeader + kManifest);
    const uint32_t manifest[] = {2, 4, 1, 3, 4, 5};
    for (size_t i = 0; i < 6; ++i) {
        StoreLe32(image.data() + kHeader + 4 * i, manifest[i]);
    }
    uint8_t* second = image.data() + kHeader + kManifest;
    StoreLe16(second, 1);
    StoreLe32(second + 8, pibAt);
    StoreLe32(second + 16, 8836);
    StoreLe32(second + 28, 0xFFFFFFFF);
    std::copy(pib.begin(), pib.end(), image.begin() + pibAt);
    return image;
}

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

    std::vector<uint8_t> image = ImageAround(block);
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
