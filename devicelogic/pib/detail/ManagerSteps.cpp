#include "devicelogic/pib/detail/ManagerSteps.h"

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/imagecore/ImageChecksum.h"

namespace halvex::pib::detail {

namespace {

constexpr uint32_t kPlainLengthField = 4;
constexpr uint32_t kPlainChecksumField = 8;
constexpr uint32_t kLargestPlainLength = 0x8000;

} // namespace

std::optional<NvmPibPlace> FindPatchablePib(std::span<uint8_t> image)
{
    const CNvmImageView view(image);
    if (!view.ValidateChain()) {
        return std::nullopt;
    }
    const auto header = view.FindFirst(NvmImageType::Pib);
    if (!header || !view.ImageOf(header->header)) {
        return std::nullopt;
    }
    return NvmPibPlace{header->offset, header->header.imageOffset,
                       image.subspan(header->header.imageOffset, header->header.imageLength)};
}

PIBStatus ToStatus(MulticastAddResult result)
{
    switch (result) {
    case MulticastAddResult::Added:
        return PIBStatus::PIB_OK;
    case MulticastAddResult::NothingAdded:
        return PIBStatus::PIB_NOTHING_ADDED;
    case MulticastAddResult::Full:
        return PIBStatus::PIB_TABLE_FULL;
    case MulticastAddResult::CorruptCount:
        break;
    }
    return PIBStatus::PIB_IMAGE_INVALID;
}

PIBStatus UpdatePlainMulticastList(std::span<uint8_t> pib, const PlainManagerTraits& traits,
                                   std::span<const IPv4Address> addresses)
{
    if (pib.data() == nullptr || pib.size() < 2) {
        return PIBStatus::PIB_FIELD_ABSENT;
    }
    // Refused at or below the too-old version, major byte first: {4, 9} is
    // older than {5, 0}.
    const PibVersion version{pib[0], pib[1]};
    if (PibVersionAtLeast(traits.tooOld, version)) {
        return PIBStatus::PIB_VERSION_TOO_OLD;
    }
    // The checksum and the list must lie inside the block the buffer holds.
    if (pib.size() < traits.length || LoadLe16(pib.data() + kPlainLengthField) != traits.length) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    if (!VerifyImageChecksumInRecord(pib.first(traits.length), kPlainChecksumField)) {
        return PIBStatus::PIB_IMAGE_INVALID; // never re-sign damaged data
    }
    const MulticastListShape shape{10, true};
    const MulticastAddResult result =
        AddMulticastAddresses(pib.subspan(traits.listOffset, MulticastListBytes(shape)), shape, addresses);
    if (result == MulticastAddResult::Added) {
        (void)StoreImageChecksumInRecord(pib.first(traits.length), kPlainChecksumField); // fits: length checked
    }
    return ToStatus(result);
}

PIBStatus AttachAndChecksum(CPIBAccessorBase& accessor, std::span<uint8_t> pib)
{
    const PIBStatus status = accessor.Attach(pib);
    if (ToInt(status) >= ToInt(PIBStatus::PIB_NOT_VALIDATED)) {
        return status;
    }
    // A block that failed validation (2) or has another version (3) is still
    // re-signed; its stored length is checked against the buffer first.
    const uint32_t length = pib.size() >= 6 ? LoadLe16(pib.data() + kPlainLengthField) : 0;
    if (length > kLargestPlainLength || length > pib.size() || length < kPlainChecksumField + 4) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    (void)StoreImageChecksumInRecord(pib.first(length), kPlainChecksumField); // fits: length checked
    return status;
}

PIBStatus ReadPlainNmk(CPIBAccessorBase& accessor, std::span<uint8_t> pib, std::span<uint8_t, 16> nmk)
{
    accessor.Reset();
    (void)accessor.Attach(pib); // the validation's verdict does not matter here
    const PIBStatus status = accessor.GetNMKCompat(nmk);
    accessor.Reset();
    return status;
}

} // namespace halvex::pib::detail
