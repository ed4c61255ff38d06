// CPIBPlainAccessor: the validator rules of the areas from 268 to 11463 that
// both plain blocks lay out alike. Each reads only inside its own area and
// is false when that area lies outside the bytes given.
#include "devicelogic/pib/CPIBPlainAccessor.h"

#include <algorithm>
#include <initializer_list>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kRecordMax = 14400000;

// Little-endian reads at block offsets, for the rules below.
struct Reader {
    std::span<const uint8_t> b;

    uint32_t u8(uint32_t at) const { return b[at]; }
    uint32_t u16(uint32_t at) const { return LoadLe16(b.data() + at); }
    uint32_t u32(uint32_t at) const { return LoadLe32(b.data() + at); }
    bool zero(uint32_t at, uint32_t n) const
    {
        return std::all_of(b.begin() + at, b.begin() + at + n, [](uint8_t v) { return v == 0; });
    }
};

bool ZeroOr(uint32_t v, uint32_t lo, uint32_t hi)
{
    return v == 0 || InRange(v, lo, hi);
}

// A record whose switch (a u16) is on needs the switch's low byte and each
// listed u16 in 100..15000.
bool SwitchedWords(const Reader& r, uint32_t switchAt, std::initializer_list<uint32_t> words)
{
    if (r.u16(switchAt) == 0) {
        return true;
    }
    return (r.u16(switchAt) & 0xFFu) != 0 &&
           std::all_of(words.begin(), words.end(), [&](uint32_t at) { return InRange(r.u16(at), 100, 15000); });
}

} // namespace

bool CPIBPlainAccessor::SerialFits(uint32_t speed, uint8_t dataBits, uint8_t parity, uint8_t stopBits, uint8_t flag)
{
    return InRange(speed, 300, 921600) && (dataBits == 7 || dataBits == 8) && parity <= 2 &&
           (stopBits == 1 || stopBits == 2) && flag <= 1;
}

bool CPIBPlainAccessor::Rule268(std::span<const uint8_t> block)
{
    if (!RangeInside(268, 128, block.size())) {
        return false;
    }
    const Reader r{block};
    if (r.u8(268) != 1) {
        return true;
    }
    if (r.u8(269) == 0 || r.u8(269) == 255 || (r.u8(270) & 0x01) != 0) {
        return false;
    }
    // The count as stored; entries past the eighth lie in the bytes behind
    // the list, which the bound below keeps inside the block.
    const uint32_t count = r.u8(277);
    if (!RangeInside(kList278.firstEntry, uint64_t{count} * kList278.entrySize, block.size())) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsValidEntry7(block.subspan(kList278.firstEntry + i * kList278.entrySize, kList278.entrySize))) {
            return false;
        }
    }
    return true;
}

bool CPIBPlainAccessor::Rule524(std::span<const uint8_t> block)
{
    if (!RangeInside(524, 2048, block.size())) {
        return false;
    }
    const Reader r{block};
    for (uint32_t at = 524; at <= 527; ++at) {
        if (r.u8(at) > 3) {
            return false;
        }
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (!InRange(r.u32(528 + 4 * i), 10000, 65000000)) {
            return false;
        }
    }
    // Counts above a table's capacity fail the rule.
    return RuleTables::Check(block) && r.u8(2384) <= kList2385.capacity;
}

bool CPIBPlainAccessor::Rule7499(std::span<const uint8_t> block)
{
    if (!RangeInside(7499, 193, block.size())) {
        return false;
    }
    const Reader r{block};
    if (r.u8(7511) == 0) {
        return true;
    }
    const uint32_t w7658 = r.u16(7658);
    const bool values = r.u32(7512) != 0 && r.u32(7536) != 0 && r.u32(7540) != 0 && r.u32(7544) != 0 &&
                        r.u32(7548) != 0 && r.u32(7544) < r.u32(7512) && r.u32(7544) < r.u32(7548);
    return r.u32(7504) != 0 && InRange(r.u8(7508), 5, 8) && r.u8(7509) <= 1 && r.u8(7510) <= 2 && values &&
           r.u32(7552) <= 32 && r.u32(7620) <= 32 && (w7658 == 0 || (w7658 % 10 == 0 && w7658 >= 20)) &&
           r.u8(7676) <= r.u8(7677) && r.u8(7677) <= 99;
}

bool CPIBPlainAccessor::Rule7692(std::span<const uint8_t> block)
{
    if (!RangeInside(7692, 128, block.size())) {
        return false;
    }
    const Reader r{block};
    return r.u32(7716) != 1 || InRange(r.u32(7720), 2, 1440);
}

bool CPIBPlainAccessor::Rule7820(std::span<const uint8_t> block)
{
    if (!RangeInside(7820, 44, block.size())) {
        return false;
    }
    const Reader r{block};
    if (!InRange(r.u32(7824), 20, 180) || (r.u8(7828) == 1 && r.u8(7829) > r.u8(7830))) {
        return false;
    }
    return std::all_of(block.begin() + 7844, block.begin() + 7856, [](uint8_t v) { return v < 12; });
}

bool CPIBPlainAccessor::Rule7864(std::span<const uint8_t> block)
{
    if (!RangeInside(7864, 128, block.size())) {
        return false;
    }
    const Reader r{block};
    return r.u32(7970) != 1 || InRange(r.u32(7974), 100, 1000);
}

bool CPIBPlainAccessor::Rule7992(std::span<const uint8_t> block, const PlainArea7992Rules& rules)
{
    if (!RangeInside(7992, 64, block.size())) {
        return false;
    }
    const Reader r{block};
    if (r.u32(7992) >= rules.value7992Below || !ZeroOr(r.u32(8000), 65536, 16777216) ||
        !ZeroOr(r.u32(8004), 65536, 16777216) || r.u32(8008) >= 16 || r.u8(8012) >= 4) {
        return false;
    }
    if (r.u8(8012) == 1) {
        const uint32_t code = r.u32(8017);
        if (!InRange(r.u32(8013), rules.mode1Min, rules.mode1Max) ||
            (rules.code8017 && !(code <= 7 || (code % 2 == 0 && code <= 24)))) {
            return false;
        }
    }
    if (r.u8(8021) == 1) {
        const uint32_t sum = r.u8(8022) + r.u8(8023) + r.u8(8024) + r.u8(8025);
        if (sum > 100 || r.u8(8048) > 100 || r.u8(8049) > 100) {
            return false;
        }
    }
    if (rules.enable8046 ? (r.u8(8046) == 1 && r.u8(8047) >= 7) : r.u8(8046) > 3) {
        return false;
    }
    return IsValidRecord8026(block.subspan(8026, 20), rules.record8034Min);
}

bool CPIBPlainAccessor::IsValidRecord8026(std::span<const uint8_t> record, uint32_t secondMin)
{
    if (record.size() < 20) {
        return false;
    }
    // Tested only while its low enable bits are set.
    const Reader r{record};
    return (r.u8(0) & 0x0F) == 0 || (InRange(r.u8(1), 1, 100) && InRange(r.u32(4), 1000, kRecordMax) &&
                                     InRange(r.u32(8), secondMin, kRecordMax) && InRange(r.u32(12), 1000, kRecordMax));
}

bool CPIBPlainAccessor::Rule8072(std::span<const uint8_t> block)
{
    if (!RangeInside(8072, 64, block.size())) {
        return false;
    }
    const Reader r{block};
    const uint32_t options = r.u16(8084);
    const auto on = [options](uint32_t bit) { return (options & (1u << bit)) != 0; };
    if (!InRange(r.u32(8080), 300000, 2000000)) {
        return false;
    }
    if ((on(3) && (r.u32(8086) == 0 || r.u32(8090) == 0)) || (on(4) && r.u32(8094) == 0) ||
        (on(5) && (r.u32(8098) == 0 || r.u32(8102) == 0))) {
        return false;
    }
    if (on(6)) {
        for (uint32_t word = 0; word < 4; ++word) {
            for (uint32_t code = 0; code < 4; ++code) {
                if (((r.u16(8106 + 2 * word) >> (3 * code)) & 0x07u) > 5) {
                    return false;
                }
            }
        }
    }
    if (on(7) && (r.u8(8123) > 100 || r.u8(8124) > 100 || r.u8(8123) + r.u8(8124) > 100)) {
        return false;
    }
    return !on(8) || (r.u8(8118) != 0 && r.u8(8119) != 0 && r.u8(8120) != 0);
}

bool CPIBPlainAccessor::Rule8136(std::span<const uint8_t> block)
{
    if (!RangeInside(8136, 64, block.size())) {
        return false;
    }
    const Reader r{block};
    const uint32_t selector = r.u8(8136);
    if (selector >= 3) {
        return false;
    }
    if (selector == 0 && (r.u8(8137) == 1 || r.u8(8138) == 1 || r.u8(8139) == 1 || r.u8(8140) == 1 || !r.zero(8141, 16))) {
        return false;
    }
    if (selector == 1 && (r.u8(8137) == 0 || r.u8(8138) == 0 || r.u8(8139) == 0)) {
        return false;
    }
    if (r.u8(8157) >= 66 || (r.u8(8158) == 1 && (!InRange(r.u16(8159), 4, 1440) || !InRange(r.u16(8161), 4, 1440)))) {
        return false;
    }
    return r.u32(8163) <= 3;
}

bool CPIBPlainAccessor::Rule8200(std::span<const uint8_t> block, const PlainArea8200Rules& rules)
{
    if (!RangeInside(8200, 2048, block.size())) {
        return false;
    }
    const Reader r{block};
    if (r.u8(8200) != 0xC0) {
        return true;
    }
    const uint32_t count30 = r.u8(8205);
    const uint32_t count11 = r.u8(9406);
    if (count30 > 40 || count11 > rules.entries11) {
        return false;
    }
    for (uint32_t i = 0; i < count11; ++i) {
        const uint32_t e = 9407 + 11 * i;
        if (r.u8(e) >= rules.byte0Below || r.u8(e + 1) >= rules.byte1Below) {
            return false;
        }
        if (r.u8(e + 1) < rules.valuesWhileByte1Below &&
            (r.u8(e + 2) > 40 || r.u8(e + 3) > 40 || r.u8(e + 4) > 40 || r.u8(e + 2) == 40)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < count30; ++i) {
        const uint32_t e = 8206 + 30 * i;
        if (r.u8(e) > 39 || r.u8(e + 1) > 6) {
            return false;
        }
    }
    if (r.u8(9957) >= 13 || r.u8(9958) >= 13 || r.u8(9959) >= 13 || r.u8(9960) >= 13) {
        return false;
    }
    if (r.u16(9961) >= 4096 || r.u16(9965) >= 4096 || r.u16(9963) >= 4096) {
        return false;
    }
    const bool pair9992 = (r.u32(9992) == 0 && r.u32(9996) == 0) ||
                          (r.u32(9992) != 0 && r.u32(9996) != 0 && r.u32(9992) < r.u32(9996));
    if (r.u8(9981) > rules.max9981 || r.u8(9982) > rules.max9981 || r.u8(9985) > rules.max9981 ||
        r.u8(9981) >= r.u8(9982) || !InRange(r.u8(9987), 20, 60) || !InRange(r.u8(9988), 5, 20) ||
        !InRange(r.u8(9989), 5, 10) || !pair9992) {
        return false;
    }
    if (r.u16(10029) != 0) {
        const bool words = InRange(r.u16(10023), 100, 15000) && InRange(r.u16(10025), 100, 15000) &&
                           InRange(r.u16(10027), rules.word10027Min, 60000) &&
                           ZeroOr(r.u32(10031), 20000, 180000) && ZeroOr(r.u32(10035), 20000, 180000) &&
                           (r.u16(10041) == 0 || InRange(r.u16(10041), rules.words10039Min, 60000)) &&
                           (r.u16(10039) == 0 || InRange(r.u16(10039), rules.words10039Min, 60000));
        if (!words || (r.u16(10029) & 0xFFu) == 0) {
            return false;
        }
        if (rules.extras) {
            const uint32_t bits = r.u8(8201);
            if ((r.u8(10043) != 0 && !InRange(r.u32(10047), 20000, 1800000)) ||
                !((bits & 0x20) == 0 || InRange(bits & 0x1Fu, 1, 10)) || r.u8(10044) >= 3) {
                return false;
            }
        }
    }
    if (!SwitchedWords(r, 10055, {10051, 10053}) || !SwitchedWords(r, 10077, {10073, 10075}) ||
        (rules.extras && r.u16(10077) != 0 && r.u16(10079) > 10000)) {
        return false;
    }
    if (rules.extras && r.u8(10161) != 0 &&
        !(InRange(r.u16(10153), 100, 15000) && InRange(r.u16(10155), 100, 15000) &&
          InRange(r.u16(10157), 100, 15000) && InRange(r.u16(10159), 100, 15000))) {
        return false;
    }
    if (!SwitchedWords(r, 10099, {10095, 10097}) || (r.u16(10099) != 0 && r.u8(10101) > 1)) {
        return false;
    }
    return SwitchedWords(r, 10128, {10124, 10126}) &&
           (r.u16(10128) == 0 || (r.u8(10130) <= 1 && r.u8(10137) < 8 && r.u8(10138) <= 2));
}

bool CPIBPlainAccessor::Rule10248(std::span<const uint8_t> block)
{
    if (!RangeInside(10248, 640, block.size()) || !kList10248.Check(block)) {
        return false;
    }
    const Reader r{block};
    const uint32_t mode = r.u8(10409);
    if (mode > 3 || (mode == 0 && (!r.zero(10410, 16) || r.u8(10820) == 1))) {
        return false;
    }
    // Counts above the range list's 16 entries fail.
    return kRangeList.Check(block);
}

bool CPIBPlainAccessor::Rule11400(std::span<const uint8_t> block)
{
    if (!RangeInside(11400, 64, block.size())) {
        return false;
    }
    const Reader r{block};
    if (r.u8(11401) >= 2 ||
        (r.u8(11401) == 1 && (!InRange(r.u16(11408), 10, 2000) || !InRange(r.u16(11410), 46, 1500)))) {
        return false;
    }
    for (const uint32_t at : {11444u, 11420u, 11432u}) {
        if (!SerialFits(r.u32(at), block[at + 4], block[at + 5], block[at + 6], block[at + 7])) {
            return false;
        }
    }
    return true;
}

} // namespace halvex
