#pragma once
// Test helpers: frames written out as hex text, so golden bytes read like the
// byte layouts, and small builders for confirms the tests feed the parsers.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "devicelogic/comm/frames/CommRecords.h"

namespace commtest {

// "00 b0 52" -> bytes; blanks and line breaks are ignored.
inline std::vector<uint8_t> Hex(std::string_view text)
{
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// Six MAC bytes as the record the engine takes.
inline _MacAddress M(const std::array<uint8_t, 6>& bytes)
{
    return _MacAddress(std::span<const uint8_t, 6>(bytes));
}

inline _MacAddress Mac(std::string_view text)
{
    auto bytes = Hex(text);
    _MacAddress mac;
    for (size_t i = 0; i < 6 && i < bytes.size(); ++i) {
        mac.addr[i] = bytes[i];
    }
    return mac;
}

inline void PutLe32(std::vector<uint8_t>& f, size_t off, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) f[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A confirm written byte by byte from the layout: dst, src, 88 E1, MMV, MMTYPE.
inline std::vector<uint8_t> Confirm(size_t length, uint16_t mmType, uint8_t mmv = 0,
                                    std::string_view dst = "02 00 00 00 00 01",
                                    std::string_view src = "00 b0 52 aa bb cc")
{
    std::vector<uint8_t> f(length, 0);
    auto d = Hex(dst), s = Hex(src);
    for (size_t i = 0; i < 6; ++i) { f[i] = d[i]; f[6 + i] = s[i]; }
    f[12] = 0x88; f[13] = 0xE1; f[14] = mmv;
    f[15] = static_cast<uint8_t>(mmType); f[16] = static_cast<uint8_t>(mmType >> 8);
    return f;
}

} // namespace commtest
