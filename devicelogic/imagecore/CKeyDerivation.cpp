#include "devicelogic/imagecore/CKeyDerivation.h"

#include <algorithm>
#include <cstring>

#include <string.h> // explicit_bzero

namespace halvex {

void sKeyInput::SetData(const uint8_t* bytes, size_t n, const uint8_t* salt)
{
    explicit_bzero(data, sizeof(data));
    const size_t copied = bytes != nullptr ? std::min(n, kKeyTextMax) : 0;
    if (copied > 0) {
        std::memcpy(data, bytes, copied);
    }
    length = static_cast<uint16_t>(copied);
    if (salt != nullptr) {
        std::memcpy(data + copied, salt, kKeySaltSize);
        length = static_cast<uint16_t>(copied + kKeySaltSize);
    }
}

void sKeyInput::SetText(const char* text, const uint8_t* salt)
{
    const size_t n = text != nullptr ? strnlen(text, kKeyTextMax) : 0;
    SetData(reinterpret_cast<const uint8_t*>(text), n, salt);
}

void sKeyInput::Wipe()
{
    explicit_bzero(data, sizeof(data));
    length = 0;
}

CKeyDerivation::~CKeyDerivation()
{
    Wipe();
}

void CKeyDerivation::Wipe()
{
    explicit_bzero(digest.data(), digest.size());
    Sha256Wipe(&context);
    input.Wipe();
}

void CKeyDerivation::Reset()
{
    (void)Sha256Reset(&context);
    explicit_bzero(digest.data(), digest.size());
}

void CKeyDerivation::Update(const uint8_t* bytes, size_t n)
{
    (void)Sha256Input(&context, bytes, n);
}

void CKeyDerivation::Finish()
{
    (void)Sha256Result(&context, digest.data());
}

// digest = SHA-256(digest), `times` more times.
void CKeyDerivation::Rehash(int times)
{
    for (int i = 0; i < times; ++i) {
        if (Sha256Reset(&context) != ShaResult::Success) {
            explicit_bzero(digest.data(), digest.size());
            return;
        }
        Update(digest.data(), digest.size());
        Finish();
    }
}

// digest = SHA-256(input), then `rehashes` more times; the input and the
// hash state are wiped, the digest stays for the caller.
void CKeyDerivation::HashInput(int rehashes)
{
    Reset();
    Update(input.GetData(), input.GetLength());
    Finish();
    input.Wipe();
    Rehash(rehashes);
    Sha256Wipe(&context);
}

void CKeyDerivation::DeriveKey(const char* password, const std::array<uint8_t, kKeySaltSize>& salt)
{
    input.SetText(password, salt.data());
    HashInput(999);
}

CKeyDerivation& CKeyDerivation::DeriveDAK(const char* password)
{
    DeriveKey(password, kDakSalt);
    return *this;
}

CKeyDerivation& CKeyDerivation::DeriveNMK(const char* password)
{
    DeriveKey(password, kNmkSalt);
    return *this;
}

namespace {

std::array<uint8_t, 16> CopyKey(const CKeyDerivation& kd)
{
    std::array<uint8_t, 16> key{};
    std::copy(kd.Key().begin(), kd.Key().end(), key.begin());
    return key;
}

} // namespace

std::array<uint8_t, 16> CKeyDerivation::NMKOf(const char* password)
{
    CKeyDerivation kd;
    return CopyKey(kd.DeriveNMK(password));
}

std::array<uint8_t, 16> CKeyDerivation::DAKOf(const char* password)
{
    CKeyDerivation kd;
    return CopyKey(kd.DeriveDAK(password));
}

CKeyDerivation& CKeyDerivation::DeriveNIDHash(std::span<const uint8_t, 16> nmk)
{
    input.SetData(nmk.data(), nmk.size(), nullptr);
    HashInput(4);
    return *this;
}

CKeyDerivation& CKeyDerivation::HashBlockPair(std::span<const uint8_t, 384> first, std::span<const uint8_t, 384> second)
{
    Reset();
    Update(first.data(), first.size());
    Update(second.data(), second.size());
    Finish();
    Sha256Wipe(&context);
    return *this;
}

} // namespace halvex
