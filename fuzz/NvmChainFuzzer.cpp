// NVM images and the older firmware chains as the checks before a transfer
// and the chain walkers see them: crafted valid chains (moved and added
// headers, images over headers, odd sizes) and raw bytes alike.
//
// Input: a Bool choosing raw bytes (the rest of the input) or a recipe
// (a PIB length choice, then the recipe of common/NvmRecipe.h), then a chip.
// Oracles: no check alters the image; the image core's validation and the
// view's agree; an image the comm module's check passes is one the image
// core validates, so no upgrade sends an image the managers refuse.

#include <array>
#include <vector>

#include "common/FuzzInput.h"
#include "common/NvmRecipe.h"
#include "devicelogic/comm/families/ImageChecks.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/pib/CPIBMgr_Caldra.h"

namespace {

constexpr std::array<uint32_t, 4> kPibLengths{8836, 21384, 64, 1024};
constexpr std::array<DeviceChipId, 5> kChips{CHIP_DEFAULT, 0x2C97FC, 0x2E350F, 0x2C9700, 3};

// Walks the view's chain as the checks do, with its own bound.
void WalkView(const halvex::CNvmImageView& view)
{
    auto at = view.First();
    for (size_t steps = 0; at; ++steps) {
        FUZZ_CHECK(steps <= view.Bytes().size() / halvex::nvmhdr::kSize, "chain walk longer than the image allows");
        (void)view.ImageOf(at->header);
        halvex::NvmHeaderAt next;
        if (view.Follow(*at, next) != halvex::NvmStep::Next) {
            break;
        }
        FUZZ_CHECK(next.offset >= at->offset + halvex::nvmhdr::kSize, "chain walked backwards");
        at = next;
    }
    (void)view.SecondHeader();
    (void)view.FindFirst(halvex::NvmImageType::Pib);
    (void)view.FindFirst(halvex::NvmImageType::Manifest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const bool raw = in.Bool();
    const DeviceChipId chip = kChips[in.Below(kChips.size())];
    std::vector<uint8_t> image;
    if (raw) {
        const auto bytes = in.Rest();
        image.assign(bytes.begin(), bytes.end());
    } else {
        image = fuzz::NvmImageFrom(in, kPibLengths[in.Below(kPibLengths.size())]);
    }
    const std::vector<uint8_t> before = image;

    const halvex::CNvmImageView view(image);
    WalkView(view);
    const bool valid = view.ValidateChain();
    halvex::CCStreamAccessStrategy_MemoryBuffer stream(std::span<const uint8_t>(image.data(), image.size()));
    FUZZ_CHECK(halvex::ValidateNvmChain(stream) == valid, "stream and view validate differently");

    uint8_t type = 0;
    const int verified = mme::VerifyNvmChain(chip, image, type);
    FUZZ_CHECK(verified != MME_OK || valid, "the transfer check passes an image the image core refuses");
    (void)mme::VerifyOldFirmwareChain(image, type);
    (void)mme::VerifyPlainPib(image);
    (void)halvex::CountNvmImages(image);
    (void)halvex::FindNthPibImage(in.U8() % 4, image);
    (void)halvex::GetNthImageOffset(in.U8() % 4, image);
    if (const auto manifest = view.First(); manifest) {
        if (const auto body = view.ImageOf(manifest->header); body) {
            (void)mme::CheckManifestChip(chip, *body);
        }
    }
    FUZZ_CHECK(image == before, "a check altered the image");
    return 0;
}
