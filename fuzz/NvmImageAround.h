#pragma once
// Fuzz helper: an NVM image around a parameter block of any bytes. Header 0
// with a manifest of version {1, 5}, header 1 naming the block as an image
// of `statedLength` bytes (so a short input is attached as held, a long one
// cut). Checksums are not set: the targets load without the chain check.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devicelogic/imagecore/ByteOrder.h"

namespace fuzz {

inline std::vector<uint8_t> ImageAround(std::span<const uint8_t> pib, uint32_t statedLength)
{
    constexpr uint32_t kHeader = 96;
    constexpr uint32_t kManifest = 24;
    const uint32_t pibAt = 2 * kHeader + kManifest;
    std::vector<uint8_t> image(pibAt + pib.size(), 0);
    halvex::StoreLe16(image.data(), 1);
    halvex::StoreLe32(image.data() + 8, kHeader);
    halvex::StoreLe32(image.data() + 16, kManifest);
    halvex::StoreLe32(image.data() + 28, kHeader + kManifest);
    const uint32_t manifest[] = {2, 4, 1, 3, 4, 5};
    for (size_t i = 0; i < 6; ++i) {
        halvex::StoreLe32(image.data() + kHeader + 4 * i, manifest[i]);
    }
    uint8_t* second = image.data() + kHeader + kManifest;
    halvex::StoreLe16(second, 1);
    halvex::StoreLe32(second + 8, pibAt);
    halvex::StoreLe32(second + 16, statedLength);
    halvex::StoreLe32(second + 28, 0xFFFFFFFF);
    std::copy(pib.begin(), pib.end(), image.begin() + pibAt);
    return image;
}

} // namespace fuzz
