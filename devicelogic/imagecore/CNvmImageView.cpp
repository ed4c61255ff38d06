#include "devicelogic/imagecore/CNvmImageView.h"

#include <algorithm>
#include <array>
#include <utility>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/CCStreamAccessStrategy.h"
#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "devicelogic/imagecore/ImageChecksum.h"

namespace halvex {

namespace {

// True when a next offset names a header that may follow the one at `current`.
bool Forward(uint64_t current, uint32_t next)
{
    return uint64_t{next} >= current + nvmhdr::kSize;
}

// A chain in which one checksum covers bytes another checksum covers too:
// no write into it can leave every checksum right.
bool ChecksumsCoverEachOther(std::span<const NvmHeaderAt> chain)
{
    return NvmImagesHoldHeader(chain) || NvmImagesOverlap(chain);
}

} // namespace

bool ValidateNvmChain(CCStreamAccessStrategy& stream)
{
    uint64_t offset = 0;
    std::vector<NvmHeaderAt> chain;
    // Each step moves at least one header forward, so this bound is never
    // the one that ends a well-formed walk.
    const uint64_t maxHeaders = stream.Size() / nvmhdr::kSize;
    for (uint64_t walked = 0; walked < maxHeaders; ++walked) {
        std::array<uint8_t, nvmhdr::kSize> raw{};
        if (!stream.Read(offset, raw)) {
            return false;
        }
        if (!sNvmImageHeader::HeaderChecksumOk(raw)) {
            return false;
        }
        const auto header = sNvmImageHeader::Decode(raw, 0);
        if (header->imageOffset % 4 != 0 || header->imageLength % 4 != 0) {
            return false;
        }
        const auto sum = stream.Checksum(header->imageOffset, header->imageLength);
        if (!sum || *sum != header->imageChecksum) {
            return false;
        }
        chain.push_back({static_cast<uint32_t>(offset), *header});
        if (header->IsLast()) {
            return !ChecksumsCoverEachOther(chain);
        }
        if (!Forward(offset, header->nextHeader)) {
            return false;
        }
        offset = header->nextHeader;
    }
    return false;
}

bool NvmImagesHoldHeader(std::span<const NvmHeaderAt> chain)
{
    for (const NvmHeaderAt& describer : chain) {
        if (describer.header.imageLength == 0) {
            continue; // an empty image holds no byte, so no header either
        }
        const uint64_t begin = describer.header.imageOffset;
        const uint64_t end = begin + describer.header.imageLength;
        // The first header that ends behind the image's start; the offsets rise.
        const auto first = std::partition_point(chain.begin(), chain.end(), [&](const NvmHeaderAt& h) {
            return uint64_t{h.offset} + nvmhdr::kSize <= begin;
        });
        if (first != chain.end() && first->offset < end) {
            return true;
        }
    }
    return false;
}

bool NvmImagesOverlap(std::span<const NvmHeaderAt> chain)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const NvmHeaderAt& h : chain) {
        if (h.header.imageLength > 0) { // an empty image holds no byte
            ranges.emplace_back(h.header.imageOffset, uint64_t{h.header.imageOffset} + h.header.imageLength);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) {
            return true;
        }
    }
    return false;
}

std::optional<NvmHeaderAt> CNvmImageView::HeaderAt(uint64_t offset) const
{
    const auto header = sNvmImageHeader::Decode(m_image, offset);
    if (!header) {
        return std::nullopt;
    }
    return NvmHeaderAt{static_cast<uint32_t>(offset), *header};
}

NvmStep CNvmImageView::Follow(const NvmHeaderAt& at, NvmHeaderAt& next) const
{
    if (at.header.IsLast()) {
        return NvmStep::End;
    }
    if (!Forward(at.offset, at.header.nextHeader)) {
        return NvmStep::Broken;
    }
    const auto following = HeaderAt(at.header.nextHeader);
    if (!following) {
        return NvmStep::Broken;
    }
    next = *following;
    return NvmStep::Next;
}

std::optional<std::span<const uint8_t>> CNvmImageView::ImageOf(const sNvmImageHeader& header) const
{
    if (!RangeInside(header.imageOffset, header.imageLength, m_image.size())) {
        return std::nullopt;
    }
    return m_image.subspan(header.imageOffset, header.imageLength);
}

std::optional<NvmHeaderAt> CNvmImageView::SecondHeader() const
{
    const auto first = First();
    NvmHeaderAt second;
    if (!first || Follow(*first, second) != NvmStep::Next) {
        return std::nullopt;
    }
    return second;
}

std::optional<NvmHeaderAt> CNvmImageView::FindFirst(NvmImageType type) const
{
    auto at = First();
    // Forward-only steps of at least one header bound the walk.
    while (at) {
        if (at->header.imageType == static_cast<uint32_t>(type)) {
            return at;
        }
        NvmHeaderAt next;
        if (Follow(*at, next) != NvmStep::Next) {
            return std::nullopt;
        }
        at = next;
    }
    return std::nullopt;
}

std::vector<NvmHeaderAt> CNvmImageView::Chain() const
{
    std::vector<NvmHeaderAt> chain;
    auto at = First();
    // Forward-only steps of at least one header bound the walk.
    while (at) {
        chain.push_back(*at);
        NvmHeaderAt next;
        if (Follow(*at, next) != NvmStep::Next) {
            break;
        }
        at = next;
    }
    return chain;
}

bool CNvmImageView::ValidateChain() const
{
    CCStreamAccessStrategy_MemoryBuffer stream(m_image);
    return ValidateNvmChain(stream);
}

bool RefreshNvmChecksums(std::span<uint8_t> image, uint32_t headerOffset)
{
    const auto chain = CNvmImageView(image).Chain();
    const auto at = std::find_if(chain.begin(), chain.end(),
                                 [&](const NvmHeaderAt& h) { return h.offset == headerOffset; });
    if (at == chain.end() || ChecksumsCoverEachOther(chain) ||
        !RangeInside(at->header.imageOffset, at->header.imageLength, image.size())) {
        return false;
    }
    const std::span<uint8_t> h = image.subspan(headerOffset, nvmhdr::kSize);
    StoreLe32(h.data() + nvmhdr::kImageChecksum,
              ComputeImageChecksum(image.subspan(at->header.imageOffset, at->header.imageLength)));
    return StoreImageChecksumInRecord(h, nvmhdr::kHeaderChecksum);
}

} // namespace halvex
