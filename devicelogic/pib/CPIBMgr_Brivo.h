#pragma once
// The Brivo parameter-block manager: the NMK out of a Brivo PIB, multicast
// addresses added to its first address list, and its checksum at offset 8.

#include <array>
#include <cstdint>

#include "devicelogic/pib/CPIBPlainMgr.h"

namespace halvex {

class CPIBAccessor_Brivo;

// Version {5, 2} or older is refused by UpdateMulticastList (26).
class CPIBMgr_Brivo : public CPIBPlainMgr<CPIBAccessor_Brivo> {
public:
    static CPIBMgr_Brivo& GetInstance();

    std::array<uint8_t, 16> GetNMKFromPassword(const char* text) const;
    std::array<uint8_t, 16> GetDAKFromPassword(const char* text) const;

private:
    CPIBMgr_Brivo();
};

} // namespace halvex
