#include "devicelogic/logic/CZEMLogicWrapper.h"

#include "devicelogic/comm/CCommModuleWrapper.h"
#include "devicelogic/logic/accesspoint/CAPCommandTable.h"
#include "devicelogic/logic/interfaces/CInterfaceInfo.h"
#include "devicelogic/logic/CZEMOperation.h"
#include "platform/CEvent.h"

CZEMLogicWrapper& CZEMLogicWrapper::GetInstance()
{
    static CZEMLogicWrapper facade(CZEMOperation::GetInstance(), CCommModuleWrapper::GetInstance(),
                                   CInterfaceInfo::Object());
    return facade;
}

CZEMLogicWrapper::CZEMLogicWrapper(CZEMOperation& operation, CBaseCommModule& comm, CInterfaceInfo& interfaceInfo)
    : m_operation(operation), m_comm(comm), m_interfaceInfo(interfaceInfo),
      m_apClient(operation.APSessions(), operation.Timings().apReplyWaitMs)
{
}

CZEMLogicWrapper::~CZEMLogicWrapper()
{
    Shutdown();
}

void CZEMLogicWrapper::Shutdown()
{
    m_operation.Shutdown();
    m_interfaceInfo.Shutdown();
}

// --- pass-through operations: no exception reaches the caller ------------------

int CZEMLogicWrapper::InitializeAllEngines()
{
    try {
        return m_comm.InitializeDeviceServer();
    } catch (...) {
        return LOGIC_EXCEPTION;
    }
}

std::vector<sNICInfo> CZEMLogicWrapper::GetNICList()
{
    try {
        return m_operation.GetNICList();
    } catch (...) {
        return {};
    }
}

int CZEMLogicWrapper::ListenOnNICs(const std::vector<_MacAddress>& nicMacs)
{
    try {
        return m_operation.ListenOnNICs(nicMacs);
    } catch (...) {
        return LOGIC_EXCEPTION;
    }
}

void CZEMLogicWrapper::ClearLocalDeviceList()
{
    try {
        m_comm.ClearLocalDeviceList();
    } catch (...) {
        // The cached list stays as it was.
    }
}

bool CZEMLogicWrapper::GetNMKFromString(const std::string& networkName, std::span<uint8_t, 16> nmk)
{
    try {
        return m_operation.GetNMKFromString(networkName, nmk);
    } catch (...) {
        return false;
    }
}

void CZEMLogicWrapper::RegisterStatusCallback(LogicStatusCBFn callback)
{
    try {
        m_interfaceInfo.InitializeOnce().SetLogCallback(callback);
        m_operation.RegisterLogCallback(callback);
    } catch (...) {
        // A callback that could not be stored leaves the lines dropped.
    }
}

int CZEMLogicWrapper::InitializeInterfaceInfo()
{
    try {
        return m_interfaceInfo.InitializeOnce().Initialize();
    } catch (...) {
        return LOGIC_EXCEPTION;
    }
}

// --- operations contained below ----------------------------------------------------

int CZEMLogicWrapper::SinglePoll(const std::vector<_MacAddress>& nicMacs)
{
    return m_operation.SinglePoll(nicMacs);
}

int CZEMLogicWrapper::GetLocalDeviceList(std::vector<sDeviceInfo>& list)
{
    return m_operation.GetLocalDeviceList(list);
}

int CZEMLogicWrapper::GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info)
{
    return m_operation.GetRemoteDeviceList(selection, info);
}

int CZEMLogicWrapper::GetNetworkName(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk)
{
    return m_operation.GetNetworkName(selection, nmk);
}

int CZEMLogicWrapper::SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName)
{
    return m_operation.SetLocalNMK(selection, networkName);
}

int CZEMLogicWrapper::SetNetworkName(const sDeviceSelection& selection, NetworkKeyView nmk)
{
    return m_operation.SetNetworkName(selection, nmk);
}

int CZEMLogicWrapper::ResetDevice(const sDeviceSelection& selection)
{
    return m_operation.ResetDevice(selection);
}

int CZEMLogicWrapper::FactoryDefaults(const sDeviceSelection& selection)
{
    return m_operation.FactoryDefaults(selection);
}

int CZEMLogicWrapper::SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property)
{
    return m_operation.SetDeviceProperty(selection, property);
}

int CZEMLogicWrapper::IsDefaultNMK(int chip, NetworkKeyView nmk)
{
    return m_operation.IsDefaultNMK(chip, nmk);
}

std::string CZEMLogicWrapper::GetDefaultNetworkName(int chip)
{
    return m_operation.GetDefaultNetworkName(chip);
}

int CZEMLogicWrapper::UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                                         const std::string& pibPath)
{
    return m_operation.UpgradeLocalDevice(selection, firmwarePath, pibPath);
}

int CZEMLogicWrapper::SetDevicePasword(const sDeviceSelection& selection, const _MacAddress& remote,
                                       NetworkKeyView nmk, const std::string& devicePassword)
{
    return m_operation.SetDevicePasword(selection, remote, nmk, devicePassword);
}

int CZEMLogicWrapper::AddDeviceUsingDAK(const sDeviceSelection& selection, NetworkKeyView nmk,
                                        const std::string& devicePassword, _MacAddress& added)
{
    return m_operation.AddDeviceUsingDAK(selection, nmk, devicePassword, added);
}

int CZEMLogicWrapper::SetMulticastAddress(const sDeviceSelection& selection, std::span<const PibAddress> addresses)
{
    return m_operation.SetMulticastAddress(selection, addresses);
}

int CZEMLogicWrapper::GetNNIConfig(const sDeviceSelection& selection, int& enable, int& sir)
{
    return m_operation.GetNNIConfig(selection, enable, sir);
}

int CZEMLogicWrapper::SetNNIConfig(const sDeviceSelection& selection, int enable, int sir)
{
    return m_operation.SetNNIConfig(selection, enable, sir);
}

int CZEMLogicWrapper::StartPollingForAPLocalDevices(int intervalMs)
{
    return m_operation.StartAPPoll(intervalMs);
}

int CZEMLogicWrapper::StopPollingForLocalAPDevices()
{
    return m_operation.StopPollingForLocalAPDevices();
}

void CZEMLogicWrapper::SetAPIdentity(const std::string& text)
{
    m_operation.SetAPIdentity(text);
}

// --- access points -------------------------------------------------------------------

void CZEMLogicWrapper::StartTimerThread()
{
    m_operation.StartTimerThread();
}

void CZEMLogicWrapper::RegisterRawFrameCallback()
{
    m_operation.RegisterRawFrameCallback();
}

void CZEMLogicWrapper::RegisterAPRxCallback()
{
    m_apClient.RegisterAPRxCallback();
}

int CZEMLogicWrapper::SetAPCommandLogFile(const std::string& path)
{
    return m_operation.SetAPCommandLogFile(path);
}

int CZEMLogicWrapper::GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& list)
{
    try {
        return m_operation.GetLocalAPDeviceList(list);
    } catch (...) {
        return LOGIC_EXCEPTION;
    }
}

int CZEMLogicWrapper::GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config)
{
    try {
        return m_apClient.GetTelnetSocketDataFrmDevice(request, config);
    } catch (...) {
        return LOGIC_EXCEPTION;
    }
}

int CZEMLogicWrapper::ReadAPConfig(const sAPRequest& request, const std::string& command, sAPConfigInfo& config)
{
    try {
        return m_apClient.ReadAPConfig(request, command, config);
    } catch (...) {
        return LOGIC_EXCEPTION;
    }
}

int CZEMLogicWrapper::SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings)
{
    try {
        return m_apClient.SetAPConfigData(request, settings);
    } catch (...) {
        return LOGIC_EXCEPTION;
    }
}

int CZEMLogicWrapper::BuildAPCommand(int kind, int paramId, const sAPConfigParam* settings, std::string& command,
                                     int& replyCount)
{
    return CAPCommandTable::BuildAPCommand(kind, paramId, settings, command, replyCount);
}

int CZEMLogicWrapper::ProcessAPResponse(sDeviceInfoEx* record, std::string_view block)
{
    std::lock_guard lock(m_operation.APLock());
    return m_apClient.Parser().ProcessAPResponse(record, block);
}

int CZEMLogicWrapper::GetParamIdForBeaconType(std::string_view beacon)
{
    return CAPCommandTable::GetParamIdForBeaconType(beacon);
}

int CZEMLogicWrapper::GetKeyParamIdForMode(std::string_view mode, std::string_view authMode)
{
    return CAPCommandTable::GetKeyParamIdForMode(mode, authMode);
}

int CZEMLogicWrapper::GetSecurityModeName(std::string_view beacon, std::string_view authMode, std::string& name)
{
    return CAPCommandTable::GetSecurityModeName(beacon, authMode, name);
}

void CZEMLogicWrapper::ReleaseAPEvent(CEvent* event)
{
    if (event != nullptr) {
        event->Set();
    }
}
