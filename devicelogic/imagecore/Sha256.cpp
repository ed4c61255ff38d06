#include "devicelogic/imagecore/Sha256.h"

#include <cstring>

#include <string.h> // explicit_bzero

namespace halvex {

namespace {

constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInit256[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr uint32_t kInit224[8] = {
    0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4,
};

constexpr uint32_t Rotr(uint32_t x, unsigned n)
{
    return (x >> n) | (x << (32 - n));
}

void Compress(sSha256Context* ctx)
{
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) {
        w[t] = (static_cast<uint32_t>(ctx->block[4 * t]) << 24) |
               (static_cast<uint32_t>(ctx->block[4 * t + 1]) << 16) |
               (static_cast<uint32_t>(ctx->block[4 * t + 2]) << 8) |
               static_cast<uint32_t>(ctx->block[4 * t + 3]);
    }
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = ctx->hash[0], b = ctx->hash[1], c = ctx->hash[2], d = ctx->hash[3];
    uint32_t e = ctx->hash[4], f = ctx->hash[5], g = ctx->hash[6], h = ctx->hash[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[t] + w[t];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    ctx->hash[0] += a;
    ctx->hash[1] += b;
    ctx->hash[2] += c;
    ctx->hash[3] += d;
    ctx->hash[4] += e;
    ctx->hash[5] += f;
    ctx->hash[6] += g;
    ctx->hash[7] += h;
    explicit_bzero(w, sizeof(w));
    ctx->blockIndex = 0;
}

// Adds `bits` to the 64-bit bit count; a carry out of the top sets corrupted.
void AddLength(sSha256Context* ctx, uint32_t bits)
{
    const uint32_t before = ctx->lengthLow;
    ctx->lengthLow += bits;
    if (ctx->lengthLow < before) {
        if (++ctx->lengthHigh == 0) {
            ctx->corrupted = ShaResult::InputTooLong;
        }
    }
}

void Finalize(sSha256Context* ctx, uint8_t padByte)
{
    ctx->block[ctx->blockIndex++] = padByte;
    if (ctx->blockIndex > 56) {
        while (ctx->blockIndex < 64) {
            ctx->block[ctx->blockIndex++] = 0;
        }
        Compress(ctx);
    }
    while (ctx->blockIndex < 56) {
        ctx->block[ctx->blockIndex++] = 0;
    }
    for (int i = 0; i < 4; ++i) {
        ctx->block[56 + i] = static_cast<uint8_t>(ctx->lengthHigh >> (24 - 8 * i));
        ctx->block[60 + i] = static_cast<uint8_t>(ctx->lengthLow >> (24 - 8 * i));
    }
    Compress(ctx);
    std::memset(ctx->block, 0, sizeof(ctx->block));
    ctx->lengthHigh = 0;
    ctx->lengthLow = 0;
    ctx->computed = 1;
}

ShaResult ResetWith(sSha256Context* ctx, const uint32_t (&init)[8])
{
    if (ctx == nullptr) {
        return ShaResult::Null;
    }
    std::memcpy(ctx->hash, init, sizeof(ctx->hash));
    ctx->lengthHigh = 0;
    ctx->lengthLow = 0;
    ctx->blockIndex = 0;
    std::memset(ctx->block, 0, sizeof(ctx->block));
    ctx->computed = 0;
    ctx->corrupted = ShaResult::Success;
    return ShaResult::Success;
}

ShaResult ResultOf(sSha256Context* ctx, uint8_t* digest, size_t size)
{
    if (ctx == nullptr || digest == nullptr) {
        return ShaResult::Null;
    }
    if (ctx->corrupted != ShaResult::Success) {
        return ctx->corrupted;
    }
    if (ctx->computed == 0) {
        Finalize(ctx, 0x80);
    }
    for (size_t i = 0; i < size; ++i) {
        digest[i] = static_cast<uint8_t>(ctx->hash[i / 4] >> (24 - 8 * (i % 4)));
    }
    return ShaResult::Success;
}

} // namespace

ShaResult Sha256Reset(sSha256Context* ctx)
{
    return ResetWith(ctx, kInit256);
}

ShaResult Sha224Reset(sSha256Context* ctx)
{
    return ResetWith(ctx, kInit224);
}

ShaResult Sha256Input(sSha256Context* ctx, const uint8_t* bytes, size_t n)
{
    if (ctx == nullptr) {
        return ShaResult::Null;
    }
    if (n == 0) {
        return ShaResult::Success;
    }
    if (bytes == nullptr) {
        return ShaResult::Null;
    }
    if (ctx->computed != 0) {
        ctx->corrupted = ShaResult::StateError;
        return ctx->corrupted;
    }
    if (ctx->corrupted != ShaResult::Success) {
        return ctx->corrupted;
    }
    for (size_t i = 0; i < n && ctx->corrupted == ShaResult::Success; ++i) {
        ctx->block[ctx->blockIndex++] = bytes[i];
        AddLength(ctx, 8);
        if (ctx->corrupted == ShaResult::Success && ctx->blockIndex == 64) {
            Compress(ctx);
        }
    }
    return ctx->corrupted;
}

ShaResult Sha256FinalBits(sSha256Context* ctx, uint8_t bits, unsigned n)
{
    if (ctx == nullptr) {
        return ShaResult::Null;
    }
    if (n == 0) {
        return ShaResult::Success;
    }
    if (ctx->corrupted != ShaResult::Success) {
        return ctx->corrupted;
    }
    if (ctx->computed != 0) {
        ctx->corrupted = ShaResult::StateError;
        return ctx->corrupted;
    }
    if (n > 7) {
        ctx->corrupted = ShaResult::BadParam;
        return ctx->corrupted;
    }
    static constexpr uint8_t kMasks[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
    static constexpr uint8_t kMarks[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    AddLength(ctx, n);
    if (ctx->corrupted != ShaResult::Success) {
        return ctx->corrupted;
    }
    Finalize(ctx, static_cast<uint8_t>((bits & kMasks[n]) | kMarks[n]));
    return ShaResult::Success;
}

ShaResult Sha256Result(sSha256Context* ctx, uint8_t digest[kSha256DigestSize])
{
    return ResultOf(ctx, digest, kSha256DigestSize);
}

ShaResult Sha224Input(sSha256Context* ctx, const uint8_t* bytes, size_t n)
{
    return Sha256Input(ctx, bytes, n);
}

ShaResult Sha224FinalBits(sSha256Context* ctx, uint8_t bits, unsigned n)
{
    return Sha256FinalBits(ctx, bits, n);
}

ShaResult Sha224Result(sSha256Context* ctx, uint8_t digest[kSha224DigestSize])
{
    return ResultOf(ctx, digest, kSha224DigestSize);
}

void Sha256Wipe(sSha256Context* ctx)
{
    if (ctx != nullptr) {
        explicit_bzero(ctx, sizeof(*ctx));
    }
}

} // namespace halvex
