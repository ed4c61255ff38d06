#pragma once
// Integrity checks of parameter-block and firmware images before they are
// sent to a device, and the PIB header finalisation of NVM-chain images.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "devicelogic/comm/families/ChipTraits.h"

namespace mme {

// Plain PIB (Oskel and Brivo families): length u16 at 4, checksum u32 at 8.
[[nodiscard]] int SetPlainPibChecksum(std::span<uint8_t> image);
[[nodiscard]] int VerifyPlainPib(std::span<const uint8_t> image); // never alters the image

// Older firmware: a chain of 44-byte image headers from offset 0.
[[nodiscard]] int VerifyOldFirmwareChain(std::span<const uint8_t> image, uint8_t& lastType);

// NVM chain: refused where the image core's chain validation refuses it, and
// when the manifest's chip text names another chip (52).
[[nodiscard]] int VerifyNvmChain(DeviceChipId chip, std::span<const uint8_t> image, uint8_t& lastType);

// Where the NVM chain of `image` ends: the furthest byte its headers and the
// images they describe reach; nullopt when the chain breaks first.
[[nodiscard]] std::optional<uint64_t> NvmChainEnd(std::span<const uint8_t> image);

// Recomputes the image and header checksums of the first PIB (type 15)
// header; 23, writing nothing, when the chain has none, its first type is
// above 17, or a header of the chain lies inside one of its images or two of
// its images share bytes.
[[nodiscard]] int FinalizeNvmPIBHeader(std::span<uint8_t> image);

// 52 when the manifest element list names another chip than the device's.
[[nodiscard]] int CheckManifestChip(DeviceChipId chip, std::span<const uint8_t> elements);
// 1 when `name` is not the chip text the device requires, else 0.
[[nodiscard]] int CheckChipName(DeviceChipId chip, std::string_view name);

} // namespace mme
