#pragma once
// The settings group the NVM families keep behind a mode byte (Caldra from
// 6016, Ettrin 1684 bytes later): its two entry tables, the key lookup, the
// entry copies and the section check, over the family's constants. The
// group's single fields are rows of each family's own list.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

// Where the families' groups differ; every offset is from `base`.
struct PibGroup6016Layout {
    uint32_t base = 0;           // the mode byte (0xC0 on, 0x80 off)
    uint32_t slots8 = 41;        // 8-byte entries the table holds
    uint32_t keyMax = 40;        // FindEntry refuses a key above this
    uint32_t scanMax = 41;       // FindEntry looks at min(count, scanMax) slots; ApplyEntries8 caps at it
    uint32_t checkBelow = 41;    // check: byte 0 below it; bytes 2..4 tested while byte 1 is below it
    bool byte26 = false;         // 28-byte entries carry byte 26 (check: at most 3)
    bool checkBytes1284 = true;  // check: bytes +1284..+1287 at most 13
    uint8_t byte1379Max = 6;     // check: byte +1379 at most this while word +1369 is not 0
};

inline constexpr uint32_t kGroup6016Entries28 = 32;
inline constexpr uint32_t kGroup6016Entry28Size = 28;
inline constexpr uint32_t kGroup6016Entry8Size = 8;

// A 28-byte entry as its setter takes it: the slot, then the entry's fields.
struct sGroupEntry28 {
    uint32_t slot = 0;
    uint8_t byte0 = 0;
    uint8_t byte1 = 0;
    std::array<uint16_t, 12> values{};
    uint8_t byte26 = 0; // families with PibGroup6016Layout::byte26 only
};

// An 8-byte entry field by field: byte 0 its own slot, byte 1 its key.
struct sGroupEntry8 {
    uint8_t slot = 0;
    uint8_t key = 0;
    uint8_t byte2 = 0;
    uint8_t byte3 = 0;
    uint8_t byte4 = 0;
    uint16_t word5 = 0;
    uint8_t byte7 = 0;
};

struct PibGroup6016 {
    using Raw28 = std::array<uint8_t, kGroup6016Entry28Size>;
    using Raw8 = std::array<uint8_t, kGroup6016Entry8Size>;

    // Slot 32 or more: 10; else bytes 0, 1, the twelve u16 (and byte 26).
    static PIBStatus SetEntry28(CPIBAccessorBase& a, const PibGroup6016Layout& g, const sGroupEntry28& e);
    // Slot (its low byte) 32 or more: 8.
    static PIBStatus GetEntry28(const CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t slot,
                                sGroupEntry28& e);
    // The 8 bytes word0, word1 (little-endian) at the slot in word0's low
    // byte; a slot past the table gives 8.
    static PIBStatus SetEntry8(CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t word0, uint32_t word1);
    // The first of min(count, scanMax) slots whose key is `key`; 8 for a key
    // above keyMax or none found.
    static PIBStatus FindEntry8(const CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t key,
                                sGroupEntry8& e);

    // Entry copies. Into the block (all or nothing, after the gate):
    // n = min(count, cap) entries from `entries` (fewer given: 8), the
    // count byte = n, `applied` = n. Out of the given entries (no block
    // access): min(out.size(), n) copied field by field, `copied` = that.
    static PIBStatus ApplyEntries28(CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t count,
                                    std::span<const Raw28> entries, uint32_t& applied);
    static uint32_t CopyEntries28(const PibGroup6016Layout& g, uint32_t count, std::span<const Raw28> entries,
                                  std::span<sGroupEntry28> out);
    // Each entry goes to its own slot (byte 0); one past the table gives 8.
    static PIBStatus ApplyEntries8(CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t count,
                                   std::span<const Raw8> entries, uint32_t& applied);
    static uint32_t CopyEntries8(const PibGroup6016Layout& g, uint32_t count, std::span<const Raw8> entries,
                                 std::span<sGroupEntry8> out);

    // True while the mode byte is not 0xC0; else every rule of the group.
    // False when the checked bytes lie outside `block`.
    [[nodiscard]] static bool Check(std::span<const uint8_t> block, const PibGroup6016Layout& g);
};

} // namespace halvex
