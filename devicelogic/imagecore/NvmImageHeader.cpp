#include "devicelogic/imagecore/NvmImageHeader.h"

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ImageChecksum.h"

namespace halvex {

std::optional<sNvmImageHeader> sNvmImageHeader::Decode(std::span<const uint8_t> image, uint64_t offset)
{
    if (!RangeInside(offset, nvmhdr::kSize, image.size())) {
        return std::nullopt;
    }
    const uint8_t* p = image.data() + offset;
    sNvmImageHeader h;
    h.version = LoadLe16(p + nvmhdr::kVersion);
    h.imageOffset = LoadLe32(p + nvmhdr::kImageOffset);
    h.imageLength = LoadLe32(p + nvmhdr::kImageLength);
    h.imageChecksum = LoadLe32(p + nvmhdr::kImageChecksum);
    h.nextHeader = LoadLe32(p + nvmhdr::kNextHeader);
    h.imageType = LoadLe32(p + nvmhdr::kImageType);
    h.headerChecksum = LoadLe32(p + nvmhdr::kHeaderChecksum);
    return h;
}

bool sNvmImageHeader::HeaderChecksumOk(std::span<const uint8_t, nvmhdr::kSize> header)
{
    return VerifyImageChecksum(header.data(), nvmhdr::kHeaderChecksum / 4,
                               LoadLe32(header.data() + nvmhdr::kHeaderChecksum));
}

} // namespace halvex
