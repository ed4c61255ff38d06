#include "devicelogic/pib/CPIBMgr_Oskel.h"

#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/detail/ManagerSteps.h"

namespace halvex {

namespace {

constexpr pib::detail::PlainManagerTraits kTraits{16252, {4, 4}, CPIBAccessor_Oskel::kMulticastList};

} // namespace

CPIBMgr_Oskel& CPIBMgr_Oskel::GetInstance()
{
    static CPIBMgr_Oskel instance;
    return instance;
}

PIBStatus CPIBMgr_Oskel::GetNMK(std::span<uint8_t> pib, std::span<uint8_t, 16> nmk) const
{
    CPIBAccessor_Oskel accessor;
    return pib::detail::ReadPlainNmk(accessor, pib, nmk);
}

PIBStatus CPIBMgr_Oskel::UpdateMulticastList(std::span<uint8_t> pib,
                                             std::span<const std::array<uint8_t, 4>> addresses) const
{
    return pib::detail::UpdatePlainMulticastList(pib, kTraits, addresses);
}

int CPIBMgr_Oskel::RecomputePIBChecksum(std::span<uint8_t> pib) const
{
    return AttachAndChecksum(pib) == PIBStatus::PIB_OK ? 1 : 0;
}

PIBStatus CPIBMgr_Oskel::AttachAndChecksum(std::span<uint8_t> pib) const
{
    CPIBAccessor_Oskel accessor;
    return pib::detail::AttachAndChecksum(accessor, pib);
}

} // namespace halvex
