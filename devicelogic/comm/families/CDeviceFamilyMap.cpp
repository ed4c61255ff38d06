#include "devicelogic/comm/families/CDeviceFamilyMap.h"

#include "devicelogic/comm/families/CDeviceBrivo.h"
#include "devicelogic/comm/families/CDeviceCaldra.h"
#include "devicelogic/comm/families/CDeviceDenmor.h"
#include "devicelogic/comm/families/CDeviceEttrin.h"
#include "devicelogic/comm/families/CDeviceFanwe.h"
#include "devicelogic/comm/families/CDeviceGorsk.h"

CDeviceFamilyMap::CDeviceFamilyMap(CommProfile profile)
{
    for (const ChipTraits& row : AllChipTraits()) {
        if (row.family != ChipFamily::None) {
            m_devices.emplace(row.id, MakeFamily(row.family, profile));
        }
    }
}

const CDeviceOskel& CDeviceFamilyMap::Get(DeviceChipId id) const
{
    auto it = m_devices.find(id);
    if (it == m_devices.end()) {
        it = m_devices.find(CHIP_DEFAULT);
    }
    return *it->second;
}

std::unique_ptr<CDeviceOskel> CDeviceFamilyMap::MakeFamily(ChipFamily family, CommProfile profile)
{
    switch (family) {
    case ChipFamily::Oskel:
        return std::make_unique<CDeviceOskel>(profile);
    case ChipFamily::Brivo:
        return std::make_unique<CDeviceBrivo>(profile);
    case ChipFamily::Denmor:
        return std::make_unique<CDeviceDenmor>(profile);
    case ChipFamily::Caldra:
        return std::make_unique<CDeviceCaldra>(profile);
    case ChipFamily::Fanwe:
        return std::make_unique<CDeviceFanwe>(profile);
    case ChipFamily::Gorsk:
        return std::make_unique<CDeviceGorsk>(profile);
    case ChipFamily::Ettrin:
    case ChipFamily::None:
        break;
    }
    return std::make_unique<CDeviceEttrin>(profile);
}
