#pragma once
// An element list (the manifest of an NVM image) read and written through a
// stream. Every walk and access stays inside the list's own bounds.

#include <cstdint>
#include <optional>
#include <span>

#include "devicelogic/imagecore/NvmImageHeader.h"

namespace halvex {

class CCStreamAccessStrategy;

class CNvmElementList {
public:
    // Stores the list's place; false when [base, base + length) does not lie
    // inside the stream (the list is then empty and every call fails).
    [[nodiscard]] bool Init(CCStreamAccessStrategy& stream, uint32_t base, uint32_t length);

    // First element of `type`. Stops (false) at an element whose header or
    // payload runs past the list's end.
    [[nodiscard]] bool Find(uint32_t type, sNvmElementRef& ref) const;
    // n bytes at `offset` into the element's payload; the range must lie
    // inside the list (it may reach into the next element).
    [[nodiscard]] bool Read(const sNvmElementRef& ref, uint32_t offset, std::span<uint8_t> dst) const;
    [[nodiscard]] bool Write(const sNvmElementRef& ref, uint32_t offset, std::span<const uint8_t> src);
    // The element's whole payload (ref.length bytes).
    [[nodiscard]] bool ReadAll(const sNvmElementRef& ref, std::span<uint8_t> dst) const;
    [[nodiscard]] bool WriteAll(const sNvmElementRef& ref, std::span<const uint8_t> src);
    // Appends {type, length, payload} behind the bytes used so far.
    [[nodiscard]] std::optional<sNvmElementRef> Append(uint32_t type, std::span<const uint8_t> payload);

    uint32_t Base() const { return m_base; }
    uint32_t Length() const { return m_length; }
    uint32_t Used() const { return m_used; }

private:
    bool InList(uint64_t offset, uint64_t n) const;

    CCStreamAccessStrategy* m_stream = nullptr; // borrowed
    uint32_t m_base = 0;
    uint32_t m_length = 0;
    uint32_t m_used = 0;
};

} // namespace halvex
