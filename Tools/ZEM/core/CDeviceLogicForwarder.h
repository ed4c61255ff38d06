#pragma once
// The core's device logic in the program: every call goes to the facade
// CZEMLogicWrapper unchanged.

#include "IDeviceLogic.h"

class CZEMLogicWrapper;

class CDeviceLogicForwarder : public IDeviceLogic
{
public:
    // Over the process-wide facade by default.
    explicit CDeviceLogicForwarder(CZEMLogicWrapper* facade = nullptr);

    int InitializeAllEngines() override;
    std::vector<sNICInfo> GetNICList() override;
    int ListenOnNICs(const std::vector<_MacAddress>& nicMacs) override;
    int InitializeInterfaceInfo() override;
    int SinglePoll(const std::vector<_MacAddress>& nicMacs) override;
    int GetLocalDeviceList(std::vector<sDeviceInfo>& devices) override;
    int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& network) override;
    int GetNetworkName(const sDeviceSelection& selection, NetworkKeyBytes nmk) override;
    int IsDefaultNMK(int32_t chipId, ConstNetworkKeyBytes nmk) override;
    std::string GetDefaultNetworkName(int32_t chipId) override;
    int GetNNIConfig(const sDeviceSelection& selection, int& enable, int& sir) override;
    bool GetNMKFromString(const std::string& networkName, NetworkKeyBytes nmk) override;
    int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName) override;
    int SetDevicePasword(const sDeviceSelection& selection, const _MacAddress& remote, ConstNetworkKeyBytes nmk,
                         const std::string& devicePassword) override;
    int AddDeviceUsingDAK(const sDeviceSelection& selection, ConstNetworkKeyBytes nmk,
                          const std::string& devicePassword, _MacAddress& added) override;
    int UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                           const std::string& pibPath) override;
    int ResetDevice(const sDeviceSelection& selection) override;
    int FactoryDefaults(const sDeviceSelection& selection) override;
    int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property) override;
    int SetMulticastAddress(const sDeviceSelection& selection,
                            const std::vector<std::array<uint8_t, 4>>& groups) override;
    int SetNNIConfig(const sDeviceSelection& selection, int enable, int sir) override;
    void RegisterStatusCallback(StatusCallback callback) override;
    void RegisterRawFrameCallback() override;
    void RegisterAPRxCallback() override;
    void SetAPIdentity(const std::string& identity) override;
    int SetAPCommandLogFile(const std::string& path) override;
    int StartPollingForAPLocalDevices(int intervalMs) override;
    int StopPollingForLocalAPDevices() override;
    void StartTimerThread() override;
    int GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& devices) override;
    int GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config) override;
    int SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings) override;

private:
    CZEMLogicWrapper& m_facade;
};
