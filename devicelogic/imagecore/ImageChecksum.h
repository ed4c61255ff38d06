#pragma once
// The 32-bit image checksum of parameter blocks, NVM headers and images and
// device write requests: NOT of the XOR of the little-endian words.

#include <cstddef>
#include <cstdint>
#include <span>

namespace halvex {

// NOT of the XOR of `count` little-endian 32-bit words at data (count in
// words, not bytes; callers pass bytes / 4). 0 words give 0xFFFFFFFF.
[[nodiscard]] uint32_t ComputeImageChecksum(const uint8_t* data, size_t count);

// Running form: seed XOR the words, no final NOT.
[[nodiscard]] uint32_t AccumulateImageChecksum(uint32_t seed, const uint8_t* data, size_t count);

[[nodiscard]] bool VerifyImageChecksum(const uint8_t* data, size_t count, uint32_t expected);

// Byte-span forms: every whole word of the span (a trailing 1-3 bytes are
// not covered, as in the device formats).
[[nodiscard]] inline uint32_t ComputeImageChecksum(std::span<const uint8_t> bytes)
{
    return ComputeImageChecksum(bytes.data(), bytes.size() / 4);
}

// Stores the checksum of `record` (whole words) into its own u32 field at
// fieldOffset: the field is zeroed first, then the sum over the record is
// stored there. False when the field does not lie inside the record.
[[nodiscard]] bool StoreImageChecksumInRecord(std::span<uint8_t> record, size_t fieldOffset);

// Whether the u32 field at fieldOffset holds what StoreImageChecksumInRecord
// stores there: the sum over the record's whole words with the field zero.
// False also when the field is not one of the record's whole words.
[[nodiscard]] bool VerifyImageChecksumInRecord(std::span<const uint8_t> record, size_t fieldOffset);

} // namespace halvex
