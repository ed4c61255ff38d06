#include "devicelogic/imagecore/CNvmElementList.h"

#include <array>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/CCStreamAccessStrategy.h"

namespace halvex {

bool CNvmElementList::Init(CCStreamAccessStrategy& stream, uint32_t base, uint32_t length)
{
    m_used = 0;
    if (!RangeInside(base, length, stream.Size())) {
        m_stream = nullptr;
        m_base = 0;
        m_length = 0;
        return false;
    }
    m_stream = &stream;
    m_base = base;
    m_length = length;
    return true;
}

bool CNvmElementList::InList(uint64_t offset, uint64_t n) const
{
    return m_stream != nullptr && RangeInside(offset, n, m_length);
}

bool CNvmElementList::Find(uint32_t type, sNvmElementRef& ref) const
{
    // 64-bit positions: a huge element length ends the walk, never wraps it.
    uint64_t position = 0;
    while (InList(position, kNvmElementHeaderSize)) {
        std::array<uint8_t, kNvmElementHeaderSize> header{};
        if (!m_stream->Read(m_base + position, header)) {
            return false;
        }
        const uint32_t elementType = LoadLe32(header.data());
        const uint32_t elementLength = LoadLe32(header.data() + 4);
        if (!InList(position + kNvmElementHeaderSize, elementLength)) {
            return false;
        }
        if (elementType == type) {
            ref = {elementType, elementLength, static_cast<uint32_t>(position)};
            return true;
        }
        position += kNvmElementHeaderSize + elementLength;
    }
    return false;
}

bool CNvmElementList::Read(const sNvmElementRef& ref, uint32_t offset, std::span<uint8_t> dst) const
{
    const uint64_t start = uint64_t{ref.offset} + kNvmElementHeaderSize + offset;
    if (!InList(start, dst.size())) {
        return false;
    }
    return m_stream->Read(m_base + start, dst);
}

bool CNvmElementList::Write(const sNvmElementRef& ref, uint32_t offset, std::span<const uint8_t> src)
{
    const uint64_t start = uint64_t{ref.offset} + kNvmElementHeaderSize + offset;
    if (!InList(start, src.size())) {
        return false;
    }
    return m_stream->Write(m_base + start, src);
}

bool CNvmElementList::ReadAll(const sNvmElementRef& ref, std::span<uint8_t> dst) const
{
    return dst.size() >= ref.length && Read(ref, 0, dst.first(ref.length));
}

bool CNvmElementList::WriteAll(const sNvmElementRef& ref, std::span<const uint8_t> src)
{
    return src.size() >= ref.length && Write(ref, 0, src.first(ref.length));
}

std::optional<sNvmElementRef> CNvmElementList::Append(uint32_t type, std::span<const uint8_t> payload)
{
    if (!InList(m_used, uint64_t{kNvmElementHeaderSize} + payload.size())) {
        return std::nullopt;
    }
    std::array<uint8_t, kNvmElementHeaderSize> header{};
    StoreLe32(header.data(), type);
    StoreLe32(header.data() + 4, static_cast<uint32_t>(payload.size()));
    if (!m_stream->Write(uint64_t{m_base} + m_used, header) ||
        !m_stream->Write(uint64_t{m_base} + m_used + kNvmElementHeaderSize, payload)) {
        return std::nullopt;
    }
    const sNvmElementRef ref{type, static_cast<uint32_t>(payload.size()), m_used};
    m_used += static_cast<uint32_t>(kNvmElementHeaderSize + payload.size());
    return ref;
}

} // namespace halvex
