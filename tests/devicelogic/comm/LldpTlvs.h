#pragma once
// Test helper: walks the LLDP TLVs of a frame from byte 14 by their own
// headers, checking that each lies inside the frame and the walk ends.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace commtest {

struct LldpTlv {
    uint8_t type = 0;
    size_t offset = 0; // of the TLV header
    std::vector<uint8_t> value;
};

// Nothing when the frame is not LLDP, a TLV leaves the frame, or no end TLV comes.
inline std::optional<std::vector<LldpTlv>> WalkLldp(std::span<const uint8_t> frame)
{
    if (frame.size() < 16 || frame[12] != 0x88 || frame[13] != 0xCC) {
        return std::nullopt;
    }
    std::vector<LldpTlv> tlvs;
    size_t at = 14;
    while (at + 2 <= frame.size()) {
        LldpTlv t;
        t.type = frame[at] >> 1;
        t.offset = at;
        const size_t length = ((frame[at] & 1u) << 8) | frame[at + 1];
        if (at + 2 + length > frame.size()) {
            return std::nullopt;
        }
        t.value.assign(frame.begin() + static_cast<std::ptrdiff_t>(at + 2),
                       frame.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        tlvs.push_back(std::move(t));
        if (tlvs.back().type == 0) {
            return length == 0 ? std::optional(tlvs) : std::nullopt;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace commtest
