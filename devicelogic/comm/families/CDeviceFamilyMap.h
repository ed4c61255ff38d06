#pragma once
// The chip map: one family object per base-map key of the chip table, and
// the lookup that falls back to the default family for any other identifier.

#include <map>
#include <memory>

#include "devicelogic/comm/families/CDeviceOskel.h"

class CDeviceFamilyMap {
public:
    explicit CDeviceFamilyMap(CommProfile profile = CommProfile::Main);

    // The family object of the identifier, or the default family's.
    const CDeviceOskel& Get(DeviceChipId id) const;
    const CDeviceOskel& Default() const { return Get(CHIP_DEFAULT); }

    static std::unique_ptr<CDeviceOskel> MakeFamily(ChipFamily family, CommProfile profile = CommProfile::Main);

private:
    std::map<DeviceChipId, std::unique_ptr<CDeviceOskel>> m_devices;
};
