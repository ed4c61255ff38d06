#pragma once
// The device logic's one entry point for the main program and the test
// runner: each operation goes to the operations layer, the comm module or the
// interface information. The facade takes no lock and lets no exception out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicelogic/comm/CBaseCommModule.h"
#include "devicelogic/logic/accesspoint/APConfigParam.h"
#include "devicelogic/logic/accesspoint/CAPConfigClient.h"
#include "devicelogic/logic/common/LogicTypes.h"
#include "platform/APRecords.h"

class CEvent;
class CInterfaceInfo;
class CZEMOperation;

class CZEMLogicWrapper {
public:
    // Over the process-wide operations layer, comm module and interface information.
    static CZEMLogicWrapper& GetInstance();

    // Over given parts (tests); `interfaceInfo` need not be initialised yet.
    CZEMLogicWrapper(CZEMOperation& operation, CBaseCommModule& comm, CInterfaceInfo& interfaceInfo);
    virtual ~CZEMLogicWrapper();
    CZEMLogicWrapper(const CZEMLogicWrapper&) = delete;
    CZEMLogicWrapper& operator=(const CZEMLogicWrapper&) = delete;

    // Stops and joins the access-point poll and the address watcher. Programs
    // call it before they exit; the destructor does it too.
    void Shutdown();

    // --- device server and local devices --------------------------------------
    // An MMEResult; -1 on an exception.
    int InitializeAllEngines();
    // Empty when the device server cannot be reached (or on an exception).
    std::vector<sNICInfo> GetNICList();
    int ListenOnNICs(const std::vector<_MacAddress>& nicMacs);
    int SinglePoll(const std::vector<_MacAddress>& nicMacs);
    // Appends to `list`.
    int GetLocalDeviceList(std::vector<sDeviceInfo>& list);
    void ClearLocalDeviceList();

    // --- one device ---------------------------------------------------------------
    int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info);
    int GetNetworkName(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk);
    int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName);
    int SetNetworkName(const sDeviceSelection& selection, NetworkKeyView nmk);
    int ResetDevice(const sDeviceSelection& selection);
    int FactoryDefaults(const sDeviceSelection& selection);
    int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property);
    // 1 the family's default key, 0 another, -1 on an exception.
    int IsDefaultNMK(int chip, NetworkKeyView nmk);
    std::string GetDefaultNetworkName(int chip);
    // True when the name passed the comm module's check and the key was derived.
    bool GetNMKFromString(const std::string& networkName, std::span<uint8_t, 16> nmk);
    int UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                           const std::string& pibPath);
    int SetDevicePasword(const sDeviceSelection& selection, const _MacAddress& remote, NetworkKeyView nmk,
                         const std::string& devicePassword);
    int AddDeviceUsingDAK(const sDeviceSelection& selection, NetworkKeyView nmk, const std::string& devicePassword,
                          _MacAddress& added);
    // Addresses in network byte order.
    int SetMulticastAddress(const sDeviceSelection& selection, std::span<const PibAddress> addresses);
    int GetNNIConfig(const sDeviceSelection& selection, int& enable, int& sir);
    int SetNNIConfig(const sDeviceSelection& selection, int enable, int sir);

    // --- status, interfaces, polling ----------------------------------------------
    // Hands the callback to the interface information (built and initialised
    // by this first use, so its first traces are dropped), the operations
    // layer and the comm module.
    void RegisterStatusCallback(LogicStatusCBFn callback);
    // 0; -1 on an exception.
    int InitializeInterfaceInfo();
    int StartPollingForAPLocalDevices(int intervalMs);
    int StopPollingForLocalAPDevices();
    void SetAPIdentity(const std::string& text);

    // --- access points ---------------------------------------------------------
    // Address assignment's ageing timer and its timer thread.
    void StartTimerThread();
    // LLDP, ARP and RARP frames go to discovery and address assignment.
    void RegisterRawFrameCallback();
    // Get replies go to the reply parsers of the read chain.
    void RegisterAPRxCallback();
    // Path of "APConfigCmdLog.log"; 1.
    int SetAPCommandLogFile(const std::string& path);
    // 1 when no access point is listed.
    int GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& list);
    // The read: 0 with SSID, mode name, authentication mode and key; 1 busy,
    // not listed, connect failed or no complete settings; 38 no completion
    // within 10 s; -1 "FAIL 9002".
    int GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config);
    int ReadAPConfig(const sAPRequest& request, const std::string& command, sAPConfigInfo& config);
    // The write: 0; 1 busy, settings refused, start failed or left unfinished;
    // 38 no completion within 10 s; -1 "FAIL 9002".
    int SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings);
    // The get line (kind 1) or set block (kind 0); 0, or 1 and no text.
    static int BuildAPCommand(int kind, int paramId, const sAPConfigParam* settings, std::string& command,
                              int& replyCount);
    // One get reply block of the session of `record`.
    int ProcessAPResponse(sDeviceInfoEx* record, std::string_view block);
    static int GetParamIdForBeaconType(std::string_view beacon);
    static int GetKeyParamIdForMode(std::string_view mode, std::string_view authMode);
    static int GetSecurityModeName(std::string_view beacon, std::string_view authMode, std::string& name);
    // Signals the event when there is one.
    static void ReleaseAPEvent(CEvent* event);

private:
    CZEMOperation& m_operation;
    CBaseCommModule& m_comm;
    CInterfaceInfo& m_interfaceInfo;
    CAPConfigClient m_apClient;
};
