#pragma once
// Bounded view of an NVM image in memory: the chain walk, chain validation
// and the one place every caller uses to find an image (the PIB) inside it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devicelogic/imagecore/NvmImageHeader.h"

namespace halvex {

class CCStreamAccessStrategy;

struct NvmHeaderAt {
    uint32_t offset = 0; // of the header, from the file start
    sNvmImageHeader header;
};

enum class NvmStep {
    Next,   // `next` holds the following header
    End,    // this was the last header (next offset 0xFFFFFFFF or 0)
    Broken, // next offset outside the image or not behind this header
};

// True when every header of the chain from offset 0 passes (header checksum,
// image offset and length multiples of 4, image inside the stream and its
// checksum right), no header of the chain lies inside one of its images and
// no two of its images share a byte. The walk only moves forward, so it
// always ends.
[[nodiscard]] bool ValidateNvmChain(CCStreamAccessStrategy& stream);

// True when a header of `chain` (offsets rising, as a walk finds them) lies
// wholly or partly inside an image that one of them describes, its own
// included; an empty image holds no header, wherever it starts. Each
// checksum of such a chain covers another checksum: a write into the image,
// or a checksum stored into the header, leaves one of them stale.
// Validation fails these chains and every writer refuses them.
[[nodiscard]] bool NvmImagesHoldHeader(std::span<const NvmHeaderAt> chain);

// True when two images that headers of `chain` describe share a byte (an
// empty image shares none). Those bytes are under two image checksums: a
// write into one image (the PIB) with its own checksums refreshed leaves the
// other's stale. Validation fails these chains and every writer refuses them.
[[nodiscard]] bool NvmImagesOverlap(std::span<const NvmHeaderAt> chain);

class CNvmImageView {
public:
    explicit CNvmImageView(std::span<const uint8_t> image) : m_image(image) {}

    [[nodiscard]] std::optional<NvmHeaderAt> HeaderAt(uint64_t offset) const;
    [[nodiscard]] std::optional<NvmHeaderAt> First() const { return HeaderAt(0); }
    // A next header must start at or behind the end of this one.
    [[nodiscard]] NvmStep Follow(const NvmHeaderAt& at, NvmHeaderAt& next) const;
    // The bytes an image header describes; nullopt when not inside the file.
    [[nodiscard]] std::optional<std::span<const uint8_t>> ImageOf(const sNvmImageHeader& header) const;

    // The header named by header 0's next offset: where the accessors take
    // the PIB from. nullopt when header 0 is the last or the offset is bad.
    [[nodiscard]] std::optional<NvmHeaderAt> SecondHeader() const;
    // The first header of `type` along the chain (the writers' way to find
    // the PIB); nullopt when none, or the chain breaks first.
    [[nodiscard]] std::optional<NvmHeaderAt> FindFirst(NvmImageType type) const;

    // The headers from offset 0 in walk order, up to the last one or to where
    // the chain breaks.
    [[nodiscard]] std::vector<NvmHeaderAt> Chain() const;

    [[nodiscard]] bool ValidateChain() const;

    std::span<const uint8_t> Bytes() const { return m_image; }

private:
    std::span<const uint8_t> m_image;
};

// After a change inside the image of the header at headerOffset: stores the
// image checksum (+20), then the header checksum (+92). False, writing
// nothing, when that is not a header of the chain, its image is not inside
// the file, or a header of the chain lies inside one of its images or two of
// its images share bytes (the checksums written would leave one stale).
[[nodiscard]] bool RefreshNvmChecksums(std::span<uint8_t> image, uint32_t headerOffset);

} // namespace halvex
