#pragma once
// The Ettrin block's section checks: plain functions over the block's bytes
// (or one record's) that change nothing and need no gate. Nothing in the
// system calls them; they describe the state a complete block should have.
// Each is false when the bytes it reads lie outside what it is given, and
// every stored count is tested against its table's capacity before use.

#include <cstddef>
#include <cstdint>
#include <span>

namespace halvex::ettrin {

// Levels 1792..1795 at most 3, the four u32 at 1796 in 10000..65000000, the
// u32 at 1812 in 300000..2000000, every listed rule of both rule tables
// valid, the four shares at 3720 adding up to at most 100.
[[nodiscard]] bool CheckSection1792(std::span<const uint8_t> block);
// The range list at 3848 (while its flag is 1: 1..16 entries, each valid,
// the selected key zero or listed) and byte 4242 at most 2.
[[nodiscard]] bool CheckRangeSection(std::span<const uint8_t> block);
// The u32 at +60 of both slots (4500, 5968) 0 or 1.
[[nodiscard]] bool CheckSlots4440(std::span<const uint8_t> block);
// Caldra's rules of its group 5800 at 7440, and flag 7449 with the others:
// not 1 while mode 7444 is 0; with mode 1 not 1 together with 7448.
[[nodiscard]] bool CheckSection7440(std::span<const uint8_t> block);
// Group 7700 (true while byte 7700 is not 0xC0), with Ettrin's constants.
[[nodiscard]] bool CheckSection7700(std::span<const uint8_t> block);
// Group 9236 (true for mode 0; 512, 8192 and the unlisted modes false).
[[nodiscard]] bool CheckSection9236(std::span<const uint8_t> block);
// A record of two 36-byte parts and a selector at +76 (0: true; 1: part 0
// passes; 2: both pass; else false). A part: a (u32 +0) and b (+16) at
// least 40, a + b (summed in 64 bits) at most 2000 where they differ, else
// a at most 2000; c (+8) and d (+24) in 20..1000000; all four multiples of
// 20; bytes +4 and +20 zero, byte +13 at most 100, the u32 at +32 at most
// 25000. False for fewer than 77 bytes.
[[nodiscard]] bool CheckTwoPartRecord(std::span<const uint8_t> record);
// The texts at 9881, 10140, 10397 at most 256 characters (a terminator
// within their 257 bytes) and the three segment lengths at 10664 adding up
// to at most 8192.
[[nodiscard]] bool CheckSection9880(std::span<const uint8_t> block);
// The length at 20379 at most 451.
[[nodiscard]] bool CheckBlock19928(std::span<const uint8_t> block);

// Copies min(length, 4, source's size) bytes from source in rising order.
void CopyUpToFour(std::span<uint8_t, 4> destination, std::span<const uint8_t> source, size_t length);

} // namespace halvex::ettrin
