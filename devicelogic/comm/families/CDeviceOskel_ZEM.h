#pragma once
// The main application's PIB operations for the oldest family: the network key
// out of a read-module confirm, and multicast addresses added to a plain PIB.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/comm/frames/MMEResult.h"
#include "devicelogic/imagecore/PIBStatus.h"

using PibAddress = std::array<uint8_t, 4>;

// The later variants override what their family's parameter-block manager
// does differently; none keeps state. Frames are built and sent by the
// family objects of the chip map, so these carry only the PIB work.
class CDeviceOskel_ZEM {
public:
    CDeviceOskel_ZEM() = default;
    virtual ~CDeviceOskel_ZEM() = default;
    CDeviceOskel_ZEM(const CDeviceOskel_ZEM&) = delete;
    CDeviceOskel_ZEM& operator=(const CDeviceOskel_ZEM&) = delete;

    // The NMK from the first PIB chunk a confirm carries: 3 for no frame, 10
    // for a frame without the fields (or another type where checked), the
    // device's non-zero status, 1 when the stated length leaves the frame,
    // else the parameter-block manager's status; nmk is written only on 0.
    [[nodiscard]] virtual int GetNMKFromPIB(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk) const;
    // 3 for no data or no addresses, else the manager's status (0, 26, 29, ...).
    [[nodiscard]] virtual int UpdateMulticastList(std::span<uint8_t> pib, std::span<const PibAddress> addresses) const;
    // Families without NNI settings: 0, nothing touched.
    [[nodiscard]] virtual int GetNNIConfig(std::span<uint8_t> pib, int& enable, int& threshold) const;
    [[nodiscard]] virtual int SetNNIConfig(std::span<uint8_t> pib, int enable, int threshold) const;

protected:
    using KeyReader = halvex::PIBStatus (*)(std::span<uint8_t> pib, std::span<uint8_t, 16> nmk);
    using MulticastUpdater = halvex::PIBStatus (*)(std::span<uint8_t> pib, std::span<const PibAddress> addresses);

    // Read-module confirm: body after the MMTYPE (17, or 19 in version 1),
    // status at body+3, u16 length at body+9, data at body+19.
    static int ReadModuleKey(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk, KeyReader read);
    // Module-operation confirm (0xA0B1): u16 status at 20, u16 length at 41, data at 47.
    static int ModuleOperationKey(std::span<const uint8_t> confirm, std::span<uint8_t, 16> nmk, KeyReader read);
    static int AddMulticast(std::span<uint8_t> pib, std::span<const PibAddress> addresses, MulticastUpdater update);
};
