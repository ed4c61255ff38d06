#pragma once
// Random access to one NVM image by byte offset. Every implementation knows
// its size and refuses ranges outside it, so no stored offset reaches past it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex {

class CCStreamAccessStrategy {
public:
    virtual ~CCStreamAccessStrategy() = default;

    // Each returns false, touching nothing, when the range is not inside.
    [[nodiscard]] virtual bool Read(uint64_t offset, std::span<uint8_t> dst) = 0;
    [[nodiscard]] virtual bool Write(uint64_t offset, std::span<const uint8_t> src) = 0;
    [[nodiscard]] virtual bool Erase(uint64_t offset, uint64_t length) = 0;
    [[nodiscard]] virtual uint64_t Size() const = 0;

    // Image checksum of [offset, offset + length) (length / 4 words);
    // nullopt when the range is not inside.
    [[nodiscard]] virtual std::optional<uint32_t> Checksum(uint64_t offset, uint64_t length);

    // Running form, read in chunks of at most 64 bytes through Read.
    [[nodiscard]] std::optional<uint32_t> ChecksumRunning(uint64_t offset, uint64_t length, uint32_t seed);
};

// Copies length bytes from src to dst through a caller's buffer, in steps of
// at most the buffer's size. False at the first refused read or write.
[[nodiscard]] bool CopyStream(CCStreamAccessStrategy& dst, uint64_t dstOffset, CCStreamAccessStrategy& src,
                              uint64_t srcOffset, uint64_t length, std::span<uint8_t> buffer);

} // namespace halvex
