#pragma once
// Fakes of the suite's two seams: a facade whose results the test scripts
// (every call logged), and OS services that record sleeps instead of sleeping.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CBaseLogicFacade.h"
#include "devicelogic/comm/families/ChipTraits.h"
#include "platform/CBaseOSCalls.h"

namespace quillontest {

inline _MacAddress MacOf(uint8_t last, uint8_t first = 0x00)
{
    return _MacAddress(std::array<uint8_t, 6>{first, 0xB0, 0x52, 0x00, 0x00, last}.data());
}

inline sDeviceInfo Device(uint8_t last, int32_t chip, const std::string& version, uint8_t nic = 0x10)
{
    sDeviceInfo d;
    d.deviceMac = MacOf(last);
    d.nicMac = MacOf(nic, 0x02);
    d.deviceId = chip;
    d.SetVersion(version);
    return d;
}

inline sNICInfo Nic(uint8_t last)
{
    sNICInfo n;
    n.nicMac = MacOf(last, 0x02);
    return n;
}

class FakeLogicFacade : public CBaseLogicFacade {
public:
    // Scripted results; each may look at the call log or the arguments.
    std::function<int()> initialize = [] { return 0; };
    std::vector<sNICInfo> nics{Nic(0x10)};
    int listenResult = 0;
    int pollResult = 0;
    int apPollResult = 0;
    // One local list per GetLocalDeviceList call, taken from the front; the last repeats.
    std::vector<std::pair<int, std::vector<sDeviceInfo>>> localLists{{0, {}}};
    std::function<int(sNetworkInfo&)> remoteList = [](sNetworkInfo&) { return 0; };
    std::function<int(std::span<uint8_t, 16>)> getNetworkName = [](std::span<uint8_t, 16> k) {
        std::fill(k.begin(), k.end(), uint8_t{0x5A});
        return 0;
    };
    int setNetworkNameResult = 0;
    std::function<int(const std::string&)> setLocalNMK = [](const std::string& name) {
        return name.size() < 4 || name.size() > 24 ? 14 : 0;
    };
    int factoryResult = 0;
    int resetResult = 0;
    std::function<int(const std::string&, const std::string&)> upgrade = [](const std::string& fw,
                                                                             const std::string& pib) {
        return fw.ends_with("Dummy") || pib.ends_with("Dummy") || fw.empty() || pib.empty() ? -1 : 0;
    };
    int multicastResult = 0;
    int propertyResult = 0;

    // What the suite asked for.
    std::vector<std::string> calls;
    std::vector<std::vector<_MacAddress>> listenedOn, polledOn;
    std::vector<sDeviceSelection> selections;
    std::vector<std::array<uint8_t, 16>> keysSet;
    std::vector<std::string> namesSet;
    std::vector<std::pair<std::string, std::string>> upgrades;
    std::vector<std::vector<PibAddress>> multicastSets;
    std::vector<sDeviceProperty> properties;
    int apInterval = 0;
    bool shutDown = false;

    size_t Count(const std::string& name) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), name)); }

    int InitializeAllEngines() override { calls.push_back("Init"); return initialize(); }
    std::vector<sNICInfo> GetNICList() override { calls.push_back("NICs"); return nics; }
    int ListenOnNICs(const std::vector<_MacAddress>& m) override
    {
        calls.push_back("Listen");
        listenedOn.push_back(m);
        return listenResult;
    }
    int SinglePoll(const std::vector<_MacAddress>& m) override
    {
        calls.push_back("Poll");
        polledOn.push_back(m);
        return pollResult;
    }
    int GetLocalDeviceList(std::vector<sDeviceInfo>& list) override
    {
        calls.push_back("LocalList");
        const auto [code, devices] = localLists.front();
        if (localLists.size() > 1) {
            localLists.erase(localLists.begin());
        }
        list.insert(list.end(), devices.begin(), devices.end());
        return code;
    }
    void ClearLocalDeviceList() override { calls.push_back("Clear"); }
    int StartPollingForAPLocalDevices(int intervalMs) override
    {
        calls.push_back("APPoll");
        apInterval = intervalMs;
        return apPollResult;
    }
    void StartTimerThread() override { calls.push_back("Timer"); }
    int GetRemoteDeviceList(const sDeviceSelection& s, sNetworkInfo& info) override
    {
        Selected("RemoteList", s);
        return remoteList(info);
    }
    int GetNetworkName(const sDeviceSelection& s, std::span<uint8_t, 16> nmk) override
    {
        Selected("GetNMK", s);
        return getNetworkName(nmk);
    }
    int SetNetworkName(const sDeviceSelection& s, std::span<const uint8_t, 16> nmk) override
    {
        Selected("SetNMK", s);
        std::array<uint8_t, 16> k{};
        std::copy(nmk.begin(), nmk.end(), k.begin());
        keysSet.push_back(k);
        return setNetworkNameResult;
    }
    int SetLocalNMK(const sDeviceSelection& s, const std::string& name) override
    {
        Selected("SetName", s);
        namesSet.push_back(name);
        return setLocalNMK(name);
    }
    int FactoryDefaults(const sDeviceSelection& s) override { Selected("Factory", s); return factoryResult; }
    int ResetDevice(const sDeviceSelection& s) override { Selected("Reset", s); return resetResult; }
    int UpgradeLocalDevice(const sDeviceSelection& s, const std::string& fw, const std::string& pib) override
    {
        Selected("Upgrade", s);
        upgrades.emplace_back(fw, pib);
        return upgrade(fw, pib);
    }
    int SetMulticastAddress(const sDeviceSelection& s, std::span<const PibAddress> addresses) override
    {
        Selected("Multicast", s);
        multicastSets.emplace_back(addresses.begin(), addresses.end());
        return multicastResult;
    }
    int SetDeviceProperty(const sDeviceSelection& s, const sDeviceProperty& p) override
    {
        Selected("Property", s);
        properties.push_back(p);
        return propertyResult;
    }
    void Shutdown() override { shutDown = true; }

private:
    void Selected(const char* name, const sDeviceSelection& s)
    {
        calls.emplace_back(name);
        selections.push_back(s);
    }
};

class FakeOSCalls : public CBaseOSCalls {
public:
    std::string moduleDirectory;
    std::map<std::pair<std::string, std::string>, std::string> settings;
    std::vector<uint32_t> sleeps;
    int serverStarts = 0;
    int timeTicks = 0;
    sServerReason startReason;
    sServerReason noInterfaceReason;

    std::string GetModuleDirectory(const char*) override { return moduleDirectory; }
    int StartDeviceServer() override { ++serverStarts; return 33; }
    sServerReason GetStartReason() override { return startReason; }
    sServerReason GetNoInterfaceReason() override { return noInterfaceReason; }
    std::string ReadTestSetting(const char* section, const char* key) override
    {
        auto it = settings.find({section, key});
        return it == settings.end() ? std::string() : it->second;
    }
    std::string GetDateTimeText() override { return "02-03-2014 (mm-dd-yyyy)  17:00:00.000"; }
    // A new second each call, so start and stop times differ.
    std::string GetTimeText() override
    {
        const int t = timeTicks++;
        char text[24];
        std::snprintf(text, sizeof text, "10:%02d:%02d.000", t / 60 % 60, t % 60);
        return text;
    }
    void SleepFor(uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
    long GetCurrentPid() override { return 1; }
    uint32_t GetMilliseconds() override { return 0; }
};

} // namespace quillontest
