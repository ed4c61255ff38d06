#include "devicelogic/pib/CPIBMgr_Oskel.h"

#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/detail/ManagerSteps.h"

namespace halvex {

namespace {

constexpr pib::detail::PlainManagerTraits kTraits{kOskelConstants.length, {4, 4}, CPIBAccessor_Oskel::kMulticastList};

} // namespace

CPIBMgr_Oskel::CPIBMgr_Oskel() : CPIBPlainMgr(kTraits) {}

CPIBMgr_Oskel& CPIBMgr_Oskel::GetInstance()
{
    static CPIBMgr_Oskel instance;
    return instance;
}

} // namespace halvex
