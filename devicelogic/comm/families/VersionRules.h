#pragma once
// Chip identifier from a version confirm, by the rule of each device family.
// Every rule reads only inside the frame it is handed.

#include <cstdint>
#include <optional>
#include <span>

#include "devicelogic/comm/families/ChipTraits.h"

namespace mme {

enum class VersionRuleKind : uint8_t {
    Oskel,
    Brivo,
    Caldra,
    Ettrin,
};

// The identifier the rule yields; nullopt when a field it must read lies
// outside the frame.
std::optional<DeviceChipId> ChipIdFromVersionConfirm(std::span<const uint8_t> frame, VersionRuleKind rule);

// True when the text from byte 23 (up to its zero or the frame end) is
// "bootloader", ignoring case.
bool IsBootloaderText(std::span<const uint8_t> frame);

} // namespace mme
