#pragma once
// The Caldra parameter-block manager: the NMK out of a Caldra or Ettrin NVM
// image, and multicast addresses added to its PIB with fresh checksums.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/PIBStatus.h"
#include "devicelogic/imagecore/PibFamily.h"

namespace halvex {

class CPIBMgr_Caldra {
public:
    static CPIBMgr_Caldra& GetInstance();
    virtual ~CPIBMgr_Caldra() = default;
    CPIBMgr_Caldra(const CPIBMgr_Caldra&) = delete;
    CPIBMgr_Caldra& operator=(const CPIBMgr_Caldra&) = delete;

    uint32_t GetPIBSize() const { return kCaldraConstants.length; }

    // The 16 NMK bytes at PIB offset 100, whatever the block's validation says
    // (an Ettrin image fails the Caldra length test and still gives its key),
    // also from the first chunk of an image. A load that attaches nothing, or
    // a refused version-gated read, returns its status; nmk is then untouched.
    [[nodiscard]] PIBStatus GetNMK(std::span<uint8_t> nvmImage, std::span<uint8_t, 16> nmk) const;

    // Adds each listed IPv4 address the PIB's multicast list lacks and
    // refreshes the PIB image and header checksums. 0, 29 nothing added,
    // 10 the list would overflow, 2 a chain that does not validate (a header
    // inside an image, or images sharing bytes, included), no PIB, or a stored
    // count above 32; on any non-zero status nothing is written.
    [[nodiscard]] PIBStatus UpdateMulticastList(std::span<uint8_t> nvmImage,
                                                std::span<const std::array<uint8_t, 4>> addresses) const;

    // Rewrites the first PIB header's image and header checksums over the
    // image its header describes. 1 when rewritten, else 0 with nothing
    // written (also when a header of the chain lies inside one of its images,
    // or two of its images share bytes).
    int RecomputeNvmChecksums(std::span<uint8_t> image) const;

    std::array<uint8_t, 16> GetNMKFromPassword(const char* text) const;
    std::array<uint8_t, 16> GetDAKFromPassword(const char* text) const;

private:
    CPIBMgr_Caldra() = default;
};

// Header walkers over an NVM image in memory (bounded; nothing calls them).
// The number of headers in the chain; 0 when the first header is unused.
uint32_t CountNvmImages(std::span<const uint8_t> image);
// The number of the n-th PIB header, visiting headers back to back; -1 for
// no image, 0 when there is none.
int32_t FindNthPibImage(uint32_t n, std::span<const uint8_t> image);
// The image offset of the n-th header along the chain; 0 when there is none.
uint32_t GetNthImageOffset(uint32_t n, std::span<const uint8_t> image);

} // namespace halvex
