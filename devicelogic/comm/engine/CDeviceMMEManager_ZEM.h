#pragma once
// The main application's PIB operations over the shared transaction engine:
// the network key read from a device's PIB, multicast addresses and NNI settings.

#include <array>
#include <memory>
#include <span>

#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "devicelogic/comm/families/CDeviceOskel_ZEM.h"

class CDeviceMMEManager_ZEM {
public:
    // Over the process-wide engine, so both share every table and the link.
    static CDeviceMMEManager_ZEM& GetInstance();

    explicit CDeviceMMEManager_ZEM(CDeviceMMEManager& engine);
    virtual ~CDeviceMMEManager_ZEM();
    CDeviceMMEManager_ZEM(const CDeviceMMEManager_ZEM&) = delete;
    CDeviceMMEManager_ZEM& operator=(const CDeviceMMEManager_ZEM&) = delete;

    CDeviceMMEManager& Engine() { return m_engine; }

    // Reads the first PIB chunk from the device on its family's transfer path
    // and takes the NMK from it. -3 for a chip without a known path, 27 no
    // issued MAC, 24 a request that does not parse, 25 no confirm within the
    // whole window, a send or build error, or the confirm's result (status,
    // 10 wrong type, the manager's status). nmk is written only on 0.
    [[nodiscard]] int GetNMKFromPIB(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk);

    // Adds the addresses to the caller's PIB image in place, checksums
    // refreshed; -3 for a chip without a known PIB form, 3 for no data or no
    // addresses, else the manager's status (nothing written unless 0).
    [[nodiscard]] int UpdateMulticastList(const sDeviceSelection& selection, std::span<uint8_t> pib,
                                          std::span<const PibAddress> addresses);

    // The same on a block read from the device; a buffer whose length does
    // not fit its data counts as no data (3).
    [[nodiscard]] int UpdateMulticastList(const sDeviceSelection& selection, sPIBBuffer& pib,
                                          std::span<const PibAddress> addresses);
    [[nodiscard]] int GetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int& enable, int& threshold);
    [[nodiscard]] int SetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int enable, int threshold);

    // -3 unless the chip is of the Ettrin family; else as the Ettrin variant.
    [[nodiscard]] int GetNNIConfig(const sDeviceSelection& selection, std::span<uint8_t> pib, int& enable,
                                   int& threshold);
    [[nodiscard]] int SetNNIConfig(const sDeviceSelection& selection, std::span<uint8_t> pib, int enable,
                                   int threshold);

    // The variant of the main application's chip map (unknown ids: the default's).
    const CDeviceOskel_ZEM& GetZEMDevice(DeviceChipId chip) const;

    // The variant that matches the chip's PIB form and transfer path; nullptr
    // for ids the chip table does not know (and for "no chip").
    const CDeviceOskel_ZEM* GetPIBDevice(DeviceChipId chip) const;

private:
    [[nodiscard]] int ReadNMKWithReadModule(const sDeviceSelection& selection, const CDeviceOskel_ZEM& zem,
                                            std::span<uint8_t, 16> nmk);
    [[nodiscard]] int ReadNMKWithModuleOperation(const sDeviceSelection& selection, const CDeviceOskel_ZEM& zem,
                                                 std::span<uint8_t, 16> nmk);

    CDeviceMMEManager& m_engine;
    // One stateless object per variant, indexed by ZemFamily.
    std::array<std::unique_ptr<CDeviceOskel_ZEM>, 5> m_devices;
};
