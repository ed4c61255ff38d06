#pragma once
// SHA-256 (and SHA-224 on the same context) with sticky error results, the
// hash under the HomePlug AV key derivation.

#include <cstddef>
#include <cstdint>

namespace halvex {

enum class ShaResult : int {
    Success = 0,
    Null = 1,
    InputTooLong = 2,
    StateError = 3,
    BadParam = 4,
};

struct sSha256Context {
    uint32_t hash[8];
    uint32_t lengthHigh;
    uint32_t lengthLow; // message length so far in bits, 64 bits in all
    int16_t blockIndex;
    uint8_t block[64];
    int32_t computed;
    ShaResult corrupted; // first error, sticky until the next reset
};

inline constexpr size_t kSha256DigestSize = 32;
inline constexpr size_t kSha224DigestSize = 28;

[[nodiscard]] ShaResult Sha256Reset(sSha256Context* ctx);
[[nodiscard]] ShaResult Sha256Input(sSha256Context* ctx, const uint8_t* bytes, size_t n);
// Adds the n high-order bits (0..7) of a last partial byte and finalizes.
[[nodiscard]] ShaResult Sha256FinalBits(sSha256Context* ctx, uint8_t bits, unsigned n);
[[nodiscard]] ShaResult Sha256Result(sSha256Context* ctx, uint8_t digest[kSha256DigestSize]);

[[nodiscard]] ShaResult Sha224Reset(sSha256Context* ctx);
[[nodiscard]] ShaResult Sha224Input(sSha256Context* ctx, const uint8_t* bytes, size_t n);
[[nodiscard]] ShaResult Sha224FinalBits(sSha256Context* ctx, uint8_t bits, unsigned n);
[[nodiscard]] ShaResult Sha224Result(sSha256Context* ctx, uint8_t digest[kSha224DigestSize]);

// Overwrites the context so no message bits or hash state stay in memory.
void Sha256Wipe(sSha256Context* ctx);

} // namespace halvex
