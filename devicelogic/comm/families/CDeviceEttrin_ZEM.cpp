#include "devicelogic/comm/families/CDeviceEttrin_ZEM.h"

#include "devicelogic/pib/CPIBMgr_Ettrin.h"

int CDeviceEttrin_ZEM::GetNNIConfig(std::span<uint8_t> pib, int& enable, int& threshold) const
{
    if (pib.empty()) {
        return MME_BAD_ARGUMENT;
    }
    uint8_t on = 0;
    uint8_t sir = 0;
    const auto status = halvex::CPIBMgr_Ettrin::GetInstance().GetNNIConfig(pib, on, sir);
    if (status != halvex::PIBStatus::PIB_OK) {
        return halvex::ToInt(status);
    }
    enable = on;
    threshold = sir;
    return MME_OK;
}

int CDeviceEttrin_ZEM::SetNNIConfig(std::span<uint8_t> pib, int enable, int threshold) const
{
    if (pib.empty()) {
        return MME_BAD_ARGUMENT;
    }
    if (enable != 0 && (threshold <= 0 || threshold > kNNIThresholdMax)) {
        return MME_OUT_OF_RANGE;
    }
    return halvex::ToInt(halvex::CPIBMgr_Ettrin::GetInstance().SetNNIConfig(
        pib, enable != 0 ? 1 : 0, static_cast<uint8_t>(threshold & 0xFF)));
}
