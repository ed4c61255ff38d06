#pragma once
// The main application's PIB operations for the Brivo family and the chips
// that keep a Brivo-form block: key and multicast list through its manager.

#include "devicelogic/comm/families/CDeviceOskel_ZEM.h"

class CDeviceBrivo_ZEM : public CDeviceOskel_ZEM {
public:
    [[nodiscard]] int GetNMKFromPIB(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk) const override;
    [[nodiscard]] int UpdateMulticastList(std::span<uint8_t> pib, std::span<const PibAddress> addresses) const override;
};
