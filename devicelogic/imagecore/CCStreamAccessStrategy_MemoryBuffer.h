#pragma once
// The stream over an NVM image held in memory: the caller's buffer and its
// real length, borrowed for one operation. A read-only form refuses writes.

#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CCStreamAccessStrategy.h"

namespace halvex {

class CCStreamAccessStrategy_MemoryBuffer : public CCStreamAccessStrategy {
public:
    explicit CCStreamAccessStrategy_MemoryBuffer(std::span<uint8_t> image);
    explicit CCStreamAccessStrategy_MemoryBuffer(std::span<const uint8_t> image);

    [[nodiscard]] bool Read(uint64_t offset, std::span<uint8_t> dst) override;
    [[nodiscard]] bool Write(uint64_t offset, std::span<const uint8_t> src) override;
    // Zeroes the `length` bytes at offset.
    [[nodiscard]] bool Erase(uint64_t offset, uint64_t length) override;
    [[nodiscard]] uint64_t Size() const override { return m_image.size(); }
    // One pass over the words in place, no chunks.
    [[nodiscard]] std::optional<uint32_t> Checksum(uint64_t offset, uint64_t length) override;

private:
    std::span<const uint8_t> m_image;
    uint8_t* m_writable = nullptr; // null for a read-only image
};

} // namespace halvex
