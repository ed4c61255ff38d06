#pragma once
// The one table of chip identifiers: family object, main-application variant,
// transfer path, the version rule that reports it, and the name shown.

#include <cstdint>
#include <span>
#include <string_view>

using DeviceChipId = int32_t;

inline constexpr DeviceChipId CHIP_DEFAULT = -1;
inline constexpr DeviceChipId CHIP_ACCESS_POINT = 0xAA55;

// The identifiers the devices report, by chip name.
inline constexpr DeviceChipId CHIP_JOSTRA = 1;
inline constexpr DeviceChipId CHIP_IVLEN = 2;
inline constexpr DeviceChipId CHIP_OSKEL = 3;
inline constexpr DeviceChipId CHIP_BRIVO = 4;
inline constexpr DeviceChipId CHIP_KELMO = 5;
inline constexpr DeviceChipId CHIP_PAVRIN = 6;
inline constexpr DeviceChipId CHIP_BRIVO_ID = 0x5E00;
inline constexpr DeviceChipId CHIP_SEBRIN = 0x2B46;
inline constexpr DeviceChipId CHIP_HULMAR = 0x2A637C;
inline constexpr DeviceChipId CHIP_RULLAN = 0x2A639C;
inline constexpr DeviceChipId CHIP_GORSK = 0x2A63DC;
inline constexpr DeviceChipId CHIP_FANWE = 0x2A63EC;
inline constexpr DeviceChipId CHIP_CALDRA = 0x2C97FC;
inline constexpr DeviceChipId CHIP_TOVASK = 0x2E3500;
inline constexpr DeviceChipId CHIP_MIVEK = 0x2E3502;
inline constexpr DeviceChipId CHIP_NOSTI = 0x2E3505;
inline constexpr DeviceChipId CHIP_ETTRIN = 0x2E350F;
inline constexpr DeviceChipId CHIP_LURRA = 0x0E002B46;
inline constexpr DeviceChipId CHIP_DENMOR = 0x0F002B46;

// Family object of the base map; None means "not a key", so the lookup
// falls back to the row of CHIP_DEFAULT.
enum class ChipFamily : uint8_t {
    None,
    Oskel,
    Brivo,
    Denmor,
    Caldra,
    Fanwe,
    Gorsk,
    Ettrin,
};

// Family of the main application's variants (same fallback rule).
enum class ZemFamily : uint8_t {
    None,
    Oskel,
    Brivo,
    Caldra,
    Ettrin,
};

// How firmware and parameter blocks travel to the chip.
enum class TransferPath : uint8_t {
    WriteModule,
    ModuleOperation,
};

// Which long-identifier version rules accept the identifier (bit mask).
enum VersionRule : uint8_t {
    kRuleNone = 0,
    kRuleBrivo = 1,
    kRuleCaldra = 2,
    kRuleEttrin = 4,
};

struct ChipTraits {
    DeviceChipId id;
    std::string_view name;      // empty: "Unknown Device"
    ChipFamily family;
    ZemFamily zemFamily;
    TransferPath transfer;
    uint8_t acceptedBy;         // VersionRule bits
    std::string_view imageChip; // chip text a firmware manifest must name; empty: not checked
};

std::span<const ChipTraits> AllChipTraits();

// The row of the identifier; nullptr when the table has none.
const ChipTraits* FindChipTraits(DeviceChipId id);

// Family object for the identifier, falling back to the CHIP_DEFAULT row.
ChipFamily FamilyForChip(DeviceChipId id);
ZemFamily ZemFamilyForChip(DeviceChipId id);
TransferPath TransferPathForChip(DeviceChipId id);
bool IsAcceptedByRule(DeviceChipId id, VersionRule rule);

// The chip name shown to the user; "Unknown Device" when it has none.
std::string_view GetChipName(DeviceChipId id);

// The chip text a firmware manifest must carry for this device; empty when unchecked.
std::string_view ImageChipNameForChip(DeviceChipId id);
