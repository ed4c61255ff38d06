#include "devicelogic/imagecore/sections/PibGroup6016.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint8_t kModeOn = 0xC0;
// Offsets from the group's base.
constexpr uint32_t kBits = 1;
constexpr uint32_t kCount28 = 2;
constexpr uint32_t kCount8 = 3;
constexpr uint32_t kEntries28 = 4;
constexpr uint32_t kEntries8 = 900;
constexpr uint32_t kCount8CheckMax = 48;
// The check reads up to the last level byte.
constexpr uint32_t kCheckedBytes = 1386;

uint32_t Entries8Bytes(const PibGroup6016Layout& g)
{
    return g.slots8 * kGroup6016Entry8Size;
}

void EncodeEntry28(std::span<uint8_t> slot, const PibGroup6016Layout& g, const sGroupEntry28& e)
{
    slot[0] = e.byte0;
    slot[1] = e.byte1;
    for (size_t i = 0; i < e.values.size(); ++i) {
        StoreLe16(slot.data() + 2 + 2 * i, e.values[i]);
    }
    if (g.byte26) {
        slot[26] = e.byte26;
    }
}

sGroupEntry28 DecodeEntry28(std::span<const uint8_t> slot, const PibGroup6016Layout& g, uint32_t index)
{
    sGroupEntry28 e;
    e.slot = index;
    e.byte0 = slot[0];
    e.byte1 = slot[1];
    for (size_t i = 0; i < e.values.size(); ++i) {
        e.values[i] = LoadLe16(slot.data() + 2 + 2 * i);
    }
    e.byte26 = g.byte26 ? slot[26] : 0;
    return e;
}

sGroupEntry8 DecodeEntry8(std::span<const uint8_t> p)
{
    return {p[0], p[1], p[2], p[3], p[4], LoadLe16(p.data() + 5), p[7]};
}

} // namespace

PIBStatus PibGroup6016::SetEntry28(CPIBAccessorBase& a, const PibGroup6016Layout& g, const sGroupEntry28& e)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = a.GatedBytes(g.base + kEntries28, kGroup6016Entries28 * kGroup6016Entry28Size, table);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    if (e.slot >= kGroup6016Entries28) {
        return PIBStatus::PIB_TABLE_FULL;
    }
    EncodeEntry28(table.subspan(e.slot * kGroup6016Entry28Size, kGroup6016Entry28Size), g, e);
    return PIBStatus::PIB_OK;
}

PIBStatus PibGroup6016::GetEntry28(const CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t slot,
                                   sGroupEntry28& e)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = a.GatedBytes(g.base + kEntries28, kGroup6016Entries28 * kGroup6016Entry28Size, table);
        s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t index = slot & 0xFFu;
    if (index >= kGroup6016Entries28) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    e = DecodeEntry28(table.subspan(index * kGroup6016Entry28Size, kGroup6016Entry28Size), g, index);
    return PIBStatus::PIB_OK;
}

PIBStatus PibGroup6016::SetEntry8(CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t word0, uint32_t word1)
{
    std::span<uint8_t> table;
    if (const PIBStatus s = a.GatedBytes(g.base + kEntries8, Entries8Bytes(g), table); s != PIBStatus::PIB_OK) {
        return s;
    }
    // The slot is the entry's own byte 0; one past the table would land in
    // the next fields or past the block.
    const uint32_t slot = word0 & 0xFFu;
    if (slot >= g.slots8) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    StoreLe32(table.data() + slot * kGroup6016Entry8Size, word0);
    StoreLe32(table.data() + slot * kGroup6016Entry8Size + 4, word1);
    return PIBStatus::PIB_OK;
}

PIBStatus PibGroup6016::FindEntry8(const CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t key,
                                   sGroupEntry8& e)
{
    std::span<uint8_t> table;
    std::span<uint8_t> count;
    if (const PIBStatus s = a.GatedBytes(g.base + kEntries8, Entries8Bytes(g), table); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (const PIBStatus s = a.GatedBytes(g.base + kCount8, 1, count); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (key > g.keyMax) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const uint32_t scan = std::min({uint32_t{count[0]}, g.scanMax, g.slots8});
    for (uint32_t i = 0; i < scan; ++i) {
        const std::span<const uint8_t> slot = table.subspan(i * kGroup6016Entry8Size, kGroup6016Entry8Size);
        if (slot[1] == key) {
            e = DecodeEntry8(slot);
            return PIBStatus::PIB_OK;
        }
    }
    return PIBStatus::PIB_OUT_OF_RANGE;
}

PIBStatus PibGroup6016::ApplyEntries28(CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t count,
                                       std::span<const Raw28> entries, uint32_t& applied)
{
    std::span<uint8_t> area;
    const uint32_t areaSize = kEntries28 + kGroup6016Entries28 * kGroup6016Entry28Size;
    if (const PIBStatus s = a.GatedBytes(g.base, areaSize, area); s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t n = std::min(count, kGroup6016Entries28);
    if (entries.size() < n) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    area[kCount28] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        sGroupEntry28 e = DecodeEntry28(entries[i], g, i);
        EncodeEntry28(area.subspan(kEntries28 + i * kGroup6016Entry28Size, kGroup6016Entry28Size), g, e);
    }
    applied = n;
    return PIBStatus::PIB_OK;
}

uint32_t PibGroup6016::CopyEntries28(const PibGroup6016Layout& g, uint32_t count, std::span<const Raw28> entries,
                                     std::span<sGroupEntry28> out)
{
    const uint32_t n = std::min({count, kGroup6016Entries28, static_cast<uint32_t>(entries.size()),
                                 static_cast<uint32_t>(out.size())});
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = DecodeEntry28(entries[i], g, i);
    }
    return n;
}

PIBStatus PibGroup6016::ApplyEntries8(CPIBAccessorBase& a, const PibGroup6016Layout& g, uint32_t count,
                                      std::span<const Raw8> entries, uint32_t& applied)
{
    std::span<uint8_t> area;
    if (const PIBStatus s = a.GatedBytes(g.base, kEntries8 + Entries8Bytes(g), area); s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t n = std::min(count, g.scanMax);
    if (entries.size() < n) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const auto pastTable = [&](const Raw8& e) { return e[0] >= g.slots8; };
    if (std::any_of(entries.begin(), entries.begin() + n, pastTable)) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    area[kCount8] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        std::copy(entries[i].begin(), entries[i].end(), area.begin() + kEntries8 + entries[i][0] * kGroup6016Entry8Size);
    }
    applied = n;
    return PIBStatus::PIB_OK;
}

uint32_t PibGroup6016::CopyEntries8(const PibGroup6016Layout& g, uint32_t count, std::span<const Raw8> entries,
                                    std::span<sGroupEntry8> out)
{
    const uint32_t n = std::min({count, g.scanMax, static_cast<uint32_t>(entries.size()),
                                 static_cast<uint32_t>(out.size())});
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = DecodeEntry8(entries[i]);
    }
    return n;
}

bool PibGroup6016::Check(std::span<const uint8_t> block, const PibGroup6016Layout& g)
{
    if (!RangeInside(g.base, kCheckedBytes, block.size()) ||
        !RangeInside(g.base + kEntries8, uint64_t{kCount8CheckMax} * kGroup6016Entry8Size, block.size())) {
        return false;
    }
    const std::span<const uint8_t> b = block.subspan(g.base);
    const auto u16 = [&](uint32_t rel) { return uint32_t{LoadLe16(b.data() + rel)}; };
    const auto u32 = [&](uint32_t rel) { return LoadLe32(b.data() + rel); };
    const auto words = [&](std::initializer_list<uint32_t> rels, uint32_t lo, uint32_t hi) {
        return std::all_of(rels.begin(), rels.end(), [&](uint32_t rel) { return InRange(u16(rel), lo, hi); });
    };
    if (b[0] != kModeOn) {
        return true;
    }
    const uint32_t count28 = b[kCount28];
    const uint32_t count8 = b[kCount8];
    if (count28 > kGroup6016Entries28 || count8 > kCount8CheckMax) {
        return false;
    }
    for (uint32_t i = 0; i < count8; ++i) {
        const uint8_t* e = b.data() + kEntries8 + i * kGroup6016Entry8Size;
        if (e[0] >= g.checkBelow) {
            return false;
        }
        if (e[1] < g.checkBelow && (e[2] > 32 || e[3] > 32 || e[4] > 32 || e[2] == 32)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < count28; ++i) {
        const uint8_t* e = b.data() + kEntries28 + i * kGroup6016Entry28Size;
        if (e[0] >= 32 || e[1] > 6 || (g.byte26 && e[26] > 3)) {
            return false;
        }
    }
    if (g.checkBytes1284 && std::any_of(b.begin() + 1284, b.begin() + 1288, [](uint8_t v) { return v > 13; })) {
        return false;
    }
    if (u16(1290) >= 8192 || u16(1294) >= 8192 || u16(1292) >= 8192) {
        return false;
    }
    if (b[1296] >= b[1297] || !InRange(b[1300], 20, 60) || !InRange(b[1301], 5, 20)) {
        return false;
    }
    if (u16(1319) != 0) {
        const bool values = (u32(1321) == 0 || InRange(u32(1321), 20000, 180000)) &&
                            (u32(1325) == 0 || InRange(u32(1325), 20000, 180000));
        if (!words({1313, 1315}, 100, 15000) || u16(1317) > 60000 || !values || !words({1331, 1329}, 0, 60000)) {
            return false;
        }
        // Byte +1312 is tested only while bit 5 of the bit byte is clear or
        // its low five bits are 1..10; otherwise the group fails.
        const uint8_t bits = b[kBits];
        if (!((bits & 0x20) == 0 || InRange(bits & 0x1Fu, 1, 10)) || b[1312] >= 3) {
            return false;
        }
    }
    if (u16(1337) != 0 && !words({1333, 1335}, 100, 15000)) {
        return false;
    }
    if (u16(1345) != 0 && (!words({1341, 1343}, 100, 15000) || u16(1347) > 10000)) {
        return false;
    }
    if (u16(1353) != 0 && (!words({1349, 1351}, 100, 15000) || u16(1355) > 1)) {
        return false;
    }
    if (u16(1369) != 0 &&
        (!words({1365, 1367}, 100, 15000) || u16(1371) > 1 || b[1379] > g.byte1379Max || b[1380] > 2)) {
        return false;
    }
    return std::all_of(b.begin() + 1381, b.begin() + 1386, [](uint8_t v) { return v < 4; });
}

} // namespace halvex
