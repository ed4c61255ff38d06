#pragma once
// The device logic's door to the main application's PIB operations: the key
// read from a device's PIB, multicast addresses and NNI settings.

#include <span>

#include "devicelogic/comm/CBaseCommModule.h"
#include "devicelogic/comm/engine/CDeviceMMEManager_ZEM.h"

class CCommModuleWrapper_ZEM : public CBaseCommModule_ZEM {
public:
    static CCommModuleWrapper_ZEM& GetInstance();

    explicit CCommModuleWrapper_ZEM(CDeviceMMEManager_ZEM& manager) : m_manager(manager) {}
    ~CCommModuleWrapper_ZEM() override = default;
    CCommModuleWrapper_ZEM(const CCommModuleWrapper_ZEM&) = delete;
    CCommModuleWrapper_ZEM& operator=(const CCommModuleWrapper_ZEM&) = delete;

    [[nodiscard]] int GetNMKFromPIB(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk) override
    {
        return m_manager.GetNMKFromPIB(selection, nmk);
    }
    [[nodiscard]] int UpdateMulticastList(const sDeviceSelection& selection, sPIBBuffer& pib,
                                          std::span<const PibAddress> addresses) override
    {
        return m_manager.UpdateMulticastList(selection, pib, addresses);
    }
    [[nodiscard]] int GetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int& enable,
                                   int& threshold) override
    {
        return m_manager.GetNNIConfig(selection, pib, enable, threshold);
    }
    [[nodiscard]] int SetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int enable,
                                   int threshold) override
    {
        return m_manager.SetNNIConfig(selection, pib, enable, threshold);
    }

private:
    CDeviceMMEManager_ZEM& m_manager;
};
