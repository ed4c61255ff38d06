#pragma once
// Steps the parameter-block managers share: finding the PIB an NVM image may
// be patched at, the plain families' multicast update, checksum and NMK read.

#include <cstdint>
#include <optional>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/PIBStatus.h"
#include "devicelogic/pib/detail/MulticastList.h"

namespace halvex::pib::detail {

// The PIB of an NVM image that may be patched: the image of the first
// header of type 15, with its header's offset for the checksum refresh.
struct NvmPibPlace {
    uint32_t headerOffset = 0;
    uint32_t imageOffset = 0;
    std::span<uint8_t> pib;
};

// Refuses (nullopt) an image whose chain does not validate or that has no PIB
// image inside the buffer: fresh checksums never cover damaged data, and no
// write lands on a header that lies inside the PIB (validation refuses those).
[[nodiscard]] std::optional<NvmPibPlace> FindPatchablePib(std::span<uint8_t> image);

// Maps the list engine's result to the managers' statuses.
[[nodiscard]] PIBStatus ToStatus(MulticastAddResult result);

// What differs between the Brivo and Oskel managers.
struct PlainManagerTraits {
    uint32_t length;       // the family's block length
    PibVersion tooOld;     // a version at or below this is refused (26)
    uint32_t listOffset;   // the first address list (4 group counts, 10 entries)
};

[[nodiscard]] PIBStatus UpdatePlainMulticastList(std::span<uint8_t> pib, const PlainManagerTraits& traits,
                                                 std::span<const IPv4Address> addresses);

// Attach, then the checksum at 8 over the stored length's words (at most
// 0x8000 bytes and never past the buffer). An attach status of 4 or more,
// or a bad stored length (7), is returned with nothing written.
[[nodiscard]] PIBStatus AttachAndChecksum(CPIBAccessorBase& accessor, std::span<uint8_t> pib);

// The NMK at 100 through the version-gated read, whatever the validation
// says; nmk is written only on success.
[[nodiscard]] PIBStatus ReadPlainNmk(CPIBAccessorBase& accessor, std::span<uint8_t> pib,
                                     std::span<uint8_t, 16> nmk);

} // namespace halvex::pib::detail
