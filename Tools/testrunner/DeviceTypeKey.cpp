#include "DeviceTypeKey.h"

#include <array>
#include <string_view>

namespace {

struct KeyRow {
    DeviceChipId chip;
    std::string_view key;
};

// Not the family map: the test files follow the chips a build was made for.
constexpr std::array kKeys = {
    KeyRow{CHIP_OSKEL, "Oskel"},     KeyRow{CHIP_KELMO, "Oskel"},    KeyRow{CHIP_PAVRIN, "Oskel"},
    KeyRow{CHIP_BRIVO, "Brivo"},     KeyRow{CHIP_BRIVO_ID, "Brivo"}, KeyRow{CHIP_HULMAR, "Hulmar"},
    KeyRow{CHIP_RULLAN, "Gorsk"},    KeyRow{CHIP_GORSK, "Gorsk"},    KeyRow{CHIP_FANWE, "Fanwe"},
    KeyRow{CHIP_CALDRA, "Caldra"},   KeyRow{CHIP_TOVASK, "Ettrin"},  KeyRow{CHIP_ETTRIN, "Ettrin"},
    KeyRow{CHIP_LURRA, "Denmor"},    KeyRow{CHIP_DENMOR, "Denmor"},
};

} // namespace

std::string GetDeviceTypeKey(DeviceChipId chip)
{
    for (const KeyRow& row : kKeys) {
        if (row.chip == chip) {
            return std::string(row.key);
        }
    }
    return {};
}
