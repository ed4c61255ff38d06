#pragma once
// Validator rules of the plain-file families (Brivo, Oskel): the header rule,
// the text-area rule both share at a base offset, and the cross-field rule.

#include <cstddef>
#include <cstdint>
#include <span>

namespace halvex::pib::detail {

// One area of a plain block as the validator walks it; a null rule passes.
struct PlainArea {
    std::uint32_t offset;
    std::uint32_t size;
    bool (*rule)(std::span<const std::uint8_t> block);
};

// The header rule of both families (MAC, bytes 244..246, NID level, 256/257).
[[nodiscard]] bool PlainHeaderRule(std::span<const std::uint8_t> block);

// Where the text area lies in a family's block.
struct TextAreaPlace {
    std::uint32_t text1;    // three texts of at most 256 characters
    std::uint32_t text2;
    std::uint32_t text3;
    std::uint32_t lengths;  // three u16 lengths of the shared 2560-byte buffer
};

// Texts 1..3 at most 256 characters, the buffer lengths at most 2560 in all.
[[nodiscard]] bool TextAreaRule(std::span<const std::uint8_t> block, const TextAreaPlace& place);

// Walks the areas in order; false at the first failing rule or when an area
// lies outside the block.
[[nodiscard]] bool WalkAreas(std::span<const std::uint8_t> block, std::span<const PlainArea> areas);

// Bit 12 of the u16 at 8084, byte 256 == 1 and byte 257 == 1: the part of the
// cross-field rule that both families share.
[[nodiscard]] bool CrossFieldCommonPart(std::span<const std::uint8_t> block);

} // namespace halvex::pib::detail
