#pragma once
// The multicast address list that the parameter-block managers patch: one
// engine for the single-count list (NVM families) and the four-group list (plain files).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace halvex::pib::detail {

// One 20-byte entry: 6-byte address, 6-byte mask, IPv4 address, IPv4 mask.
inline constexpr std::size_t kMulticastEntrySize = 20;
// The list's header: one count byte plus three kept bytes, or four group counts.
inline constexpr std::size_t kMulticastHeaderSize = 4;
// The largest list any family holds (32 entries in the NVM families' area).
inline constexpr std::size_t kMaxMulticastCapacity = 32;

struct MulticastListShape {
    std::size_t capacity;  // entries that fit behind the header
    bool groupCounts;      // true: header holds four group counts whose sum is the entry count
};

enum class MulticastAddResult {
    Added,
    NothingAdded,
    Full,          // the new addresses do not all fit; nothing written
    CorruptCount,  // the stored count exceeds the capacity; nothing written
};

using IPv4Address = std::array<std::uint8_t, 4>;

// One list entry as the managers write it: address and mask zero, the IPv4
// address as given, IPv4 mask FF FF FF FF (network byte order throughout).
struct sMulticastEntry {
    std::array<std::uint8_t, 6> address{};
    std::array<std::uint8_t, 6> addressMask{};
    IPv4Address ipv4{};
    IPv4Address ipv4Mask{0xFF, 0xFF, 0xFF, 0xFF};

    void Encode(std::span<std::uint8_t, kMulticastEntrySize> out) const;
};

// Bytes of the list for a shape: header plus every entry slot.
constexpr std::size_t MulticastListBytes(const MulticastListShape& shape)
{
    return kMulticastHeaderSize + shape.capacity * kMulticastEntrySize;
}

// Adds each address the list lacks (an address given twice is added once).
// New entries go behind the entries counted by header byte 0; with group
// counts the entries of the later groups move up, so none is overwritten.
// All or nothing: the list changes only when the result is Added.
// `list` must hold at least MulticastListBytes(shape) bytes.
[[nodiscard]] MulticastAddResult AddMulticastAddresses(std::span<std::uint8_t> list,
                                                       const MulticastListShape& shape,
                                                       std::span<const IPv4Address> addresses);

} // namespace halvex::pib::detail
