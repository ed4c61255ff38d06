#pragma once
// The default rows of the two tables of area 8200 that both plain families
// write (each family takes the rows it uses): byte 0 of an entry is its row
// number, given when the row is applied.

#include <array>
#include <cstdint>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/pib/PlainDefaults.h"
#include "devicelogic/pib/PlainFields.h"

namespace halvex {

// A 30-byte entry: byte 1, then two groups of six u16 values.
struct sPlainDefaultRow30 {
    uint8_t byte1;
    std::array<uint16_t, 6> first;
    std::array<uint16_t, 6> second;
};

// An 11-byte entry: bytes 1..4, the u16 at 5 (bytes 7..10 zero).
struct sPlainDefaultRow11 {
    std::array<uint8_t, 4> bytes;
    uint16_t word;
};

inline constexpr std::array<sPlainDefaultRow30, 14> kPlainDefaultRows8206{{
    {0, {0, 0, 0, 0, 0, 0}, {4080, 4096, 4096, 4096, 4096, 4096}},
    {2, {60, 60, 0, 0, 0, 0}, {4080, 0, 4096, 4096, 4096, 4096}},
    {2, {500, 500, 0, 0, 0, 0}, {4080, 0, 4096, 4096, 4096, 4096}},
    {2, {60, 60, 0, 0, 0, 0}, {0, 4080, 4096, 4096, 4096, 4096}},
    {4, {600, 600, 600, 1800, 0, 0}, {4080, 0, 4080, 0, 4096, 4096}},
    {2, {2400, 600, 0, 0, 0, 0}, {4080, 0, 4096, 4096, 4096, 4096}},
    {2, {600, 2400, 0, 0, 0, 0}, {4080, 0, 4096, 4096, 4096, 4096}},
    {0, {0, 0, 0, 0, 0, 0}, {0, 4096, 4096, 4096, 4096, 4096}},
    {0, {0, 0, 0, 0, 0, 0}, {32, 4096, 4096, 4096, 4096, 4096}},
    {0, {0, 0, 0, 0, 0, 0}, {256, 4096, 4096, 4096, 4096, 4096}},
    {2, {60, 60, 0, 0, 0, 0}, {32, 0, 4096, 4096, 4096, 4096}},
    {2, {60, 60, 0, 0, 0, 0}, {256, 0, 4096, 4096, 4096, 4096}},
    {0, {0, 0, 0, 0, 0, 0}, {0, 4096, 4096, 4096, 4096, 4096}},
    {0, {0, 0, 0, 0, 0, 0}, {2048, 4096, 4096, 4096, 4096, 4096}},
}};

inline constexpr std::array<sPlainDefaultRow11, 25> kPlainDefaultRows9407{{
    {{35, 13, 40, 40}, 4080}, {{34, 12, 40, 40}, 4080}, {{0, 2, 40, 40}, 4080},   {{1, 2, 40, 40}, 4080},
    {{3, 2, 40, 40}, 2048},   {{29, 2, 40, 40}, 2048},  {{4, 4, 40, 40}, 2048},   {{31, 4, 40, 40}, 2048},
    {{5, 2, 40, 40}, 2048},   {{6, 1, 40, 40}, 1024},   {{7, 0, 40, 40}, 256},    {{10, 7, 40, 40}, 256},
    {{11, 1, 40, 40}, 256},   {{12, 1, 40, 40}, 256},   {{9, 0, 40, 40}, 256},    {{8, 0, 40, 40}, 256},
    {{2, 0, 40, 40}, 2048},   {{13, 3, 40, 40}, 512},   {{14, 3, 40, 40}, 512},   {{15, 0, 40, 40}, 512},
    {{16, 7, 40, 40}, 288},   {{17, 8, 0, 9}, 288},     {{18, 7, 40, 40}, 288},   {{19, 8, 0, 9}, 288},
    {{20, 7, 7, 7}, 288},
}};

// Bytes 0..25 of a 30-byte entry as its setter takes them: the row number,
// byte 1, the two groups of six u16 values.
inline std::array<uint8_t, 26> PlainDefaultEntry8206(const sPlainDefaultRow30& r, uint32_t number)
{
    std::array<uint8_t, 26> entry{};
    entry[0] = static_cast<uint8_t>(number);
    entry[1] = r.byte1;
    for (size_t i = 0; i < 6; ++i) {
        StoreLe16(entry.data() + 2 + 2 * i, r.first[i]);
        StoreLe16(entry.data() + 14 + 2 * i, r.second[i]);
    }
    return entry;
}

// An 11-byte entry's first 8 bytes as the two words its setter takes: the
// row number, bytes 1..4, the u16, byte 7 zero.
struct sPlainEntry9407Words {
    uint32_t a = 0;
    uint32_t b = 0;
};
constexpr sPlainEntry9407Words PlainDefaultEntry9407(const sPlainDefaultRow11& r, uint32_t number)
{
    return {(number & 0xFFu) | (uint32_t{r.bytes[0]} << 8) | (uint32_t{r.bytes[1]} << 16) |
                (uint32_t{r.bytes[2]} << 24),
            r.bytes[3] | (uint32_t{r.word} << 8)};
}

// The records of area 8200 both families default alike, each written as
// one multi-field set: its switch, then its values.
#define HALVEX_PLAIN_DEFAULT(Name) (&HALVEX_PLAIN_ROW(Name))
inline constexpr auto kPlainDefaultRecord10051 = std::to_array<PibWrite>({
    {HALVEX_PLAIN_DEFAULT(Switch10055), 2}, {HALVEX_PLAIN_DEFAULT(Word10051), 10000},
    {HALVEX_PLAIN_DEFAULT(Word10053), 10000}});
inline constexpr auto kPlainDefaultRecord10095 = std::to_array<PibWrite>({
    {HALVEX_PLAIN_DEFAULT(Switch10099), 0}, {HALVEX_PLAIN_DEFAULT(Word10095), 500},
    {HALVEX_PLAIN_DEFAULT(Word10097), 3000}, {HALVEX_PLAIN_DEFAULT(Byte10101), 0},
    {HALVEX_PLAIN_DEFAULT(Mac10102), 0, kPlainBroadcastMac}});
inline constexpr auto kPlainDefaultRecord10124 = std::to_array<PibWrite>({
    {HALVEX_PLAIN_DEFAULT(Switch10128), 0}, {HALVEX_PLAIN_DEFAULT(Word10124), 500},
    {HALVEX_PLAIN_DEFAULT(Word10126), 3000}, {HALVEX_PLAIN_DEFAULT(Byte10130), 1},
    {HALVEX_PLAIN_DEFAULT(Mac10131), 0, kPlainBroadcastMac}, {HALVEX_PLAIN_DEFAULT(Byte10137), 0},
    {HALVEX_PLAIN_DEFAULT(Byte10138), 2}});
#undef HALVEX_PLAIN_DEFAULT

} // namespace halvex
