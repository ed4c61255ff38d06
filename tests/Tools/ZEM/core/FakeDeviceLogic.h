#pragma once
// A scripted device logic for the core's tests: results and lists set by the
// test, every call recorded in order, and a watch that no two device calls
// of the worker ever overlap.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tools/ZEM/core/IDeviceLogic.h"

namespace zemtest {

class FakeDeviceLogic : public IDeviceLogic
{
public:
    // --- script -----------------------------------------------------------------
    std::map<std::string, int> results;              // by call name; 0 when not set
    std::vector<sNICInfo> nics;
    std::vector<std::vector<sDeviceInfo>> localReads;  // one per read; the last repeats
    sNetworkInfo network;
    std::array<uint8_t, 16> deviceKey{};
    int isDefault = 1;
    std::string defaultName = "HomePlugAV";
    int nniEnable = 0;
    int nniSir = 0;
    _MacAddress addedMac;
    std::vector<sDeviceInfoEx> aps;
    sAPConfigInfo apConfig;
    bool nmkFromStringOk = true;
    std::chrono::milliseconds callTime{0};          // each device call lasts this long
    std::function<void(const std::string&)> onCall;  // runs inside each call

    // --- record -------------------------------------------------------------------
    struct Call
    {
        std::string name;
        std::string detail;
        sDeviceSelection selection;
        std::thread::id thread;  // the caller's
    };
    std::vector<Call> Calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Call& c : Calls()) {
            names.push_back(c.name);
        }
        return names;
    }
    int Count(const std::string& name) const
    {
        const auto names = Names();
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }
    int MostAtOnce() const { return m_most.load(); }
    StatusCallback status;
    sDeviceProperty lastProperty;
    std::vector<std::array<uint8_t, 4>> lastGroups;
    sAPConfigParam lastSettings;

    // --- IDeviceLogic ---------------------------------------------------------------
    int InitializeAllEngines() override { return Device("InitializeAllEngines", ""); }
    std::vector<sNICInfo> GetNICList() override
    {
        Device("GetNICList", "");
        return nics;
    }
    int ListenOnNICs(const std::vector<_MacAddress>&) override { return Device("ListenOnNICs", ""); }
    int InitializeInterfaceInfo() override { return Device("InitializeInterfaceInfo", ""); }
    int SinglePoll(const std::vector<_MacAddress>& macs) override
    {
        std::string detail;
        for (const auto& m : macs) {
            detail += m.ToString() + ";";
        }
        return Device("SinglePoll", detail);
    }
    int GetLocalDeviceList(std::vector<sDeviceInfo>& devices) override
    {
        const int result = Device("GetLocalDeviceList", "");
        std::lock_guard guard(m_lock);
        if (!localReads.empty()) {
            const auto& read = localReads[std::min(m_localRead, localReads.size() - 1)];
            devices.insert(devices.end(), read.begin(), read.end());
            ++m_localRead;
        }
        return result;
    }
    int GetRemoteDeviceList(const sDeviceSelection& s, sNetworkInfo& out) override
    {
        const int result = Device("GetRemoteDeviceList", "", s);
        out = network;
        return result;
    }
    int GetNetworkName(const sDeviceSelection& s, NetworkKeyBytes nmk) override
    {
        const int result = Device("GetNetworkName", "", s);
        std::copy(deviceKey.begin(), deviceKey.end(), nmk.begin());
        return result;
    }
    int IsDefaultNMK(int32_t chip, ConstNetworkKeyBytes) override
    {
        Record("IsDefaultNMK", std::to_string(chip));
        return isDefault;
    }
    std::string GetDefaultNetworkName(int32_t chip) override
    {
        Record("GetDefaultNetworkName", std::to_string(chip));
        return defaultName;
    }
    int GetNNIConfig(const sDeviceSelection& s, int& enable, int& sir) override
    {
        const int result = Device("GetNNIConfig", "", s);
        if (result == 0) {
            enable = nniEnable;
            sir = nniSir;
        }
        return result;
    }
    bool GetNMKFromString(const std::string& name, NetworkKeyBytes nmk) override
    {
        Record("GetNMKFromString", name);
        std::fill(nmk.begin(), nmk.end(), static_cast<uint8_t>(name.size()));
        return nmkFromStringOk;
    }
    int SetLocalNMK(const sDeviceSelection& s, const std::string& name) override
    {
        return Device("SetLocalNMK", name, s);
    }
    int SetDevicePasword(const sDeviceSelection& s, const _MacAddress& remote, ConstNetworkKeyBytes,
                         const std::string& password) override
    {
        const std::string name = "SetDevicePasword:" + remote.ToString();
        const int result = Device("SetDevicePasword", remote.ToString() + " " + password, s);
        std::lock_guard guard(m_lock);
        const auto it = results.find(name);
        return it != results.end() ? it->second : result;
    }
    int AddDeviceUsingDAK(const sDeviceSelection& s, ConstNetworkKeyBytes, const std::string& password,
                          _MacAddress& added) override
    {
        const int result = Device("AddDeviceUsingDAK", password, s);
        added = addedMac;
        return result;
    }
    int UpgradeLocalDevice(const sDeviceSelection& s, const std::string& fw, const std::string& pib) override
    {
        return Device("UpgradeLocalDevice", fw + " " + pib, s);
    }
    int ResetDevice(const sDeviceSelection& s) override { return Device("ResetDevice", "", s); }
    int FactoryDefaults(const sDeviceSelection& s) override { return Device("FactoryDefaults", "", s); }
    int SetDeviceProperty(const sDeviceSelection& s, const sDeviceProperty& property) override
    {
        {
            std::lock_guard guard(m_lock);
            lastProperty = property;
        }
        return Device("SetDeviceProperty", "", s);
    }
    int SetMulticastAddress(const sDeviceSelection& s, const std::vector<std::array<uint8_t, 4>>& groups) override
    {
        {
            std::lock_guard guard(m_lock);
            lastGroups = groups;
        }
        return Device("SetMulticastAddress", "", s);
    }
    int SetNNIConfig(const sDeviceSelection& s, int enable, int sir) override
    {
        return Device("SetNNIConfig", std::to_string(enable) + " " + std::to_string(sir), s);
    }
    void RegisterStatusCallback(StatusCallback callback) override
    {
        Record("RegisterStatusCallback", "");
        std::lock_guard guard(m_lock);
        status = std::move(callback);
    }
    void RegisterRawFrameCallback() override { Record("RegisterRawFrameCallback", ""); }
    void RegisterAPRxCallback() override { Record("RegisterAPRxCallback", ""); }
    void SetAPIdentity(const std::string& identity) override { Record("SetAPIdentity", identity); }
    int SetAPCommandLogFile(const std::string& path) override
    {
        Record("SetAPCommandLogFile", path);
        return 1;
    }
    int StartPollingForAPLocalDevices(int interval) override
    {
        Record("StartPollingForAPLocalDevices", std::to_string(interval));
        return 0;
    }
    int StopPollingForLocalAPDevices() override
    {
        Record("StopPollingForLocalAPDevices", "");
        return 0;
    }
    void StartTimerThread() override { Record("StartTimerThread", ""); }
    int GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& devices) override
    {
        Record("GetLocalAPDeviceList", "");
        std::lock_guard guard(m_lock);
        devices.insert(devices.end(), aps.begin(), aps.end());
        return 0;
    }
    int GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config) override
    {
        const int result = Device("GetTelnetSocketDataFrmDevice", request.apMac.ToString());
        config = apConfig;
        return result;
    }
    int SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings) override
    {
        {
            std::lock_guard guard(m_lock);
            lastSettings = settings;
        }
        return Device("SetAPConfigData", request.apMac.ToString());
    }

    // Calls the registered status callback as the device logic would.
    void SendStatus(int type, const std::string& text)
    {
        StatusCallback callback;
        {
            std::lock_guard guard(m_lock);
            callback = status;
        }
        if (callback) {
            callback(type, text);
        }
    }

private:
    void Record(const std::string& name, const std::string& detail, const sDeviceSelection& s = {})
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back({name, detail, s, std::this_thread::get_id()});
    }
    // A device call: recorded, watched for overlap, lasting callTime.
    int Device(const std::string& name, const std::string& detail, const sDeviceSelection& s = {})
    {
        Record(name, detail, s);
        const int now = ++m_inFlight;
        int most = m_most.load();
        while (now > most && !m_most.compare_exchange_weak(most, now)) {
        }
        if (onCall) {
            onCall(name);
        }
        if (callTime.count() > 0) {
            std::this_thread::sleep_for(callTime);
        }
        --m_inFlight;
        std::lock_guard guard(m_lock);
        const auto it = results.find(name);
        return it != results.end() ? it->second : 0;
    }

    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    size_t m_localRead = 0;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_most{0};
};

} // namespace zemtest
