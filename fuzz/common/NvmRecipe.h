#pragma once
// Images for the fuzz targets, made from the input as a recipe: a valid
// image of the test fixtures' layout, a few edits (fields, moved and added
// headers, images over headers, sizes), then, unless the input says not to,
// every checksum made right again. Random bytes almost never carry right
// checksums; recipes reach the code behind the checksum tests. The
// checksums are computed here, not with the code under test.

#include <cstdint>
#include <span>
#include <vector>

#include "common/FuzzInput.h"

namespace fuzz {

// The fixture layout: manifest header at 0, manifest (version elements 2
// and 3) at 96, PIB header at 120, PIB at 216.
inline constexpr uint32_t kManifestHeader = 0;
inline constexpr uint32_t kManifest = 96;
inline constexpr uint32_t kManifestLength = 24;
inline constexpr uint32_t kPibHeader = 120;
inline constexpr uint32_t kPib = 216;
inline constexpr uint32_t kHeaderSize = 96;
// No recipe grows an image beyond this.
inline constexpr uint32_t kMaxImage = 64 * 1024;

uint32_t Checksum(std::span<const uint8_t> bytes);   // NOT of the XOR of the whole LE words
uint32_t Le32(std::span<const uint8_t> bytes, size_t offset);   // 0 where the bytes end
void PutLe32(std::span<uint8_t> bytes, size_t offset, uint32_t v);   // cut where the bytes end

// A valid two-header image around a zero PIB of `pibLength` bytes.
std::vector<uint8_t> FixtureNvmImage(uint32_t pibLength, uint8_t version0 = 1, uint8_t version1 = 5);
// Makes the image and header checksums of the chain from offset 0 right, in
// chain order, twice (an image over a later header is then right too). A
// header inside its own image gets the one pair of sums that fits it.
void FixNvmChain(std::span<uint8_t> image);
// The fixture, the input's edits, then FixNvmChain unless the input declines.
std::vector<uint8_t> NvmImageFrom(FuzzInput& in, uint32_t pibLength);

// A plain block: version bytes, u16 length at 4, zeros, the checksum at 8.
std::vector<uint8_t> FixturePlainPib(uint8_t version0, uint8_t version1, uint32_t length);
// The checksum at 8 over the stored length's words (cut to the buffer).
void FixPlainChecksum(std::span<uint8_t> pib);
// The fixture, the input's edits, then FixPlainChecksum unless the input declines.
std::vector<uint8_t> PlainPibFrom(FuzzInput& in, uint8_t version0, uint8_t version1, uint32_t length);

} // namespace fuzz
