#pragma once
// Field descriptors of a parameter block: one constexpr row per field
// (offset, width, kind, range), checked at compile time, used by the engine.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace halvex {

enum class PibKind : uint8_t {
    Number,      // unsigned little-endian of width 1, 2 or 4; min..max
    Flag,        // written 1 or 0 in its width (1, 2 or 4 bytes); set only when it is 1
    FlagNonZero, // written 1 or 0 in its width; set when it is not 0
    Bit,         // bit `shift` of the little-endian number of `width` bytes
    Bits,        // bits [shift, shift + bits) of that number; min..max
    Bytes,       // `width` raw bytes (keys, texts, addresses, areas)
    Address,     // 6 bytes; refuses all-zero and the first three reserved addresses
    Map,         // `width` bytes of `bits`-wide fields; field n at bits n * bits; each min..max
    Quarter,     // one byte holding a value / 4 (low 8 bits); reads back 4 x the byte
    FlagCoded,   // written `max` for on and `min` for off; set only when the byte is `max`
    Text,        // a zero-terminated text of at most `max` characters in `width` (= max + 1) bytes
};

struct PibField {
    std::string_view name;
    uint32_t offset = 0;
    uint16_t width = 0;
    PibKind kind = PibKind::Number;
    uint32_t min = 0;
    uint32_t max = 0;
    uint8_t shift = 0;
    uint8_t bits = 0;
    // Numbers: the value must also be a multiple of `step` (0: any).
    uint32_t step = 0;
    // Optional fields: the offset of the presence byte the setter sets to 1
    // and the getter tests (0: none; byte 0 is never a presence byte).
    uint32_t presence = 0;
    // Arrays of equal fields: `count` elements `stride` bytes apart.
    uint16_t count = 1;
    uint16_t stride = 0;
    // Numbers: what a stored 0 reads as and a given 0 stores (0: none); with
    // zeroKeeps a given 0 keeps a stored value that is not 0.
    uint32_t zeroAs = 0;
    bool zeroKeeps = false;
    // Getters write 0 (false) to their output on any refusal, the gate's too.
    bool clearOnRefusal = false;
    // Texts: the bytes behind the terminator keep their values (else the
    // whole field is zeroed before the copy).
    bool keepTail = false;
};

// The bytes from the first element's offset to the last element's end.
constexpr uint64_t PibFieldExtent(const PibField& f)
{
    return uint64_t{f.stride} * (f.count > 0 ? f.count - 1u : 0u) + f.width;
}

// Row makers; a table names its rows through PibNamed (see the macros below).
constexpr PibField PibNumber(uint32_t offset, uint16_t width, uint32_t min, uint32_t max)
{
    return {{}, offset, width, PibKind::Number, min, max, 0, 0};
}
constexpr PibField PibFlag(uint32_t offset, uint16_t width = 1)
{
    return {{}, offset, width, PibKind::Flag, 0, 1, 0, 0};
}
constexpr PibField PibFlagNonZero(uint32_t offset, uint16_t width = 1)
{
    return {{}, offset, width, PibKind::FlagNonZero, 0, 1, 0, 0};
}
constexpr PibField PibBit(uint32_t offset, uint16_t width, uint8_t bit)
{
    return {{}, offset, width, PibKind::Bit, 0, 1, bit, 1};
}
constexpr PibField PibBits(uint32_t offset, uint16_t width, uint8_t shift, uint8_t bits, uint32_t min, uint32_t max)
{
    return {{}, offset, width, PibKind::Bits, min, max, shift, bits};
}
constexpr PibField PibBytes(uint32_t offset, uint16_t width)
{
    return {{}, offset, width, PibKind::Bytes, 0, 0, 0, 0};
}
constexpr PibField PibAddress(uint32_t offset)
{
    return {{}, offset, 6, PibKind::Address, 0, 0, 0, 0};
}
// 2-bit fields (0..3) over `width` little-endian bytes.
constexpr PibField PibMap(uint32_t offset, uint16_t width)
{
    return {{}, offset, width, PibKind::Map, 0, 3, 0, 2};
}
constexpr PibField PibQuarter(uint32_t offset)
{
    return {{}, offset, 1, PibKind::Quarter, 0, 1020, 0, 0};
}
constexpr PibField PibFlagCoded(uint32_t offset, uint8_t off, uint8_t on)
{
    return {{}, offset, 1, PibKind::FlagCoded, off, on, 0, 0};
}
// A text of at most `limit` characters in limit + 1 bytes.
constexpr PibField PibText(uint32_t offset, uint16_t limit)
{
    return {{}, offset, static_cast<uint16_t>(limit + 1u), PibKind::Text, 0, limit, 0, 0};
}
// Row modifiers.
constexpr PibField PibStep(PibField row, uint32_t step)
{
    row.step = step;
    return row;
}
constexpr PibField PibWithPresence(PibField row, uint32_t presenceOffset)
{
    row.presence = presenceOffset;
    return row;
}
constexpr PibField PibTimes(PibField row, uint16_t count, uint16_t stride)
{
    row.count = count;
    row.stride = stride;
    return row;
}
// A number whose 0 means `value`: a given 0 stores it, a stored 0 reads as it.
constexpr PibField PibZeroMeans(PibField row, uint32_t value)
{
    row.zeroAs = value;
    return row;
}
// As PibZeroMeans, but a given 0 keeps a stored value that is not 0.
constexpr PibField PibZeroKeepsOr(PibField row, uint32_t value)
{
    row.zeroAs = value;
    row.zeroKeeps = true;
    return row;
}
constexpr PibField PibClearedOnRefusal(PibField row)
{
    row.clearOnRefusal = true;
    return row;
}
constexpr PibField PibKeepTail(PibField row)
{
    row.keepTail = true;
    return row;
}
// The row moved by `by` bytes (a group of one layout at another base).
constexpr PibField PibShift(PibField row, uint32_t by)
{
    row.offset += by;
    if (row.presence != 0) {
        row.presence += by;
    }
    return row;
}
// Element `index` of an array row, as a single field.
constexpr PibField PibElement(PibField row, uint32_t index)
{
    row.offset += index * row.stride;
    row.count = 1;
    row.stride = 0;
    return row;
}
// The row's bytes read as a plain unsigned number of its width (a quarter's
// stored byte, a word's low byte with width 1).
constexpr PibField PibRaw(PibField row, uint16_t width = 0)
{
    const uint16_t w = width != 0 ? width : row.width;
    return {row.name, row.offset, w, PibKind::Number, 0, w >= 4 ? 0xFFFFFFFFu : (1u << (8 * w)) - 1u, 0, 0};
}
constexpr PibField PibNamed(std::string_view name, PibField row)
{
    row.name = name;
    return row;
}

// Index of the first row that does not fit a block of `blockLength` bytes or
// is malformed (min > max, bad width for its kind, bit outside the number,
// duplicate name); table.size() when every row is sound.
constexpr size_t PibFirstBadField(std::span<const PibField> table, uint32_t blockLength)
{
    for (size_t i = 0; i < table.size(); ++i) {
        const PibField& f = table[i];
        const bool numeric = f.kind == PibKind::Number || f.kind == PibKind::Bit || f.kind == PibKind::Bits ||
                             f.kind == PibKind::Flag || f.kind == PibKind::FlagNonZero;
        const bool fits = f.width > 0 && f.count > 0 && (f.count == 1 || f.stride >= f.width) &&
                          uint64_t{f.offset} + PibFieldExtent(f) <= blockLength &&
                          (f.presence == 0 || f.presence < blockLength);
        const bool widthOk = !numeric || f.width == 1 || f.width == 2 || f.width == 4;
        const bool flagOk = (f.kind != PibKind::Quarter && f.kind != PibKind::FlagCoded) || f.width == 1;
        const bool shapeOk = (f.kind != PibKind::Address || f.width == 6) &&
                             (f.kind != PibKind::Map || (f.bits > 0 && f.bits <= 8 && 8 % f.bits == 0)) &&
                             (f.kind != PibKind::Text || f.max + 1u == f.width) &&
                             (f.step == 0 || f.kind == PibKind::Number) &&
                             (f.zeroAs == 0 || (f.kind == PibKind::Number && f.min == 0 && f.zeroAs <= f.max)) &&
                             (!f.keepTail || f.kind == PibKind::Text);
        const bool bitsOk = (f.kind != PibKind::Bit && f.kind != PibKind::Bits) ||
                            (f.bits > 0 && f.shift + f.bits <= 8 * f.width);
        const bool rangeOk = f.min <= f.max &&
                             (f.kind != PibKind::Number || f.width == 4 || f.max < (1u << (8 * f.width))) &&
                             (f.kind != PibKind::Bits || f.bits >= 32 || f.max < (1u << f.bits));
        if (f.name.empty() || !fits || !widthOk || !flagOk || !shapeOk || !bitsOk || !rangeOk) {
            return i;
        }
        for (size_t j = 0; j < i; ++j) {
            if (table[j].name == f.name) {
                return i;
            }
        }
    }
    return table.size();
}

// True when some element of `a` shares a byte with some element of `b`
// (arrays may interleave: the slots of a block repeat their fields).
constexpr bool PibFieldsOverlap(const PibField& a, const PibField& b)
{
    for (uint32_t i = 0; i < a.count; ++i) {
        for (uint32_t j = 0; j < b.count; ++j) {
            const uint64_t ai = a.offset + uint64_t{i} * a.stride;
            const uint64_t bj = b.offset + uint64_t{j} * b.stride;
            if (ai < bj + b.width && bj < ai + a.width) {
                return true;
            }
        }
    }
    return false;
}

// True when no two rows share a byte, except rows of the same offset and
// width (the same bytes read two ways in different families, or other bits
// of one number).
constexpr bool PibFieldsDisjoint(std::span<const PibField> table)
{
    for (size_t i = 0; i < table.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const PibField& a = table[i];
            const PibField& b = table[j];
            const bool alias = a.offset == b.offset && a.width == b.width && a.count == b.count;
            if (!alias && PibFieldsOverlap(a, b)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace halvex

// One list, expanded into an enum of the row names, the constexpr table and
// (with a third column naming the member form, see CPIBAccessorBase.h) the
// named members and the test rows.
//   #define MY_FIELDS(X) X(Byte936, PibNumber(936, 1, 0, 3)) X(Flag968, PibFlag(968))
//   enum class MyField : size_t { MY_FIELDS(HALVEX_PIB_ENUM) };
//   inline constexpr std::array kMyFields{ MY_FIELDS(HALVEX_PIB_ROW) };
#define HALVEX_PIB_ENUM(name, row, ...) name,
#define HALVEX_PIB_ROW(name, row, ...) ::halvex::PibNamed(#name, ::halvex::row),
