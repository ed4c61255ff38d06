#include "devicelogic/comm/families/CDeviceBrivo_ZEM.h"

#include "devicelogic/pib/CPIBMgr_Brivo.h"

int CDeviceBrivo_ZEM::GetNMKFromPIB(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk) const
{
    return ReadModuleKey(confirm, nmk, [](std::span<uint8_t> pib, std::span<uint8_t, 16> key) {
        return halvex::CPIBMgr_Brivo::GetInstance().GetNMK(pib, key);
    });
}

int CDeviceBrivo_ZEM::UpdateMulticastList(std::span<uint8_t> pib, std::span<const PibAddress> addresses) const
{
    return AddMulticast(pib, addresses, [](std::span<uint8_t> block, std::span<const PibAddress> list) {
        return halvex::CPIBMgr_Brivo::GetInstance().UpdateMulticastList(block, list);
    });
}
