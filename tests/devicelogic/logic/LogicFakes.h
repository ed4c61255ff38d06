#pragma once
// Test doubles under the device logic: a scripted comm module (both halves),
// OS calls whose sleeps are recorded, and an interface table and watcher the
// test drives by hand.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devicelogic/comm/CBaseCommModule.h"
#include "devicelogic/logic/interfaces/CBaseAddressProvider.h"
#include "devicelogic/logic/interfaces/CBaseAddressWatcher.h"
#include "platform/CBaseOSCalls.h"

namespace logictest {

inline _MacAddress MacN(uint8_t a, uint8_t b = 0)
{
    const uint8_t bytes[6] = {0x00, 0xB0, 0x52, 0x00, a, b};
    return _MacAddress(bytes);
}

// Every call is logged by name; `throwing` makes every call throw; `results`
// scripts a call's result (0 otherwise).
class FakeCommModule : public CBaseCommModule, public CBaseCommModule_ZEM {
public:
    bool throwing = false;
    std::map<std::string, int> results;
    std::vector<sNICInfo> nics;
    // GetRemoteDeviceList answers these in turn, the last one again when they run out.
    std::deque<sNetworkInfo> stationLists;
    // GetDeviceVersion fills the answer kept under the destination's text.
    std::map<std::string, sDeviceInfo> versions;
    // SetRemoteNMK's result per destination text (the `results` entry otherwise).
    std::map<std::string, int> remoteKeyResults;
    sPIBBuffer pibRead; // what ReadPIB hands out

    std::vector<std::string> Calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    size_t Count(const std::string& name) const
    {
        std::lock_guard lock(m_lock);
        return static_cast<size_t>(std::count(m_calls.begin(), m_calls.end(), name));
    }
    // What an upgrade was handed.
    std::vector<uint8_t> upgradedFirmware, upgradedPib;
    std::vector<_MacAddress> remoteKeyTargets;
    std::vector<sPIBBuffer> pibsWritten;
    StatusFn statusCallback;
    std::string identityText;

    // Identity sends: the interfaces of each, and the thread that sent it.
    struct IdentitySend {
        std::vector<sIdentityInterface> interfaces;
        std::thread::id thread;
        uint64_t sleptBefore = 0; // the fake clock's total when it was sent
    };
    std::vector<IdentitySend> IdentitySends() const
    {
        std::lock_guard lock(m_lock);
        return m_identity;
    }
    // Waits until `n` identity sends were made.
    bool AwaitIdentitySends(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_identity.size() >= n; });
    }
    std::function<uint64_t()> clock; // read for sleptBefore
    RawFrameFn rawFrameCallback;     // as the logic registered it

    int InitializeDeviceServer() override { return Call("InitializeDeviceServer"); }
    void GetNICList(std::vector<sNICInfo>& list) override
    {
        Call("GetNICList");
        list = nics;
    }
    int ListenOnNICs(const std::vector<_MacAddress>&) override { return Call("ListenOnNICs"); }
    int SendRawFrame(const _MacAddress&, std::span<const uint8_t>) override { return Call("SendRawFrame"); }
    void SetStatusCallback(StatusFn cb) override
    {
        Call("SetStatusCallback");
        statusCallback = std::move(cb);
    }
    void SetRawFrameCallback(RawFrameFn cb) override
    {
        Call("SetRawFrameCallback");
        rawFrameCallback = std::move(cb);
    }
    int SinglePoll(const std::vector<_MacAddress>&) override { return Call("SinglePoll"); }
    int GetLocalDeviceList(std::vector<sDeviceInfo>&) const override { return Call("GetLocalDeviceList"); }
    void ClearLocalDeviceList() override { Call("ClearLocalDeviceList"); }
    int GetDeviceVersion(const _MacAddress&, const _MacAddress& deviceMac, sDeviceInfo& info) override
    {
        const int r = Call("GetDeviceVersion");
        if (const auto it = versions.find(deviceMac.ToString()); it != versions.end()) {
            info = it->second;
        }
        return r;
    }
    int SetLocalNMK(const sDeviceSelection&, const std::string&) override { return Call("SetLocalNMK"); }
    int SetNMK(const sDeviceSelection&, NetworkKeyView) override { return Call("SetNMK"); }
    int SetRemoteNMK(const sDeviceSelection&, const _MacAddress& remote, NetworkKeyView,
                     const std::string&) override
    {
        const int r = Call("SetRemoteNMK");
        remoteKeyTargets.push_back(remote);
        const auto it = remoteKeyResults.find(remote.ToString());
        return it != remoteKeyResults.end() ? it->second : r;
    }
    bool IsNMKDefault(DeviceChipId, NetworkKeyView) const override { return Call("IsNMKDefault") != 0; }
    bool GetNMKFromString(const std::string&, sNetworkKey& nmk) const override
    {
        std::fill(std::begin(nmk.bytes), std::end(nmk.bytes), 0x5A);
        return Call("GetNMKFromString") == 0;
    }
    std::string GetDefaultNetworkName(DeviceChipId) const override
    {
        Call("GetDefaultNetworkName");
        return "HomePlugAV";
    }
    int UpgradeDevice(const sDeviceSelection&, sMMEParams& params) override
    {
        const int r = Call("UpgradeDevice");
        upgradedFirmware.assign(params.firmwareImage, params.firmwareImage + params.firmwareLength);
        upgradedPib.assign(params.pibImage, params.pibImage + params.pibLength);
        return r;
    }
    int WritePIB(const sDeviceSelection&, sPIBBuffer& pib, uint8_t, uint8_t, int) override
    {
        const int r = Call("WritePIB");
        pibsWritten.push_back(pib);
        return r;
    }
    int ReadPIB(const sDeviceSelection&, sPIBBuffer& pib) override
    {
        const int r = Call("ReadPIB");
        if (r == 0) {
            pib = pibRead;
        }
        return r;
    }
    int VerifyPIBImage(const sDeviceSelection&, std::span<const uint8_t>, uint8_t&) const override
    {
        return Call("VerifyPIBImage");
    }
    int VerifyFirmwareImage(const sDeviceSelection&, std::span<const uint8_t>, uint8_t&) const override
    {
        return Call("VerifyFirmwareImage");
    }
    int GetRemoteDeviceList(const sDeviceSelection&, sNetworkInfo& info) override
    {
        const int r = Call("GetRemoteDeviceList");
        std::lock_guard lock(m_lock);
        if (!stationLists.empty()) {
            info = stationLists.front();
            if (stationLists.size() > 1) {
                stationLists.pop_front();
            }
        }
        return r;
    }
    int ResetDevice(const sDeviceSelection&) override { return Call("ResetDevice"); }
    int FactoryDefaults(const sDeviceSelection&) override { return Call("FactoryDefaults"); }
    int SetDeviceProperty(const sDeviceSelection&, const sDeviceProperty&) override
    {
        return Call("SetDeviceProperty");
    }
    void SetIdentityText(const std::string& text) override
    {
        Call("SetIdentityText");
        identityText = text;
    }
    int SendIdentityFrames(std::span<const sIdentityInterface> interfaces) override
    {
        const int r = Call("SendIdentityFrames");
        {
            std::lock_guard lock(m_lock);
            m_identity.push_back({{interfaces.begin(), interfaces.end()}, std::this_thread::get_id(),
                                  clock ? clock() : 0});
        }
        m_changed.notify_all();
        return r;
    }

    int GetNMKFromPIB(const sDeviceSelection&, std::span<uint8_t, 16> nmk) override
    {
        std::fill(nmk.begin(), nmk.end(), 0x11);
        return Call("GetNMKFromPIB");
    }
    int UpdateMulticastList(const sDeviceSelection&, sPIBBuffer&, std::span<const PibAddress>) override
    {
        return Call("UpdateMulticastList");
    }
    int GetNNIConfig(const sDeviceSelection&, sPIBBuffer&, int& enable, int& threshold) override
    {
        enable = 1;
        threshold = 20;
        return Call("GetNNIConfig");
    }
    int SetNNIConfig(const sDeviceSelection&, sPIBBuffer&, int, int) override { return Call("SetNNIConfig"); }

private:
    int Call(const std::string& name) const
    {
        {
            std::lock_guard lock(m_lock);
            m_calls.push_back(name);
        }
        if (throwing) {
            throw std::runtime_error("fake comm module: " + name);
        }
        const auto it = results.find(name);
        return it != results.end() ? it->second : 0;
    }

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    mutable std::vector<std::string> m_calls;   // guarded by m_lock
    std::vector<IdentitySend> m_identity;       // guarded by m_lock
};

// Sleeps are recorded and pass at once (after a real millisecond, so a loop
// that sleeps never spins); the total is the fake clock.
class FakeOSCalls : public CBaseOSCalls {
public:
    std::vector<uint32_t> Sleeps() const
    {
        std::lock_guard lock(m_lock);
        return m_sleeps;
    }
    uint64_t Slept() const { return m_total; }

    std::string GetModuleDirectory(const char*) override { return {}; }
    int StartDeviceServer() override { return 0; }
    sServerReason GetStartReason() override { return {}; }
    sServerReason GetNoInterfaceReason() override { return {}; }
    std::string ReadTestSetting(const char*, const char*) override { return {}; }
    std::string GetDateTimeText() override { return {}; }
    std::string GetTimeText() override { return {}; }
    void SleepFor(uint32_t milliseconds) override
    {
        {
            std::lock_guard lock(m_lock);
            m_sleeps.push_back(milliseconds);
        }
        m_total += milliseconds;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    long GetCurrentPid() override { return 1; }
    uint32_t GetMilliseconds() override { return static_cast<uint32_t>(m_total.load()); }

private:
    mutable std::mutex m_lock;
    std::vector<uint32_t> m_sleeps; // guarded by m_lock
    std::atomic<uint64_t> m_total{0};
};

// The system's interface table as the test sets it.
class FakeAddressProvider : public CBaseAddressProvider {
public:
    void Set(std::vector<sOSInterface> table)
    {
        std::lock_guard lock(m_lock);
        m_table = std::move(table);
    }
    void SetUnreadable(bool unreadable) { m_unreadable = unreadable; }

    int ReadInterfaces(std::vector<sOSInterface>& table) override
    {
        std::lock_guard lock(m_lock);
        if (m_unreadable) {
            table.clear();
            return kAddressTableUnreadable;
        }
        table = m_table;
        return kAddressTableRead;
    }

private:
    std::mutex m_lock;
    std::vector<sOSInterface> m_table; // guarded by m_lock
    std::atomic<bool> m_unreadable{false};
};

// A watcher the test fires by hand, on its own thread.
class FakeAddressWatcher : public CBaseAddressWatcher {
public:
    int starts = 0;

    bool Start(EventFn onEvent) override
    {
        ++starts;
        m_onEvent = std::move(onEvent);
        m_running = true;
        return true;
    }
    void Stop() override { m_running = false; }
    bool Running() const override { return m_running; }
    void Fire(AddressEvent event) { m_onEvent(event); }

private:
    EventFn m_onEvent;
    std::atomic<bool> m_running{false};
};

} // namespace logictest
