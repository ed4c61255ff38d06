#pragma once
// The Oskel parameter-block manager: the NMK out of a Oskel PIB, multicast
// addresses added to its first address list, and its checksum at offset 8.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/PIBStatus.h"

namespace halvex {

class CPIBMgr_Oskel {
public:
    static CPIBMgr_Oskel& GetInstance();
    virtual ~CPIBMgr_Oskel() = default;
    CPIBMgr_Oskel(const CPIBMgr_Oskel&) = delete;
    CPIBMgr_Oskel& operator=(const CPIBMgr_Oskel&) = delete;

    uint32_t GetPIBSize() const { return 16252; }

    // The 16 NMK bytes at 100 through the version-gated read, whatever the
    // block's validation says (also from the first chunk of a block); the
    // gate's status otherwise, nmk untouched.
    [[nodiscard]] PIBStatus GetNMK(std::span<uint8_t> pib, std::span<uint8_t, 16> nmk) const;

    // Adds each listed IPv4 address the first address list lacks, behind the
    // entries of group 0 (later groups move up), and rewrites the checksum.
    // 1 no data, 26 version {4, 4} or older, 7 not a whole block, 2 stored
    // checksum wrong or group counts above 10, 10 the list would overflow,
    // 29 nothing added; on any non-zero status nothing is written.
    [[nodiscard]] PIBStatus UpdateMulticastList(std::span<uint8_t> pib,
                                                std::span<const std::array<uint8_t, 4>> addresses) const;

    // 1 when AttachAndChecksum gave 0, else 0.
    int RecomputePIBChecksum(std::span<uint8_t> pib) const;
    // The attach's status, after the checksum at 8 was rewritten over the
    // stored length (0, 2 or 3); 4 or above, or 7 for a stored length above
    // 0x8000 or past the buffer, with nothing written.
    [[nodiscard]] PIBStatus AttachAndChecksum(std::span<uint8_t> pib) const;

private:
    CPIBMgr_Oskel() = default;
};

} // namespace halvex
