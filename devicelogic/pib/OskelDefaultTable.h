#pragma once
// The default of the Oskel table at 2576: 1155 u32 values that the library
// keeps as constant data and copies into a block whenever the table is reset.
//
// PLACEHOLDER DATA, NOT DEVICE DATA. Only the table's zero runs and a few
// telling values are known (zero at 0..11, 66..93, 141..151, 209..228,
// 336..345, 496..517, 663..674, 783..808, 942..953 and 1070..1154; 199 at
// 12..16, 198 at 17..38, 220 at 94, 203 at 229, 258 at 230, 314 at 461..495,
// 312 at 518, 253 at 662, 248 at 1063..1068, 176 at 1069). The values
// between them are made up to meet those facts: every other value lies in
// 176..314, in runs of equal values that rise or fall by one from run to
// run. A block built from this table is not a copy of any device's block.

#include <array>
#include <cstddef>
#include <cstdint>

namespace halvex {

inline constexpr size_t kOskelTableValues = 1155;

// Values `first`..`last` in runs of `run` equal values, the first run at
// `start`, each later run `step` (+1, 0 or -1) away from the one before.
struct sOskelTableRamp {
    uint16_t first;
    uint16_t last;
    uint16_t start;
    int8_t step;
    uint16_t run;
};

inline constexpr std::array<sOskelTableRamp, 19> kOskelTableRamps{{
    {12, 16, 199, 0, 5},      {17, 38, 198, 0, 22},     {39, 65, 197, -1, 6},
    {94, 94, 220, 0, 1},      {95, 140, 221, 1, 6},     {152, 208, 230, 1, 7},
    {229, 229, 203, 0, 1},    {230, 230, 258, 0, 1},    {231, 335, 259, 1, 10},
    {346, 460, 291, 1, 5},    {461, 495, 314, 0, 35},   {518, 518, 312, 0, 1},
    {519, 661, 311, -1, 3},   {662, 662, 253, 0, 1},    {675, 782, 240, 1, 9},
    {809, 941, 280, -1, 7},   {954, 1062, 236, 1, 10},  {1063, 1068, 248, 0, 6},
    {1069, 1069, 176, 0, 1},
}};

constexpr std::array<uint32_t, kOskelTableValues> ExpandOskelTable()
{
    std::array<uint32_t, kOskelTableValues> values{};
    for (const sOskelTableRamp& r : kOskelTableRamps) {
        for (uint32_t i = r.first; i <= r.last; ++i) {
            const int32_t runs = static_cast<int32_t>((i - r.first) / r.run);
            values[i] = static_cast<uint32_t>(r.start + r.step * runs);
        }
    }
    return values;
}

inline constexpr std::array<uint32_t, kOskelTableValues> kOskelDefaultTable2576 = ExpandOskelTable();

} // namespace halvex
