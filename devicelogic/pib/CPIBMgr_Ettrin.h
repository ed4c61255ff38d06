#pragma once
// The Ettrin parameter-block manager: the NNI settings (isolation enable and
// SIR threshold) read from and written into the PIB of an NVM image.

#include <cstdint>
#include <span>

#include "devicelogic/imagecore/PIBStatus.h"

namespace halvex {

class CPIBMgr_Ettrin {
public:
    static CPIBMgr_Ettrin& GetInstance();
    virtual ~CPIBMgr_Ettrin() = default;
    CPIBMgr_Ettrin(const CPIBMgr_Ettrin&) = delete;
    CPIBMgr_Ettrin& operator=(const CPIBMgr_Ettrin&) = delete;

    // The load's or the accessor gate's status when the block cannot be read;
    // the outputs are written only on 0.
    [[nodiscard]] PIBStatus GetNNIConfig(std::span<uint8_t> nvmImage, uint8_t& enable, uint8_t& sir) const;
    // Writes both values and refreshes the PIB image and header checksums.
    // An image whose chain does not validate (a header inside an image, or
    // images sharing bytes, included), whose PIB does not load and validate,
    // or whose loaded PIB is not the one the checksums cover, is refused with
    // its status and left unchanged.
    [[nodiscard]] PIBStatus SetNNIConfig(std::span<uint8_t> nvmImage, uint8_t enable, uint8_t sir) const;

private:
    CPIBMgr_Ettrin() = default;
};

} // namespace halvex
