#pragma once
// The main application's PIB operations for the Ettrin family: as Caldra, plus
// the NNI settings (isolation enable and threshold) read from and set in the PIB.

#include "devicelogic/comm/families/CDeviceCaldra_ZEM.h"

// Highest threshold accepted while isolation is enabled (1..63).
inline constexpr int kNNIThresholdMax = 63;

class CDeviceEttrin_ZEM : public CDeviceCaldra_ZEM {
public:
    // 3 for no data; the manager's status (outputs untouched) or 0 with both set.
    [[nodiscard]] int GetNNIConfig(std::span<uint8_t> pib, int& enable, int& threshold) const override;
    // 3 for no data; -2 when enabling with a threshold outside 1..63; else the
    // manager's status (an image it refuses is left as it was).
    [[nodiscard]] int SetNNIConfig(std::span<uint8_t> pib, int enable, int threshold) const override;
};
