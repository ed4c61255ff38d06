#include "devicelogic/pib/CPIBMgr_Ettrin.h"

#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"
#include "devicelogic/pib/detail/ManagerSteps.h"

namespace halvex {

CPIBMgr_Ettrin& CPIBMgr_Ettrin::GetInstance()
{
    static CPIBMgr_Ettrin instance;
    return instance;
}

PIBStatus CPIBMgr_Ettrin::GetNNIConfig(std::span<uint8_t> nvmImage, uint8_t& enable, uint8_t& sir) const
{
    CPIBAccessor_Ettrin accessor;
    if (const PIBStatus s = accessor.LoadFromNvm(nvmImage, false); s != PIBStatus::PIB_OK) {
        return s;
    }
    uint8_t on = 0;
    uint8_t threshold = 0;
    if (const PIBStatus s = accessor.GetNNIEnable(on); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (const PIBStatus s = accessor.GetSIRThreshold(threshold); s != PIBStatus::PIB_OK) {
        return s;
    }
    enable = on;
    sir = threshold;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBMgr_Ettrin::SetNNIConfig(std::span<uint8_t> nvmImage, uint8_t enable, uint8_t sir) const
{
    const auto place = pib::detail::FindPatchablePib(nvmImage);
    if (!place) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    CPIBAccessor_Ettrin accessor;
    if (const PIBStatus s = accessor.LoadFromNvm(nvmImage, false); s != PIBStatus::PIB_OK) {
        return s;
    }
    // The accessor takes the PIB behind the second header, the checksum
    // refresh the first PIB header's image: they must be the same bytes.
    if (accessor.Block().data() != place->pib.data() || accessor.Block().size() != place->pib.size()) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    if (const PIBStatus s = accessor.CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    // The gate passed, so neither setter can refuse: both values or none.
    (void)accessor.SetNNIEnable(enable);
    (void)accessor.SetSIRThreshold(sir);
    return RefreshNvmChecksums(nvmImage, place->headerOffset) ? PIBStatus::PIB_OK : PIBStatus::PIB_IMAGE_INVALID;
}

} // namespace halvex
