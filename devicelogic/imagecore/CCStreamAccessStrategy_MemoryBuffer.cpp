#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"

#include <cstring>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ImageChecksum.h"

namespace halvex {

CCStreamAccessStrategy_MemoryBuffer::CCStreamAccessStrategy_MemoryBuffer(std::span<uint8_t> image)
    : m_image(image), m_writable(image.data())
{
}

CCStreamAccessStrategy_MemoryBuffer::CCStreamAccessStrategy_MemoryBuffer(std::span<const uint8_t> image)
    : m_image(image)
{
}

bool CCStreamAccessStrategy_MemoryBuffer::Read(uint64_t offset, std::span<uint8_t> dst)
{
    if (!RangeInside(offset, dst.size(), m_image.size())) {
        return false;
    }
    if (!dst.empty()) {
        std::memcpy(dst.data(), m_image.data() + offset, dst.size());
    }
    return true;
}

bool CCStreamAccessStrategy_MemoryBuffer::Write(uint64_t offset, std::span<const uint8_t> src)
{
    if (m_writable == nullptr || !RangeInside(offset, src.size(), m_image.size())) {
        return false;
    }
    if (!src.empty()) {
        std::memmove(m_writable + offset, src.data(), src.size());
    }
    return true;
}

bool CCStreamAccessStrategy_MemoryBuffer::Erase(uint64_t offset, uint64_t length)
{
    if (m_writable == nullptr || !RangeInside(offset, length, m_image.size())) {
        return false;
    }
    if (length > 0) {
        std::memset(m_writable + offset, 0, length);
    }
    return true;
}

std::optional<uint32_t> CCStreamAccessStrategy_MemoryBuffer::Checksum(uint64_t offset, uint64_t length)
{
    if (!RangeInside(offset, length, m_image.size())) {
        return std::nullopt;
    }
    return ComputeImageChecksum(m_image.data() + offset, length / 4);
}

} // namespace halvex
