#pragma once
// The check of the settings group both NVM families hold (Caldra from 5800,
// Ettrin 1640 bytes later): an optional value, a mode byte with its flags
// and block, two values in units of 65536, a 4-bit byte, an optional pair
// and a byte below 66.

#include <cstdint>
#include <span>

namespace halvex {

inline constexpr uint32_t kSection5800 = 5800;

// All rules of the group at `base` (offsets +1 to +41); false when they lie
// outside `block`.
[[nodiscard]] bool CheckSection5800(std::span<const uint8_t> block, uint32_t base = kSection5800);

} // namespace halvex
