#include "devicelogic/pib/CPIBPlainMgr.h"

#include "devicelogic/pib/CPIBAccessor_Brivo.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/detail/ManagerSteps.h"

namespace halvex {

template <class Accessor>
uint32_t CPIBPlainMgr<Accessor>::GetPIBSize() const
{
    return m_traits->length;
}

template <class Accessor>
PIBStatus CPIBPlainMgr<Accessor>::GetNMK(std::span<uint8_t> pib, std::span<uint8_t, 16> nmk) const
{
    Accessor accessor;
    return pib::detail::ReadPlainNmk(accessor, pib, nmk);
}

template <class Accessor>
PIBStatus CPIBPlainMgr<Accessor>::UpdateMulticastList(std::span<uint8_t> pib,
                                                      std::span<const std::array<uint8_t, 4>> addresses) const
{
    return pib::detail::UpdatePlainMulticastList(pib, *m_traits, addresses);
}

template <class Accessor>
int CPIBPlainMgr<Accessor>::RecomputePIBChecksum(std::span<uint8_t> pib) const
{
    return AttachAndChecksum(pib) == PIBStatus::PIB_OK ? 1 : 0;
}

template <class Accessor>
PIBStatus CPIBPlainMgr<Accessor>::AttachAndChecksum(std::span<uint8_t> pib) const
{
    Accessor accessor;
    return pib::detail::AttachAndChecksum(accessor, pib);
}

template class CPIBPlainMgr<CPIBAccessor_Brivo>;
template class CPIBPlainMgr<CPIBAccessor_Oskel>;

} // namespace halvex
