#include "devicelogic/pib/CPIBMgr_Brivo.h"

#include "devicelogic/imagecore/CKeyDerivation.h"
#include "devicelogic/pib/CPIBAccessor_Brivo.h"
#include "devicelogic/pib/detail/ManagerSteps.h"

namespace halvex {

namespace {

constexpr pib::detail::PlainManagerTraits kTraits{kBrivoConstants.length, {5, 2}, CPIBAccessor_Brivo::kMulticastList};

} // namespace

CPIBMgr_Brivo::CPIBMgr_Brivo() : CPIBPlainMgr(kTraits) {}

CPIBMgr_Brivo& CPIBMgr_Brivo::GetInstance()
{
    static CPIBMgr_Brivo instance;
    return instance;
}

std::array<uint8_t, 16> CPIBMgr_Brivo::GetNMKFromPassword(const char* text) const
{
    return CKeyDerivation::NMKOf(text);
}

std::array<uint8_t, 16> CPIBMgr_Brivo::GetDAKFromPassword(const char* text) const
{
    return CKeyDerivation::DAKOf(text);
}

} // namespace halvex
