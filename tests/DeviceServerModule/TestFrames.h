#pragma once
// Test helpers shared by the device server's tests and the probe client:
// bytes written as hex text, and Ethernet frames built from their fields.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devservertest {

using Bytes = std::vector<std::uint8_t>;
using MacBytes = std::array<std::uint8_t, 6>;

// Two lower-case hex digits a byte, nothing between them.
inline std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    char two[3];
    for (const auto b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// The bytes of a hex text as Hex writes it; a lone last digit is ignored.
inline Bytes FromHex(std::string_view text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// A frame of `length` bytes (15 or more) filled with `fill`: destination,
// source, the type at 12, and `tag` at 14 so a test can tell its frames apart.
inline Bytes Frame(const MacBytes& dst, const MacBytes& src, std::uint16_t type, std::size_t length,
                   std::uint8_t tag, std::uint8_t fill = 0)
{
    Bytes f(length, fill);
    std::copy(dst.begin(), dst.end(), f.begin());
    std::copy(src.begin(), src.end(), f.begin() + 6);
    f[12] = static_cast<std::uint8_t>(type >> 8);
    f[13] = static_cast<std::uint8_t>(type & 0xFF);
    f[14] = tag;
    return f;
}

} // namespace devservertest
