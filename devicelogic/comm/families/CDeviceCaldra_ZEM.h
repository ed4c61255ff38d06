#pragma once
// The main application's PIB operations for the chips on module operations:
// the key from a module-operation confirm, multicast addresses in the NVM image.

#include "devicelogic/comm/families/CDeviceBrivo_ZEM.h"

class CDeviceCaldra_ZEM : public CDeviceBrivo_ZEM {
public:
    [[nodiscard]] int GetNMKFromPIB(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk) const override;
    [[nodiscard]] int UpdateMulticastList(std::span<uint8_t> pib, std::span<const PibAddress> addresses) const override;
};
