#pragma once
// What the main program's core asks of the device logic: the operations of
// the facade that the document, its worker threads and the launcher call.
// Production forwards to CZEMLogicWrapper; tests give a fake.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "devicelogic/comm/frames/DeviceProperty.h"
#include "devicelogic/logic/accesspoint/APConfigParam.h"
#include "devicelogic/logic/common/LogicTypes.h"
#include "platform/APRecords.h"
#include "platform/SharedRecords.h"

using NetworkKeyBytes = std::span<uint8_t, 16>;
using ConstNetworkKeyBytes = std::span<const uint8_t, 16>;

class IDeviceLogic
{
public:
    // Type 0 progress text, 1 and 2 log lines, 3 the device server went away.
    using StatusCallback = LogicStatusCBFn;

    virtual ~IDeviceLogic() = default;

    // --- device server (the launcher) -------------------------------------
    virtual int InitializeAllEngines() = 0;
    virtual std::vector<sNICInfo> GetNICList() = 0;
    virtual int ListenOnNICs(const std::vector<_MacAddress>& nicMacs) = 0;
    virtual int InitializeInterfaceInfo() = 0;

    // --- scans ----------------------------------------------------------------
    virtual int SinglePoll(const std::vector<_MacAddress>& nicMacs) = 0;
    virtual int GetLocalDeviceList(std::vector<sDeviceInfo>& devices) = 0;
    virtual int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& network) = 0;
    virtual int GetNetworkName(const sDeviceSelection& selection, NetworkKeyBytes nmk) = 0;
    // 1 the family's default key, 0 another, -1 failure.
    virtual int IsDefaultNMK(int32_t chipId, ConstNetworkKeyBytes nmk) = 0;
    virtual std::string GetDefaultNetworkName(int32_t chipId) = 0;
    virtual int GetNNIConfig(const sDeviceSelection& selection, int& enable, int& sir) = 0;

    // --- device operations ------------------------------------------------------
    virtual bool GetNMKFromString(const std::string& networkName, NetworkKeyBytes nmk) = 0;
    virtual int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName) = 0;
    virtual int SetDevicePasword(const sDeviceSelection& selection, const _MacAddress& remote,
                                 ConstNetworkKeyBytes nmk, const std::string& devicePassword) = 0;
    virtual int AddDeviceUsingDAK(const sDeviceSelection& selection, ConstNetworkKeyBytes nmk,
                                  const std::string& devicePassword, _MacAddress& added) = 0;
    virtual int UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                                   const std::string& pibPath) = 0;
    virtual int ResetDevice(const sDeviceSelection& selection) = 0;
    virtual int FactoryDefaults(const sDeviceSelection& selection) = 0;
    virtual int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property) = 0;
    // Groups as 4-byte IPv4 addresses in network byte order.
    virtual int SetMulticastAddress(const sDeviceSelection& selection,
                                    const std::vector<std::array<uint8_t, 4>>& groups) = 0;
    virtual int SetNNIConfig(const sDeviceSelection& selection, int enable, int sir) = 0;

    // --- status ---------------------------------------------------------------------
    virtual void RegisterStatusCallback(StatusCallback callback) = 0;

    // --- access points ------------------------------------------------------------
    virtual void RegisterRawFrameCallback() = 0;
    virtual void RegisterAPRxCallback() = 0;
    virtual void SetAPIdentity(const std::string& identity) = 0;
    virtual int SetAPCommandLogFile(const std::string& path) = 0;
    virtual int StartPollingForAPLocalDevices(int intervalMs) = 0;
    virtual int StopPollingForLocalAPDevices() = 0;
    virtual void StartTimerThread() = 0;
    virtual int GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& devices) = 0;
    virtual int GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config) = 0;
    virtual int SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings) = 0;
};
