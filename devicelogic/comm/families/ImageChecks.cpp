#include "devicelogic/comm/families/ImageChecks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "devicelogic/comm/frames/MMEResult.h"
#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "devicelogic/imagecore/CNvmElementList.h"
#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/imagecore/ImageChecksum.h"
#include "devicelogic/pib/CPIBMgr_Caldra.h"

namespace mme {
namespace {

using namespace halvex;

constexpr size_t kPlainLengthField = 4;
constexpr size_t kPlainChecksumField = 8;

// Old firmware header fields.
constexpr size_t kOldHeaderSize = 44;
constexpr size_t kOldImageOffset = 4;
constexpr size_t kOldImageLength = 12;
constexpr size_t kOldImageChecksum = 16;
constexpr size_t kOldImageType = 25;
constexpr size_t kOldNextHeader = 36;
constexpr size_t kOldHeaderChecksum = 40;
constexpr uint8_t kOldTypeLimit = 11;

} // namespace

int SetPlainPibChecksum(std::span<uint8_t> image)
{
    if (image.size() < kPlainChecksumField + 4 || image.size() > 0xFFFF) {
        return MME_FAIL;
    }
    StoreLe16(image.data() + kPlainLengthField, static_cast<uint16_t>(image.size()));
    return StoreImageChecksumInRecord(image, kPlainChecksumField) ? MME_OK : MME_FAIL;
}

int VerifyPlainPib(std::span<const uint8_t> image)
{
    if (image.size() < kPlainChecksumField + 4) {
        return MME_FAIL;
    }
    return VerifyImageChecksumInRecord(image, kPlainChecksumField) ? MME_OK : MME_FAIL;
}

int VerifyOldFirmwareChain(std::span<const uint8_t> image, uint8_t& lastType)
{
    uint64_t offset = 0;
    bool first = true;
    // Headers only move forward, so the walk ends within size / 44 steps.
    for (size_t visited = 0; visited <= image.size() / kOldHeaderSize; ++visited) {
        if (!RangeInside(offset, kOldHeaderSize, image.size())) {
            return MME_FAIL;
        }
        auto header = image.subspan(static_cast<size_t>(offset), kOldHeaderSize);
        lastType = header[kOldImageType];
        if (first && lastType >= kOldTypeLimit) {
            return MME_FAIL;
        }
        first = false;
        const uint32_t imageOffset = LoadLe32(&header[kOldImageOffset]);
        const uint32_t imageLength = LoadLe32(&header[kOldImageLength]);
        if (!RangeInside(imageOffset, imageLength, image.size())) {
            return MME_FAIL;
        }
        if (ComputeImageChecksum(image.subspan(imageOffset, imageLength)) != LoadLe32(&header[kOldImageChecksum]) ||
            !VerifyImageChecksumInRecord(header, kOldHeaderChecksum)) {
            return MME_FAIL;
        }
        const uint32_t next = LoadLe32(&header[kOldNextHeader]);
        if (next == 0) {
            return MME_OK;
        }
        if (next < offset + kOldHeaderSize) {
            return MME_FAIL; // a loop or a header overlapping this one
        }
        offset = next;
    }
    return MME_FAIL;
}

int VerifyNvmChain(DeviceChipId chip, std::span<const uint8_t> image, uint8_t& lastType)
{
    CNvmImageView view(image);
    auto at = view.First();
    if (!at || at->header.imageType > nvmhdr::kFirstTypeMax) {
        return MME_FAIL;
    }
    lastType = static_cast<uint8_t>(at->header.imageType);
    // What the image core refuses is never sent: a checksum that differs, an
    // image offset or length that is not a multiple of 4 (its last bytes
    // would lie outside every checksum), a header inside an image, images
    // sharing bytes.
    if (!view.ValidateChain()) {
        return MME_FAIL;
    }
    // Follow() only moves forward, so the walk is bounded by the image size.
    while (true) {
        lastType = static_cast<uint8_t>(at->header.imageType);
        auto body = view.ImageOf(at->header);
        if (!body) {
            return MME_FAIL; // not after a validation; kept so no path reads outside
        }
        if (at->header.imageType == static_cast<uint32_t>(NvmImageType::Manifest)) {
            if (int chipCheck = CheckManifestChip(chip, *body); chipCheck != MME_OK) {
                return chipCheck;
            }
        }
        NvmHeaderAt next;
        switch (view.Follow(*at, next)) {
        case NvmStep::End:
            return MME_OK;
        case NvmStep::Broken:
            return MME_FAIL;
        case NvmStep::Next:
            at = next;
            break;
        }
    }
}

std::optional<uint64_t> NvmChainEnd(std::span<const uint8_t> image)
{
    // The walk stops at the last header, or where the chain breaks.
    const std::vector<NvmHeaderAt> chain = CNvmImageView(image).Chain();
    if (chain.empty() || !chain.back().header.IsLast()) {
        return std::nullopt;
    }
    uint64_t end = 0;
    for (const NvmHeaderAt& at : chain) {
        end = std::max({end, uint64_t{at.offset} + nvmhdr::kSize,
                        uint64_t{at.header.imageOffset} + at.header.imageLength});
    }
    return end;
}

int FinalizeNvmPIBHeader(std::span<uint8_t> image)
{
    // The parameter-block manager owns the rewrite; it is the same for every NVM family.
    return CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(image) == 1 ? MME_OK : MME_IMAGE_INVALID;
}

int CheckManifestChip(DeviceChipId chip, std::span<const uint8_t> elements)
{
    CCStreamAccessStrategy_MemoryBuffer stream(elements);
    CNvmElementList list;
    sNvmElementRef ref;
    if (!list.Init(stream, 0, static_cast<uint32_t>(elements.size())) ||
        !list.Find(static_cast<uint32_t>(NvmElementType::ChipIdentity), ref)) {
        return MME_OK;
    }
    std::vector<uint8_t> text(ref.length);
    if (!list.ReadAll(ref, text)) {
        return MME_OK;
    }
    const std::string identity(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
    const size_t dash = identity.find('-');
    // No second part: the chip cannot be confirmed, which counts as a mismatch.
    std::string second;
    if (dash != std::string::npos) {
        second = identity.substr(dash + 1, identity.find('-', dash + 1) - dash - 1);
    }
    return CheckChipName(chip, second) != MME_OK ? MME_IMAGE_CHIP_MISMATCH : MME_OK;
}

int CheckChipName(DeviceChipId chip, std::string_view name)
{
    const std::string_view required = ImageChipNameForChip(chip);
    return required.empty() || required == name ? MME_OK : MME_FAIL;
}

} // namespace mme
