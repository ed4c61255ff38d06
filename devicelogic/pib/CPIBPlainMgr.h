#pragma once
// What the two plain-family managers share: the NMK read, the multicast list
// update and the checksum, one implementation over the family's accessor.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/PIBStatus.h"

namespace halvex {

namespace pib::detail {
struct PlainManagerTraits;
}

// Accessor: CPIBAccessor_Brivo or CPIBAccessor_Oskel (instantiated for both
// in CPIBPlainMgr.cpp); the family's numbers come with the traits.
template <class Accessor>
class CPIBPlainMgr {
public:
    virtual ~CPIBPlainMgr() = default;
    CPIBPlainMgr(const CPIBPlainMgr&) = delete;
    CPIBPlainMgr& operator=(const CPIBPlainMgr&) = delete;

    uint32_t GetPIBSize() const;

    // The 16 NMK bytes at 100 through the version-gated read, whatever the
    // block's validation says (also from the first chunk of a block); the
    // gate's status otherwise, nmk untouched.
    [[nodiscard]] PIBStatus GetNMK(std::span<uint8_t> pib, std::span<uint8_t, 16> nmk) const;

    // Adds each listed IPv4 address the first address list lacks, behind the
    // entries of group 0 (later groups move up), and rewrites the checksum.
    // 1 no data, 26 the family's too-old version or older, 7 not a whole
    // block, 2 stored checksum wrong or group counts above 10, 10 the list
    // would overflow, 29 nothing added; on any non-zero status nothing is
    // written.
    [[nodiscard]] PIBStatus UpdateMulticastList(std::span<uint8_t> pib,
                                                std::span<const std::array<uint8_t, 4>> addresses) const;

    // 1 when AttachAndChecksum gave 0, else 0.
    int RecomputePIBChecksum(std::span<uint8_t> pib) const;
    // The attach's status, after the checksum at 8 was rewritten over the
    // stored length (0, 2 or 3); 4 or above, or 7 for a stored length above
    // 0x8000 or past the buffer, with nothing written.
    [[nodiscard]] PIBStatus AttachAndChecksum(std::span<uint8_t> pib) const;

protected:
    // The traits outlive the manager (a constant of the family's source).
    explicit CPIBPlainMgr(const pib::detail::PlainManagerTraits& traits) : m_traits(&traits) {}

private:
    const pib::detail::PlainManagerTraits* m_traits;
};

} // namespace halvex
