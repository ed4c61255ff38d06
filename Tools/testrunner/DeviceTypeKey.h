#pragma once
// The device-type key under which "Quillon.ini" names a chip's firmware and
// parameter-block files.

#include <string>

#include "devicelogic/comm/families/ChipTraits.h"

// "Oskel", "Brivo", "Hulmar", "Gorsk", "Fanwe", "Caldra", "Ettrin" or
// "Denmor"; empty for every other identifier (no upgrade files).
std::string GetDeviceTypeKey(DeviceChipId chip);
