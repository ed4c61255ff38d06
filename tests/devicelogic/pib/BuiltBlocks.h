#pragma once
// Default blocks built by the family's own builder, the starting point of the
// plain-family tests (their expected bytes are checked from the layout by
// hand in the accessor's tests).

#include <cstdint>
#include <vector>

#include "devicelogic/pib/CPIBAccessor_Brivo.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "fixtures/images/NvmImageBuilder.h"

namespace halvex::test {

// The Brivo default block in a fresh (aligned) buffer, with its checksum.
inline std::vector<uint8_t> BuiltBrivoPib()
{
    std::vector<uint8_t> pib(kBrivoPibLength, 0);
    CPIBAccessor_Brivo builder;
    (void)builder.Attach(pib);
    (void)builder.BuildDefaultPIB();
    FixPlainPibChecksum(pib);
    return pib;
}

// The Oskel default block in a fresh (aligned) buffer, with its checksum.
inline std::vector<uint8_t> BuiltOskelPib()
{
    std::vector<uint8_t> pib(kOskelPibLength, 0);
    CPIBAccessor_Oskel builder;
    (void)builder.Attach(pib);
    (void)builder.BuildDefaultPIB();
    FixPlainPibChecksum(pib);
    return pib;
}

} // namespace halvex::test
