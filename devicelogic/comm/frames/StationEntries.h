#pragma once
// Station entries of the station-list and network-information confirms: the
// 15-byte version-0 form and the 24-byte version-1 form, read within the frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devicelogic/comm/frames/CommRecords.h"

namespace mme {

inline constexpr size_t kStationEntryV0 = 15;
inline constexpr size_t kStationEntryV1 = 24;

// Appends up to `count` entries from `offset`, only those wholly inside the
// frame; returns how many were appended. `fresh` records start as constructed
// (chip -1), otherwise zero-filled (chip 0).
size_t AppendStationsV0(std::span<const uint8_t> frame, size_t offset, size_t count, bool fresh,
                        std::vector<sRemoteDeviceInfo>& out);
size_t AppendStationsV1(std::span<const uint8_t> frame, size_t offset, size_t count, bool fresh,
                        std::vector<sRemoteDeviceInfo>& out);

} // namespace mme
