#pragma once
// The 96-byte NVM image header and the element records of a manifest: byte
// layout, decoding and the checksums stored in a header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex {

enum class NvmImageType : uint32_t {
    Manifest = 14,
    Pib = 15,
};

enum class NvmElementType : uint32_t {
    VersionByte0 = 2,
    VersionByte1 = 3,
    ChipIdentity = 16, // text, fields split by "-", the second names the chip
};

// Byte layout of a header; offsets stored in it count from the file start.
namespace nvmhdr {
inline constexpr size_t kSize = 96;
inline constexpr size_t kVersion = 0;        // u16, not 0 in a used header
inline constexpr size_t kImageOffset = 8;    // u32, multiple of 4
inline constexpr size_t kImageLength = 16;   // u32, multiple of 4
inline constexpr size_t kImageChecksum = 20; // u32 over length / 4 words
inline constexpr size_t kNextHeader = 28;    // u32, kLastHeader in the last
inline constexpr size_t kImageType = 36;     // u32
inline constexpr size_t kHeaderChecksum = 92; // u32 over words 0..22
inline constexpr uint32_t kLastHeader = 0xFFFFFFFF;
// Type rules kept at their call sites: the firmware verifier and the Caldra
// checksum rewrite refuse a first header above kFirstTypeMax; the header
// walkers stop at kWalkerTypeStop or above.
inline constexpr uint32_t kFirstTypeMax = 17;
inline constexpr uint32_t kWalkerTypeStop = 19;
} // namespace nvmhdr

struct sNvmImageHeader {
    uint16_t version = 0;
    uint32_t imageOffset = 0;
    uint32_t imageLength = 0;
    uint32_t imageChecksum = 0;
    uint32_t nextHeader = 0;
    uint32_t imageType = 0;
    uint32_t headerChecksum = 0;

    // Decodes the header at `offset` of an image; nullopt when its 96 bytes
    // do not lie inside the image.
    [[nodiscard]] static std::optional<sNvmImageHeader> Decode(std::span<const uint8_t> image, uint64_t offset);
    // True when the stored header checksum matches words 0..22.
    [[nodiscard]] static bool HeaderChecksumOk(std::span<const uint8_t, nvmhdr::kSize> header);
    [[nodiscard]] bool IsLast() const { return nextHeader == nvmhdr::kLastHeader || nextHeader == 0; }
};

// Element header of a manifest: {u32 type, u32 payload length}, then payload.
struct sNvmElementHeader {
    uint32_t type = 0;
    uint32_t length = 0;
};
inline constexpr size_t kNvmElementHeaderSize = 8;

// A found element: its type, payload length and the offset of its header
// from the list's first byte.
struct sNvmElementRef {
    uint32_t type = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
};

} // namespace halvex
