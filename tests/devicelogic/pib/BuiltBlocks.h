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

// A family's default block in a fresh (aligned) buffer, with its checksum.
template <class Accessor>
std::vector<uint8_t> BuiltPlainPib(uint32_t length)
{
    std::vector<uint8_t> pib(length, 0);
    Accessor builder;
    (void)builder.Attach(pib);
    (void)builder.BuildDefaultPIB();
    FixPlainPibChecksum(pib);
    return pib;
}

inline std::vector<uint8_t> BuiltBrivoPib()
{
    return BuiltPlainPib<CPIBAccessor_Brivo>(kBrivoPibLength);
}

inline std::vector<uint8_t> BuiltOskelPib()
{
    return BuiltPlainPib<CPIBAccessor_Oskel>(kOskelPibLength);
}

} // namespace halvex::test
