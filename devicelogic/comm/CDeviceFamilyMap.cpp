#include "devicelogic/comm/CDeviceFamilyMap.h"

#include "devicelogic/comm/CDeviceBrivo.h"
#include "devicelogic/comm/CDeviceCaldra.h"
#include "devicelogic/comm/CDeviceDenmor.h"
#include "devicelogic/comm/CDeviceEttrin.h"
#include "devicelogic/comm/CDeviceFanwe.h"
#include "devicelogic/comm/CDeviceGorsk.h"

CDeviceFamilyMap::CDeviceFamilyMap()
{
    for (const ChipTraits& row : AllChipTraits()) {
        if (row.family != ChipFamily::None) {
            m_devices.emplace(row.id, MakeFamily(row.family));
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

std::unique_ptr<CDeviceOskel> CDeviceFamilyMap::MakeFamily(ChipFamily family)
{
    switch (family) {
    case ChipFamily::Oskel:
        return std::make_unique<CDeviceOskel>();
    case ChipFamily::Brivo:
        return std::make_unique<CDeviceBrivo>();
    case ChipFamily::Denmor:
        return std::make_unique<CDeviceDenmor>();
    case ChipFamily::Caldra:
        return std::make_unique<CDeviceCaldra>();
    case ChipFamily::Fanwe:
        return std::make_unique<CDeviceFanwe>();
    case ChipFamily::Gorsk:
        return std::make_unique<CDeviceGorsk>();
    case ChipFamily::Ettrin:
    case ChipFamily::None:
        break;
    }
    return std::make_unique<CDeviceEttrin>();
}
