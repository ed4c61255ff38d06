#include "devicelogic/comm/families/CDeviceCaldra_ZEM.h"

#include "devicelogic/pib/CPIBMgr_Caldra.h"

int CDeviceCaldra_ZEM::GetNMKFromPIB(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk) const
{
    return ModuleOperationKey(confirm, nmk, [](std::span<uint8_t> image, std::span<uint8_t, 16> key) {
        return halvex::CPIBMgr_Caldra::GetInstance().GetNMK(image, key);
    });
}

int CDeviceCaldra_ZEM::UpdateMulticastList(std::span<uint8_t> pib, std::span<const PibAddress> addresses) const
{
    return AddMulticast(pib, addresses, [](std::span<uint8_t> image, std::span<const PibAddress> list) {
        return halvex::CPIBMgr_Caldra::GetInstance().UpdateMulticastList(image, list);
    });
}
