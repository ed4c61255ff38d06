// The chip table against the identifier sets the rest of the system relies on.
#include "devicelogic/comm/families/ChipTraits.h"

#include <set>

#include <gtest/gtest.h>

#include "devicelogic/comm/families/CDeviceFamilyMap.h"

TEST(ChipTraitsTest, BaseMapKeysAndFallback)
{
    const std::set<DeviceChipId> kKeys = {-1, 1, 2, 3, 6, 5, 0x5E00, 4, 0x2C97FC, 0x2A63DC, 0x2A63EC,
                                          0x0F002B46, 0x0E002B46, 0x2B46, 0x2E3500, 0x2E350F, 0x2E3502, 0x2E3505};
    std::set<DeviceChipId> keys;
    for (const auto& row : AllChipTraits()) {
        if (row.family != ChipFamily::None) keys.insert(row.id);
    }
    EXPECT_EQ(keys, kKeys);

    CDeviceFamilyMap map;
    const struct { DeviceChipId id; ChipFamily family; ZemFamily zem; } kCases[] = {
        {3, ChipFamily::Oskel, ZemFamily::Oskel},
        {0x5E00, ChipFamily::Brivo, ZemFamily::Brivo},
        {0x0F002B46, ChipFamily::Denmor, ZemFamily::Brivo},
        {0x2A639C, ChipFamily::Ettrin, ZemFamily::Caldra},
        {0x2B46, ChipFamily::Denmor, ZemFamily::Ettrin},
        {0x2A63DC, ChipFamily::Gorsk, ZemFamily::Caldra},
        {0x2A63EC, ChipFamily::Fanwe, ZemFamily::Caldra},
        {0x2C97FC, ChipFamily::Caldra, ZemFamily::Caldra},
        {0x2E3505, ChipFamily::Ettrin, ZemFamily::Ettrin},
        {0x777, ChipFamily::Ettrin, ZemFamily::Ettrin},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(map.Get(c.id).Family(), c.family);
        EXPECT_EQ(ZemFamilyForChip(c.id), c.zem);
    }
}

TEST(ChipTraitsTest, TransferPathNamesAndPibLengths)
{
    const std::set<DeviceChipId> kModuleOperation = {0x2A6300, 0x2A637C, 0x2A639C, 0x2A63BC, 0x2A63DC,
                                                     0x2A63EC, 0x2A63F4, 0x2C9700, 0x2C97FC, 0x2E3500,
                                                     0x2E3502, 0x2E3505, 0x2E350F};
    for (const auto& row : AllChipTraits()) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(TransferPathForChip(row.id) == TransferPath::ModuleOperation, kModuleOperation.count(row.id) == 1);
    }
    EXPECT_EQ(GetChipName(0x0E002B46), "Lurra");
    EXPECT_EQ(GetChipName(0x2A63BC), "Unknown Device");
    EXPECT_EQ(GetChipName(12345), "Unknown Device");
    EXPECT_EQ(ImageChipNameForChip(0x2C9700), "Caldra");
    EXPECT_EQ(ImageChipNameForChip(0x2E3500), "Ettrin");
    EXPECT_EQ(ImageChipNameForChip(0x5E00), "");

    CDeviceFamilyMap map;
    EXPECT_EQ(map.Get(1).GetPIBLength(), 16252);
    EXPECT_EQ(map.Get(4).GetPIBLength(), 16440);
    EXPECT_EQ(map.Get(0x2C97FC).GetPIBLength(), 8836);
    EXPECT_EQ(map.Get(-1).GetPIBLength(), 21384);
}
