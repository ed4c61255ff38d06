#include "devicelogic/imagecore/CCStreamAccessStrategy.h"

#include <algorithm>
#include <array>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ImageChecksum.h"

namespace halvex {

std::optional<uint32_t> CCStreamAccessStrategy::Checksum(uint64_t offset, uint64_t length)
{
    const auto running = ChecksumRunning(offset, length, 0);
    if (!running) {
        return std::nullopt;
    }
    return ~*running;
}

std::optional<uint32_t> CCStreamAccessStrategy::ChecksumRunning(uint64_t offset, uint64_t length, uint32_t seed)
{
    if (!RangeInside(offset, length, Size())) {
        return std::nullopt;
    }
    std::array<uint8_t, 64> chunk{};
    uint32_t sum = seed;
    while (length > 0) {
        const uint64_t n = std::min<uint64_t>(length, chunk.size());
        if (!Read(offset, std::span<uint8_t>(chunk.data(), n))) {
            return std::nullopt;
        }
        sum = AccumulateImageChecksum(sum, chunk.data(), n / 4);
        offset += n;
        length -= n;
    }
    return sum;
}

bool CopyStream(CCStreamAccessStrategy& dst, uint64_t dstOffset, CCStreamAccessStrategy& src, uint64_t srcOffset,
                uint64_t length, std::span<uint8_t> buffer)
{
    if (buffer.empty() && length > 0) {
        return false;
    }
    while (length > 0) {
        const uint64_t n = std::min<uint64_t>(length, buffer.size());
        const auto step = buffer.first(n);
        if (!src.Read(srcOffset, step) || !dst.Write(dstOffset, step)) {
            return false;
        }
        srcOffset += n;
        dstOffset += n;
        length -= n;
    }
    return true;
}

} // namespace halvex
