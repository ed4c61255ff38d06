#include "CDeviceLogicForwarder.h"

#include "devicelogic/logic/CZEMLogicWrapper.h"

CDeviceLogicForwarder::CDeviceLogicForwarder(CZEMLogicWrapper* facade)
    : m_facade(facade != nullptr ? *facade : CZEMLogicWrapper::GetInstance())
{
}

int CDeviceLogicForwarder::InitializeAllEngines()
{
    return m_facade.InitializeAllEngines();
}

std::vector<sNICInfo> CDeviceLogicForwarder::GetNICList()
{
    return m_facade.GetNICList();
}

int CDeviceLogicForwarder::ListenOnNICs(const std::vector<_MacAddress>& nicMacs)
{
    return m_facade.ListenOnNICs(nicMacs);
}

int CDeviceLogicForwarder::InitializeInterfaceInfo()
{
    return m_facade.InitializeInterfaceInfo();
}

int CDeviceLogicForwarder::SinglePoll(const std::vector<_MacAddress>& nicMacs)
{
    return m_facade.SinglePoll(nicMacs);
}

int CDeviceLogicForwarder::GetLocalDeviceList(std::vector<sDeviceInfo>& devices)
{
    return m_facade.GetLocalDeviceList(devices);
}

int CDeviceLogicForwarder::GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& network)
{
    return m_facade.GetRemoteDeviceList(selection, network);
}

int CDeviceLogicForwarder::GetNetworkName(const sDeviceSelection& selection, NetworkKeyBytes nmk)
{
    return m_facade.GetNetworkName(selection, nmk);
}

int CDeviceLogicForwarder::IsDefaultNMK(int32_t chipId, ConstNetworkKeyBytes nmk)
{
    return m_facade.IsDefaultNMK(chipId, nmk);
}

std::string CDeviceLogicForwarder::GetDefaultNetworkName(int32_t chipId)
{
    return m_facade.GetDefaultNetworkName(chipId);
}

int CDeviceLogicForwarder::GetNNIConfig(const sDeviceSelection& selection, int& enable, int& sir)
{
    return m_facade.GetNNIConfig(selection, enable, sir);
}

bool CDeviceLogicForwarder::GetNMKFromString(const std::string& networkName, NetworkKeyBytes nmk)
{
    return m_facade.GetNMKFromString(networkName, nmk);
}

int CDeviceLogicForwarder::SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName)
{
    return m_facade.SetLocalNMK(selection, networkName);
}

int CDeviceLogicForwarder::SetDevicePasword(const sDeviceSelection& selection, const _MacAddress& remote,
                                            ConstNetworkKeyBytes nmk, const std::string& devicePassword)
{
    return m_facade.SetDevicePasword(selection, remote, nmk, devicePassword);
}

int CDeviceLogicForwarder::AddDeviceUsingDAK(const sDeviceSelection& selection, ConstNetworkKeyBytes nmk,
                                             const std::string& devicePassword, _MacAddress& added)
{
    return m_facade.AddDeviceUsingDAK(selection, nmk, devicePassword, added);
}

int CDeviceLogicForwarder::UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                                              const std::string& pibPath)
{
    return m_facade.UpgradeLocalDevice(selection, firmwarePath, pibPath);
}

int CDeviceLogicForwarder::ResetDevice(const sDeviceSelection& selection)
{
    return m_facade.ResetDevice(selection);
}

int CDeviceLogicForwarder::FactoryDefaults(const sDeviceSelection& selection)
{
    return m_facade.FactoryDefaults(selection);
}

int CDeviceLogicForwarder::SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property)
{
    return m_facade.SetDeviceProperty(selection, property);
}

int CDeviceLogicForwarder::SetMulticastAddress(const sDeviceSelection& selection,
                                               const std::vector<std::array<uint8_t, 4>>& groups)
{
    return m_facade.SetMulticastAddress(selection, groups);
}

int CDeviceLogicForwarder::SetNNIConfig(const sDeviceSelection& selection, int enable, int sir)
{
    return m_facade.SetNNIConfig(selection, enable, sir);
}

void CDeviceLogicForwarder::RegisterStatusCallback(StatusCallback callback)
{
    m_facade.RegisterStatusCallback(std::move(callback));
}

void CDeviceLogicForwarder::RegisterRawFrameCallback()
{
    m_facade.RegisterRawFrameCallback();
}

void CDeviceLogicForwarder::RegisterAPRxCallback()
{
    m_facade.RegisterAPRxCallback();
}

void CDeviceLogicForwarder::SetAPIdentity(const std::string& identity)
{
    m_facade.SetAPIdentity(identity);
}

int CDeviceLogicForwarder::SetAPCommandLogFile(const std::string& path)
{
    return m_facade.SetAPCommandLogFile(path);
}

int CDeviceLogicForwarder::StartPollingForAPLocalDevices(int intervalMs)
{
    return m_facade.StartPollingForAPLocalDevices(intervalMs);
}

int CDeviceLogicForwarder::StopPollingForLocalAPDevices()
{
    return m_facade.StopPollingForLocalAPDevices();
}

void CDeviceLogicForwarder::StartTimerThread()
{
    m_facade.StartTimerThread();
}

int CDeviceLogicForwarder::GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& devices)
{
    return m_facade.GetLocalAPDeviceList(devices);
}

int CDeviceLogicForwarder::GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config)
{
    return m_facade.GetTelnetSocketDataFrmDevice(request, config);
}

int CDeviceLogicForwarder::SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings)
{
    return m_facade.SetAPConfigData(request, settings);
}
