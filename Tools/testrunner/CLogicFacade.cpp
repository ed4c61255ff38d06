#include "CLogicFacade.h"

#include "devicelogic/logic/CZEMLogicWrapper.h"

namespace {

CZEMLogicWrapper& Facade(bool& used)
{
    used = true;
    return CZEMLogicWrapper::GetInstance();
}

} // namespace

int CLogicFacade::InitializeAllEngines() { return Facade(m_used).InitializeAllEngines(); }

std::vector<sNICInfo> CLogicFacade::GetNICList() { return Facade(m_used).GetNICList(); }

int CLogicFacade::ListenOnNICs(const std::vector<_MacAddress>& nicMacs)
{
    return Facade(m_used).ListenOnNICs(nicMacs);
}

int CLogicFacade::SinglePoll(const std::vector<_MacAddress>& nicMacs) { return Facade(m_used).SinglePoll(nicMacs); }

int CLogicFacade::GetLocalDeviceList(std::vector<sDeviceInfo>& list)
{
    return Facade(m_used).GetLocalDeviceList(list);
}

void CLogicFacade::ClearLocalDeviceList() { Facade(m_used).ClearLocalDeviceList(); }

int CLogicFacade::StartPollingForAPLocalDevices(int intervalMs)
{
    return Facade(m_used).StartPollingForAPLocalDevices(intervalMs);
}

void CLogicFacade::StartTimerThread() { Facade(m_used).StartTimerThread(); }

int CLogicFacade::GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info)
{
    return Facade(m_used).GetRemoteDeviceList(selection, info);
}

int CLogicFacade::GetNetworkName(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk)
{
    return Facade(m_used).GetNetworkName(selection, nmk);
}

int CLogicFacade::SetNetworkName(const sDeviceSelection& selection, std::span<const uint8_t, 16> nmk)
{
    return Facade(m_used).SetNetworkName(selection, nmk);
}

int CLogicFacade::SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName)
{
    return Facade(m_used).SetLocalNMK(selection, networkName);
}

int CLogicFacade::FactoryDefaults(const sDeviceSelection& selection)
{
    return Facade(m_used).FactoryDefaults(selection);
}

int CLogicFacade::ResetDevice(const sDeviceSelection& selection) { return Facade(m_used).ResetDevice(selection); }

int CLogicFacade::UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                                     const std::string& pibPath)
{
    return Facade(m_used).UpgradeLocalDevice(selection, firmwarePath, pibPath);
}

int CLogicFacade::SetMulticastAddress(const sDeviceSelection& selection, std::span<const PibAddress> addresses)
{
    return Facade(m_used).SetMulticastAddress(selection, addresses);
}

int CLogicFacade::SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property)
{
    return Facade(m_used).SetDeviceProperty(selection, property);
}

void CLogicFacade::Shutdown()
{
    if (m_used) {
        CZEMLogicWrapper::GetInstance().Shutdown();
    }
}
