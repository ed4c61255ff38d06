#pragma once
// The Oskel parameter-block manager: the NMK out of a Oskel PIB, multicast
// addresses added to its first address list, and its checksum at offset 8.

#include "devicelogic/pib/CPIBPlainMgr.h"

namespace halvex {

class CPIBAccessor_Oskel;

// Version {4, 4} or older is refused by UpdateMulticastList (26).
class CPIBMgr_Oskel : public CPIBPlainMgr<CPIBAccessor_Oskel> {
public:
    static CPIBMgr_Oskel& GetInstance();

private:
    CPIBMgr_Oskel();
};

} // namespace halvex
