#pragma once
// Caldra family: version rule with the identifier at 277, module-operation
// transfers and NVM-chain parameter blocks.

#include "devicelogic/comm/CDeviceBrivo.h"

class CDeviceCaldra : public CDeviceBrivo {
public:
    ChipFamily Family() const override { return ChipFamily::Caldra; }
    int GetPIBLength() const override { return 8836; }
    [[nodiscard]] int ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const override;
};
