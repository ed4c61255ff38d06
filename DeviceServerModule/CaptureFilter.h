#pragma once
// The capture filter: the classic BPF program installed on every interface,
// and the same rule as a plain check for frames on the way in and out.

#include <array>
#include <cstdint>
#include <span>

#include <pcap/pcap.h>

namespace capture {

inline constexpr std::uint16_t kEtherTypeHomePlugAV = 0x88E1;
inline constexpr std::uint16_t kEtherTypeLldp = 0x88CC;
inline constexpr std::uint16_t kEtherTypeArp = 0x0806;
inline constexpr std::uint16_t kEtherTypeRarp = 0x8035;

// Accepts a frame whole exactly when bytes 12-13 hold one of the four types.
inline constexpr std::array<bpf_insn, 7> kFilterProgram{{
    {0x28, 0, 0, 12},                    // ldh [12]
    {0x15, 3, 0, kEtherTypeHomePlugAV},  // jeq -> accept
    {0x15, 2, 0, kEtherTypeLldp},
    {0x15, 1, 0, kEtherTypeArp},
    {0x15, 0, 1, kEtherTypeRarp},        // jeq -> accept, else drop
    {0x06, 0, 0, 0xFFFFFFFF},            // accept the whole frame
    {0x06, 0, 0, 0},                     // drop
}};

[[nodiscard]] constexpr bool IsCapturedEtherType(std::uint16_t type)
{
    return type == kEtherTypeHomePlugAV || type == kEtherTypeLldp || type == kEtherTypeArp ||
           type == kEtherTypeRarp;
}

// True when the frame is long enough to hold its type and the type is one of
// the four. A tagged frame (0x8100 at 12) fails, as in the kernel filter.
[[nodiscard]] constexpr bool IsCapturedFrame(std::span<const std::uint8_t> frame)
{
    return frame.size() >= 14 && IsCapturedEtherType(static_cast<std::uint16_t>((frame[12] << 8) | frame[13]));
}

} // namespace capture
