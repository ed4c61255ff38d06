#pragma once
// The suite's facade in the program: every call goes to the process-wide
// CZEMLogicWrapper, which (with the singletons beneath it) is built on the
// first call.

#include "CBaseLogicFacade.h"

class CLogicFacade : public CBaseLogicFacade {
public:
    int InitializeAllEngines() override;
    std::vector<sNICInfo> GetNICList() override;
    int ListenOnNICs(const std::vector<_MacAddress>& nicMacs) override;
    int SinglePoll(const std::vector<_MacAddress>& nicMacs) override;
    int GetLocalDeviceList(std::vector<sDeviceInfo>& list) override;
    void ClearLocalDeviceList() override;
    int StartPollingForAPLocalDevices(int intervalMs) override;
    void StartTimerThread() override;
    int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info) override;
    int GetNetworkName(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk) override;
    int SetNetworkName(const sDeviceSelection& selection, std::span<const uint8_t, 16> nmk) override;
    int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName) override;
    int FactoryDefaults(const sDeviceSelection& selection) override;
    int ResetDevice(const sDeviceSelection& selection) override;
    int UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                           const std::string& pibPath) override;
    int SetMulticastAddress(const sDeviceSelection& selection, std::span<const PibAddress> addresses) override;
    int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property) override;
    // Only when a test case built the facade: an exit before that starts nothing.
    void Shutdown() override;

private:
    bool m_used = false;
};
