#include "devicelogic/pib/CPIBMgr_Caldra.h"

#include "devicelogic/imagecore/CKeyDerivation.h"
#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"
#include "devicelogic/pib/detail/ManagerSteps.h"
#include "devicelogic/pib/detail/MulticastList.h"

namespace halvex {

namespace {

constexpr pib::detail::MulticastListShape kNvmListShape{32, false};
static_assert(pib::detail::MulticastListBytes(kNvmListShape) <= CPIBNvmGeneralFields::kMulticastAreaSize);

} // namespace

CPIBMgr_Caldra& CPIBMgr_Caldra::GetInstance()
{
    static CPIBMgr_Caldra instance;
    return instance;
}

PIBStatus CPIBMgr_Caldra::GetNMK(std::span<uint8_t> nvmImage, std::span<uint8_t, 16> nmk) const
{
    CPIBAccessor_Caldra accessor;
    const PIBStatus load = accessor.LoadFromNvm(nvmImage, false);
    if (!accessor.IsAttached()) {
        return load;
    }
    // The validation's verdict (7 for an Ettrin image) does not matter here.
    return accessor.GetNMKCompat(nmk);
}

PIBStatus CPIBMgr_Caldra::UpdateMulticastList(std::span<uint8_t> nvmImage,
                                              std::span<const std::array<uint8_t, 4>> addresses) const
{
    const auto place = pib::detail::FindPatchablePib(nvmImage);
    if (!place || place->pib.size() < CPIBNvmGeneralFields::kMulticastArea + CPIBNvmGeneralFields::kMulticastAreaSize) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    const auto list = place->pib.subspan(CPIBNvmGeneralFields::kMulticastArea, CPIBNvmGeneralFields::kMulticastAreaSize);
    const auto result = pib::detail::AddMulticastAddresses(list, kNvmListShape, addresses);
    if (result == pib::detail::MulticastAddResult::Added && !RefreshNvmChecksums(nvmImage, place->headerOffset)) {
        return PIBStatus::PIB_IMAGE_INVALID; // cannot happen for a place found above
    }
    return pib::detail::ToStatus(result);
}

int CPIBMgr_Caldra::RecomputeNvmChecksums(std::span<uint8_t> image) const
{
    const CNvmImageView view(image);
    const auto first = view.First();
    if (!first || first->header.imageType > nvmhdr::kFirstTypeMax) {
        return 0;
    }
    const auto header = view.FindFirst(NvmImageType::Pib);
    return header && RefreshNvmChecksums(image, header->offset) ? 1 : 0;
}

std::array<uint8_t, 16> CPIBMgr_Caldra::GetNMKFromPassword(const char* text) const
{
    return CKeyDerivation::NMKOf(text);
}

std::array<uint8_t, 16> CPIBMgr_Caldra::GetDAKFromPassword(const char* text) const
{
    return CKeyDerivation::DAKOf(text);
}

uint32_t CountNvmImages(std::span<const uint8_t> image)
{
    const CNvmImageView view(image);
    auto at = view.First();
    if (!at || at->header.version == 0) {
        return 0;
    }
    uint32_t count = 1;
    NvmHeaderAt next;
    while (view.Follow(*at, next) == NvmStep::Next) { // forward only: bounded
        ++count;
        at = next;
    }
    return count;
}

int32_t FindNthPibImage(uint32_t n, std::span<const uint8_t> image)
{
    if (image.data() == nullptr) {
        return -1;
    }
    const uint32_t count = CountNvmImages(image);
    if (count == 0 || n == 0) {
        return 0;
    }
    const CNvmImageView view(image);
    uint64_t offset = 0;
    uint32_t found = 0;
    bool allTypeZero = true;
    for (uint32_t number = 1; number <= count; ++number) {
        const auto at = view.HeaderAt(offset);
        if (!at) {
            return 0;
        }
        allTypeZero = allTypeZero && at->header.imageType == 0;
        const bool last = at->header.nextHeader == nvmhdr::kLastHeader;
        if (at->header.imageType == static_cast<uint32_t>(NvmImageType::Pib) || (last && allTypeZero)) {
            if (++found == n) {
                return static_cast<int32_t>(number);
            }
        }
        // Headers back to back: the next follows this one's image.
        offset += nvmhdr::kSize + uint64_t{at->header.imageLength};
    }
    return 0;
}

uint32_t GetNthImageOffset(uint32_t n, std::span<const uint8_t> image)
{
    const CNvmImageView view(image);
    auto at = view.First();
    if (n < 1 || !at || at->header.version == 0) {
        return 0;
    }
    for (uint32_t i = 1; i < n; ++i) {
        NvmHeaderAt next;
        if (view.Follow(*at, next) != NvmStep::Next) {
            return 0;
        }
        at = next;
    }
    return at->header.imageOffset;
}

} // namespace halvex
