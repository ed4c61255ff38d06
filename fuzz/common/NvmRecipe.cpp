#include "common/NvmRecipe.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "fixtures/images/NvmImageBuilder.h"

namespace fuzz {

namespace {

// Header fields, from the NVM header layout.
constexpr uint32_t kVersion = 0;
constexpr uint32_t kImageOffset = 8;
constexpr uint32_t kImageLength = 16;
constexpr uint32_t kImageChecksum = 20;
constexpr uint32_t kNextHeader = 28;
constexpr uint32_t kImageType = 36;
constexpr uint32_t kHeaderChecksum = 92;
constexpr uint32_t kLast = 0xFFFFFFFF;
constexpr uint32_t kMaxChain = 16;

constexpr uint32_t kPlainLength = 4;
constexpr uint32_t kPlainChecksum = 8;

uint32_t XorWords(std::span<const uint8_t> bytes)
{
    uint32_t x = 0;
    const uint8_t* p = bytes.data();
    for (size_t words = bytes.size() / 4; words > 0; --words, p += 4) {
        x ^= static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[3]) << 24);
    }
    return x;
}

bool Inside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

void PutHeader(std::span<uint8_t> image, uint32_t at, uint32_t imageOffset, uint32_t imageLength, uint32_t next,
               uint32_t type)
{
    image[at + kVersion] = 1;
    PutLe32(image, at + kImageOffset, imageOffset);
    PutLe32(image, at + kImageLength, imageLength);
    PutLe32(image, at + kNextHeader, next);
    PutLe32(image, at + kImageType, type);
}

// The header's image and header checksums. A header whose 96 bytes lie in
// its own image at a word boundary: with X the XOR of the image's words and
// Y that of header words 0..22, both sums taken as zero, only h = ~X and
// c = X ^ Y satisfy both.
void FixHeader(std::span<uint8_t> image, uint32_t at)
{
    const uint32_t imageOffset = Le32(image, at + kImageOffset);
    const uint32_t imageLength = Le32(image, at + kImageLength);
    const std::span<uint8_t> header = image.subspan(at, kHeaderSize);
    if (!Inside(imageOffset, imageLength, image.size())) {
        PutLe32(header, kHeaderChecksum, ~XorWords(header.first(kHeaderChecksum)));
        return;
    }
    const std::span<uint8_t> body = image.subspan(imageOffset, imageLength);
    const bool own = at >= imageOffset && uint64_t{at} + kHeaderSize <= uint64_t{imageOffset} + imageLength &&
                     (at - imageOffset) % 4 == 0;
    if (own) {
        PutLe32(header, kImageChecksum, 0);
        PutLe32(header, kHeaderChecksum, 0);
        const uint32_t x = XorWords(body.first(imageLength / 4 * 4));
        const uint32_t y = XorWords(header.first(kHeaderChecksum));
        PutLe32(header, kImageChecksum, x ^ y);
        PutLe32(header, kHeaderChecksum, ~x);
        return;
    }
    PutLe32(header, kImageChecksum, Checksum(body));
    PutLe32(header, kHeaderChecksum, ~XorWords(header.first(kHeaderChecksum)));
}

// Offset of the header the chain reaches after `steps` steps, or nothing.
std::optional<uint32_t> ChainHeader(std::span<const uint8_t> image, uint32_t steps)
{
    uint64_t at = 0;
    for (uint32_t i = 0; i < steps; ++i) {
        if (!Inside(at, kHeaderSize, image.size())) {
            return std::nullopt;
        }
        const uint32_t next = Le32(image, at + kNextHeader);
        if (next == 0 || next == kLast || next < at + kHeaderSize) {
            return std::nullopt;
        }
        at = next;
    }
    return Inside(at, kHeaderSize, image.size()) ? std::optional<uint32_t>(static_cast<uint32_t>(at)) : std::nullopt;
}

uint32_t LastHeader(std::span<const uint8_t> image)
{
    uint32_t last = 0;
    for (uint32_t i = 1; i < kMaxChain; ++i) {
        const auto at = ChainHeader(image, i);
        if (!at) {
            break;
        }
        last = *at;
    }
    return last;
}

// An offset where a whole header fits, or nothing when none does.
std::optional<uint32_t> HeaderPlace(FuzzInput& in, size_t size)
{
    if (size < kHeaderSize) {
        (void)in.U16();
        return std::nullopt;
    }
    return in.Below(static_cast<uint32_t>(size - kHeaderSize + 1));
}

// A value for a header field: small ones (offsets near the data) are likelier.
uint32_t FieldValue(FuzzInput& in, size_t size)
{
    switch (in.U8() % 4) {
    case 0:
        return in.Below(static_cast<uint32_t>(size + 1)) & ~3u;
    case 1:
        return in.Below(static_cast<uint32_t>(size + 1));
    case 2:
        return kLast;
    default:
        return in.U32();
    }
}

void Resize(std::vector<uint8_t>& bytes, FuzzInput& in)
{
    const uint32_t size = in.Below(kMaxImage + 1);
    bytes.resize(in.Bool() ? size / 4 * 4 : size, 0);
}

// Edits shared by both recipes.
bool PlainEdit(std::vector<uint8_t>& bytes, uint8_t kind, FuzzInput& in)
{
    const auto size = static_cast<uint32_t>(bytes.size());
    switch (kind) {
    case 0: {
        const uint32_t at = in.Below(size);
        PutLe32(bytes, at, in.U32());
        return true;
    }
    case 1: {
        const uint32_t at = in.Below(size);
        const uint8_t v = in.U8();
        if (at < size) {
            bytes[at] = v;
        }
        return true;
    }
    case 2: {
        const uint32_t at = in.Below(size);
        const uint32_t length = std::min<uint32_t>(in.U16(), size - std::min(at, size));
        std::fill_n(bytes.begin() + at, length, in.U8());
        return true;
    }
    case 3:
        Resize(bytes, in);
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t Checksum(std::span<const uint8_t> bytes)
{
    return ~XorWords(bytes);
}

uint32_t Le32(std::span<const uint8_t> bytes, size_t offset)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && offset + i < bytes.size(); ++i) {
        v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return v;
}

void PutLe32(std::span<uint8_t> bytes, size_t offset, uint32_t v)
{
    for (size_t i = 0; i < 4 && offset + i < bytes.size(); ++i) {
        bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

std::vector<uint8_t> FixtureNvmImage(uint32_t pibLength, uint8_t version0, uint8_t version1)
{
    return halvex::test::MakeNvmImage(pibLength, version0, version1);
}

void FixNvmChain(std::span<uint8_t> image)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t step = 0; step < kMaxChain; ++step) {
            const auto at = ChainHeader(image, step);
            if (!at) {
                break;
            }
            FixHeader(image, *at);
        }
    }
}

std::vector<uint8_t> NvmImageFrom(FuzzInput& in, uint32_t pibLength)
{
    std::vector<uint8_t> image = FixtureNvmImage(pibLength, 1, 5);
    const uint32_t edits = in.U8() % 8;
    for (uint32_t e = 0; e < edits; ++e) {
        const uint8_t kind = in.U8() % 9;
        if (PlainEdit(image, kind, in)) {
            continue;
        }
        const auto size = static_cast<uint32_t>(image.size());
        const auto pibHeader = ChainHeader(image, 1);
        switch (kind) {
        case 4: { // a field of a header along the chain
            static constexpr uint32_t kFields[] = {kVersion, kImageOffset, kImageLength, kNextHeader, kImageType};
            const auto at = ChainHeader(image, in.U8() % 4);
            const uint32_t field = kFields[in.U8() % std::size(kFields)];
            const uint32_t value = FieldValue(in, size);
            if (at) {
                PutLe32(image, *at + field, value);
            }
            break;
        }
        case 5: { // the PIB header moves; the manifest header follows it
            const auto to = HeaderPlace(in, size);
            if (pibHeader && to) {
                const std::vector<uint8_t> copy(image.begin() + *pibHeader, image.begin() + *pibHeader + kHeaderSize);
                std::copy(copy.begin(), copy.end(), image.begin() + *to);
                PutLe32(image, kManifestHeader + kNextHeader, *to);
            }
            break;
        }
        case 6: { // the PIB's image placed anywhere, over headers too
            const uint32_t offset = in.Below(size + 1) & ~3u;
            const uint32_t length = in.Below(size - offset + 1) & ~3u;
            if (pibHeader) {
                PutLe32(image, *pibHeader + kImageOffset, offset);
                PutLe32(image, *pibHeader + kImageLength, length);
            }
            break;
        }
        case 7: { // one more header behind the last
            const auto at = HeaderPlace(in, size);
            const uint32_t imageOffset = FieldValue(in, size);
            const uint32_t imageLength = FieldValue(in, size);
            const uint32_t type = in.U8() % 20;
            const uint32_t last = LastHeader(image);
            if (at && *at != last) {
                PutHeader(image, *at, imageOffset, imageLength, kLast, type);
                PutLe32(image, last + kNextHeader, *at);
            }
            break;
        }
        default: { // a word inside the PIB's own bytes
            const uint32_t at = kPib + in.Below(pibLength);
            PutLe32(image, at, in.U32());
            break;
        }
        }
    }
    if (!in.Bool()) {
        FixNvmChain(image);
    }
    return image;
}

std::vector<uint8_t> FixturePlainPib(uint8_t version0, uint8_t version1, uint32_t length)
{
    return length >= kPlainChecksum + 4 ? halvex::test::MakePlainPib(version0, version1, length)
                                        : std::vector<uint8_t>(length, 0);
}

void FixPlainChecksum(std::span<uint8_t> pib)
{
    if (pib.size() < kPlainChecksum + 4) {
        return;
    }
    const size_t length = std::min<size_t>(pib[kPlainLength] | (pib[kPlainLength + 1] << 8), pib.size());
    PutLe32(pib, kPlainChecksum, 0);
    if (length >= kPlainChecksum + 4) {
        PutLe32(pib, kPlainChecksum, Checksum(pib.first(length)));
    }
}

std::vector<uint8_t> PlainPibFrom(FuzzInput& in, uint8_t version0, uint8_t version1, uint32_t length)
{
    std::vector<uint8_t> pib = FixturePlainPib(version0, version1, length);
    const uint32_t edits = in.U8() % 8;
    for (uint32_t e = 0; e < edits; ++e) {
        if (!PlainEdit(pib, in.U8() % 5, in)) {
            // A 16-bit value at an offset inside the block: lengths, counts.
            const uint32_t at = in.Below(static_cast<uint32_t>(pib.size()));
            const uint16_t v = in.U16();
            if (at + 1 < pib.size()) {
                pib[at] = static_cast<uint8_t>(v);
                pib[at + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
    if (!in.Bool()) {
        FixPlainChecksum(pib);
    }
    return pib;
}

} // namespace fuzz
