#pragma once
// Ettrin family, also the default family: its version rule reaches every
// older rule, so discovery parses every version confirm with it.

#include "devicelogic/comm/families/CDeviceCaldra.h"

class CDeviceEttrin : public CDeviceCaldra {
public:
    using CDeviceCaldra::CDeviceCaldra;
    ChipFamily Family() const override { return ChipFamily::Ettrin; }
    // The whole block the family validates, in either profile.
    int GetPIBLength() const override { return 21384; }
    [[nodiscard]] int ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const override;
};
