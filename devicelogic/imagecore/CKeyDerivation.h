#pragma once
// HomePlug AV key derivation over SHA-256: the DAK and NMK of a password
// (PBKDF1, 1000 hashings, the standard's salts) and the NID hash of an NMK.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/Sha256.h"

namespace halvex {

inline constexpr size_t kKeyTextMax = 1024;
inline constexpr size_t kKeySaltSize = 8;

// The standard's published salts (public constants, not secrets).
inline constexpr std::array<uint8_t, kKeySaltSize> kDakSalt = {0x08, 0x85, 0x6D, 0xAF, 0x7C, 0xF5, 0x81, 0x85};
inline constexpr std::array<uint8_t, kKeySaltSize> kNmkSalt = {0x08, 0x85, 0x6D, 0xAF, 0x7C, 0xF5, 0x81, 0x86};

// The text to be hashed: up to 1024 bytes followed by an optional salt.
struct sKeyInput {
    uint16_t length = 0;
    uint8_t data[kKeyTextMax + kKeySaltSize] = {};

    // strlen(text) bytes (at most 1024, no terminator), then the salt if any.
    void SetText(const char* text, const uint8_t* salt);
    // n bytes (at most 1024; null bytes give none), then the salt if any.
    void SetData(const uint8_t* bytes, size_t n, const uint8_t* salt);
    uint16_t GetLength() const { return length; }
    const uint8_t* GetData() const { return data; }
    void Wipe();
};

// One derivation object per call. It holds the password and the derived key,
// so every derivation wipes the input and hash state when done, and the
// destructor wipes the digest; callers copy their 16 bytes out first.
class CKeyDerivation {
public:
    CKeyDerivation() = default;
    ~CKeyDerivation();
    CKeyDerivation(const CKeyDerivation&) = delete;
    CKeyDerivation& operator=(const CKeyDerivation&) = delete;

    void Reset();
    void Update(const uint8_t* bytes, size_t n);
    void Finish();

    CKeyDerivation& DeriveDAK(const char* password);
    CKeyDerivation& DeriveNMK(const char* password);
    CKeyDerivation& DeriveNIDHash(std::span<const uint8_t, 16> nmk);
    CKeyDerivation& HashBlockPair(std::span<const uint8_t, 384> first, std::span<const uint8_t, 384> second);

    // The result of the last derivation: the DAK or NMK are bytes 0..15, the
    // NID material bytes 0..6.
    const std::array<uint8_t, kSha256DigestSize>& Digest() const { return digest; }
    std::span<const uint8_t, 16> Key() const { return std::span<const uint8_t, 16>(digest.data(), 16); }

    // Wipes digest, hash state and input.
    void Wipe();

    // One-call forms: the 16-byte NMK or DAK of a password, with the
    // derivation object wiped before it returns.
    static std::array<uint8_t, 16> NMKOf(const char* password);
    static std::array<uint8_t, 16> DAKOf(const char* password);

    std::array<uint8_t, kSha256DigestSize> digest{};
    sSha256Context context{};
    sKeyInput input{};

private:
    void DeriveKey(const char* password, const std::array<uint8_t, kKeySaltSize>& salt);
    void HashInput(int rehashes);
    void Rehash(int times);
};

} // namespace halvex
