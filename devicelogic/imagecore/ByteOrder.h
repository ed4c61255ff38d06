#pragma once
// Little-endian loads and stores over byte buffers. Parameter blocks and NVM
// images keep every number little-endian and unaligned, so nothing casts.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halvex {

inline uint16_t LoadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Unsigned little-endian number of 1 to 4 bytes.
inline uint32_t LoadLeN(const uint8_t* p, size_t width)
{
    uint32_t v = 0;
    for (size_t i = width; i-- > 0;) {
        v = (v << 8) | p[i];
    }
    return v;
}

inline void StoreLeN(uint8_t* p, size_t width, uint32_t v)
{
    for (size_t i = 0; i < width; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// lo <= v <= hi, compared in 64 bits.
inline bool InRange(uint64_t v, uint64_t lo, uint64_t hi)
{
    return v >= lo && v <= hi;
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes;
// computed in 64 bits so no stored offset or length can wrap.
inline bool RangeInside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

} // namespace halvex
