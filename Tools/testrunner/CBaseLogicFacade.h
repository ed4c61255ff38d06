#pragma once
// What the test suite asks of the device logic: the facade operations its
// test cases call. Production forwards to CZEMLogicWrapper; unit tests
// script the results.

#include <span>
#include <string>
#include <vector>

#include "devicelogic/comm/families/CDeviceOskel_ZEM.h"
#include "devicelogic/comm/frames/DeviceProperty.h"
#include "platform/SharedRecords.h"

class CBaseLogicFacade {
public:
    virtual ~CBaseLogicFacade() = default;

    // --- device server and local devices -----------------------------------
    virtual int InitializeAllEngines() = 0;
    virtual std::vector<sNICInfo> GetNICList() = 0;
    virtual int ListenOnNICs(const std::vector<_MacAddress>& nicMacs) = 0;
    virtual int SinglePoll(const std::vector<_MacAddress>& nicMacs) = 0;
    // Appends to `list`.
    virtual int GetLocalDeviceList(std::vector<sDeviceInfo>& list) = 0;
    virtual void ClearLocalDeviceList() = 0;
    virtual int StartPollingForAPLocalDevices(int intervalMs) = 0;
    virtual void StartTimerThread() = 0;

    // --- one device ------------------------------------------------------------
    virtual int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info) = 0;
    virtual int GetNetworkName(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk) = 0;
    virtual int SetNetworkName(const sDeviceSelection& selection, std::span<const uint8_t, 16> nmk) = 0;
    virtual int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName) = 0;
    virtual int FactoryDefaults(const sDeviceSelection& selection) = 0;
    virtual int ResetDevice(const sDeviceSelection& selection) = 0;
    virtual int UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                                   const std::string& pibPath) = 0;
    // Addresses in network byte order.
    virtual int SetMulticastAddress(const sDeviceSelection& selection, std::span<const PibAddress> addresses) = 0;
    virtual int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property) = 0;

    // Stops and joins the device logic's threads before the program ends.
    virtual void Shutdown() = 0;
};
