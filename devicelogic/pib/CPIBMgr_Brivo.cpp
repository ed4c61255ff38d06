#include "devicelogic/pib/CPIBMgr_Brivo.h"

#include <algorithm>

#include "devicelogic/imagecore/CKeyDerivation.h"
#include "devicelogic/pib/CPIBAccessor_Brivo.h"
#include "devicelogic/pib/detail/ManagerSteps.h"

namespace halvex {

namespace {

constexpr pib::detail::PlainManagerTraits kTraits{16440, {5, 2}, CPIBAccessor_Brivo::kMulticastList};

std::array<uint8_t, 16> KeyOf(const CKeyDerivation& kd)
{
    std::array<uint8_t, 16> key{};
    std::copy(kd.Key().begin(), kd.Key().end(), key.begin());
    return key;
}

} // namespace

CPIBMgr_Brivo::CPIBMgr_Brivo() : CPIBPlainMgr(kTraits) {}

CPIBMgr_Brivo& CPIBMgr_Brivo::GetInstance()
{
    static CPIBMgr_Brivo instance;
    return instance;
}

std::array<uint8_t, 16> CPIBMgr_Brivo::GetNMKFromPassword(const char* text) const
{
    CKeyDerivation kd;
    kd.DeriveNMK(text);
    return KeyOf(kd);
}

std::array<uint8_t, 16> CPIBMgr_Brivo::GetDAKFromPassword(const char* text) const
{
    CKeyDerivation kd;
    kd.DeriveDAK(text);
    return KeyOf(kd);
}

} // namespace halvex
