#include "devicelogic/comm/families/ChipTraits.h"

#include <array>

namespace {

using F = ChipFamily;
using Z = ZemFamily;
using P = TransferPath;

constexpr uint8_t B = kRuleBrivo;
constexpr uint8_t C = kRuleCaldra;
constexpr uint8_t E = kRuleEttrin;

// Every identifier the system knows, once. Base-map keys are the rows with a
// family; the four unnamed rows occur only in transfer and image checks.
constexpr std::array kChips = {
    //          id          name      family     zem        transfer             rules   image chip
    ChipTraits{CHIP_DEFAULT, "",       F::Ettrin, Z::Ettrin, P::WriteModule,      kRuleNone, ""},
    ChipTraits{1,           "Jostra", F::Oskel,  Z::Oskel,  P::WriteModule,      kRuleNone, ""},
    ChipTraits{2,           "Ivlen",  F::Oskel,  Z::Oskel,  P::WriteModule,      kRuleNone, ""},
    ChipTraits{3,           "Oskel",  F::Oskel,  Z::Oskel,  P::WriteModule,      kRuleNone, ""},
    ChipTraits{6,           "Pavrin", F::Oskel,  Z::Oskel,  P::WriteModule,      kRuleNone, ""},
    ChipTraits{5,           "Kelmo",  F::Oskel,  Z::Oskel,  P::WriteModule,      kRuleNone, ""},
    ChipTraits{0x5E00,      "Brivo",  F::Brivo,  Z::Brivo,  P::WriteModule,      B,         ""},
    ChipTraits{4,           "Brivo",  F::Brivo,  Z::Brivo,  P::WriteModule,      kRuleNone, ""},
    ChipTraits{0x2C97FC,    "Caldra", F::Caldra, Z::Caldra, P::ModuleOperation,  C,         "Caldra"},
    ChipTraits{0x2A63DC,    "Gorsk",  F::Gorsk,  Z::Caldra, P::ModuleOperation,  C,         ""},
    ChipTraits{0x2A63EC,    "Fanwe",  F::Fanwe,  Z::Caldra, P::ModuleOperation,  C,         ""},
    ChipTraits{0x0F002B46,  "Denmor", F::Denmor, Z::Brivo,  P::WriteModule,      B | C,     ""},
    ChipTraits{0x0E002B46,  "Lurra",  F::Denmor, Z::Brivo,  P::WriteModule,      B | C,     ""},
    ChipTraits{0x2B46,      "Sebrin", F::Denmor, Z::None,   P::WriteModule,      C,         ""},
    ChipTraits{0x2E3500,    "Tovask", F::Ettrin, Z::Ettrin, P::ModuleOperation,  E,         "Ettrin"},
    ChipTraits{0x2E350F,    "Ettrin", F::Ettrin, Z::Ettrin, P::ModuleOperation,  E,         "Ettrin"},
    ChipTraits{0x2E3502,    "Mivek",  F::Ettrin, Z::Ettrin, P::ModuleOperation,  E,         "Ettrin"},
    ChipTraits{0x2E3505,    "Nosti",  F::Ettrin, Z::Ettrin, P::ModuleOperation,  E,         "Ettrin"},
    ChipTraits{0x2A637C,    "Hulmar", F::None,   Z::Caldra, P::ModuleOperation,  C,         ""},
    ChipTraits{0x2A639C,    "Rullan", F::None,   Z::Caldra, P::ModuleOperation,  C,         ""},
    ChipTraits{0x2A63BC,    "",       F::None,   Z::None,   P::ModuleOperation,  C,         ""},
    ChipTraits{0x2A6300,    "",       F::None,   Z::None,   P::ModuleOperation,  kRuleNone, ""},
    ChipTraits{0x2A63F4,    "",       F::None,   Z::None,   P::ModuleOperation,  kRuleNone, ""},
    ChipTraits{0x2C9700,    "",       F::None,   Z::None,   P::ModuleOperation,  kRuleNone, "Caldra"},
};

constexpr bool TableIsSound()
{
    for (size_t i = 0; i < kChips.size(); ++i) {
        for (size_t j = i + 1; j < kChips.size(); ++j) {
            if (kChips[i].id == kChips[j].id) {
                return false;
            }
        }
    }
    // The fallback row must exist and name a family for both maps.
    return kChips[0].id == CHIP_DEFAULT && kChips[0].family != F::None && kChips[0].zemFamily != Z::None;
}
static_assert(TableIsSound(), "chip identifiers must be unique and the default row first");

} // namespace

std::span<const ChipTraits> AllChipTraits() { return kChips; }

const ChipTraits* FindChipTraits(DeviceChipId id)
{
    for (const ChipTraits& row : kChips) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

ChipFamily FamilyForChip(DeviceChipId id)
{
    const ChipTraits* row = FindChipTraits(id);
    return row != nullptr && row->family != F::None ? row->family : kChips[0].family;
}

ZemFamily ZemFamilyForChip(DeviceChipId id)
{
    const ChipTraits* row = FindChipTraits(id);
    return row != nullptr && row->zemFamily != Z::None ? row->zemFamily : kChips[0].zemFamily;
}

TransferPath TransferPathForChip(DeviceChipId id)
{
    const ChipTraits* row = FindChipTraits(id);
    return row != nullptr ? row->transfer : kChips[0].transfer;
}

bool IsAcceptedByRule(DeviceChipId id, VersionRule rule)
{
    const ChipTraits* row = FindChipTraits(id);
    return row != nullptr && (row->acceptedBy & rule) != 0;
}

std::string_view GetChipName(DeviceChipId id)
{
    const ChipTraits* row = FindChipTraits(id);
    return row != nullptr && !row->name.empty() ? row->name : std::string_view("Unknown Device");
}

std::string_view ImageChipNameForChip(DeviceChipId id)
{
    const ChipTraits* row = FindChipTraits(id);
    return row != nullptr ? row->imageChip : std::string_view();
}
