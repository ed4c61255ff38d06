#pragma once
// The device logic's one door to the comm module: forwards each powerline and
// timer operation, and builds and sends the LLDP identity frame.

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devicelogic/comm/CBaseCommModule.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "devicelogic/comm/frames/IdentityFrame.h"
#include "platform/CTimerManager.h"

class CCommModuleWrapper : public CBaseCommModule {
public:
    using ProcessIdFn = std::function<uint32_t()>;

    // Over the process-wide engine and timer manager.
    static CCommModuleWrapper& GetInstance();

    // `processId` defaults to the calling process's id.
    CCommModuleWrapper(CDeviceMMEManager& engine, CTimerManager& timers, ProcessIdFn processId = {});
    ~CCommModuleWrapper() override;
    CCommModuleWrapper(const CCommModuleWrapper&) = delete;
    CCommModuleWrapper& operator=(const CCommModuleWrapper&) = delete;

    // --- device server and discovery --------------------------------------
    [[nodiscard]] int InitializeDeviceServer() override { return m_engine.InitializeDeviceServer(); }
    void GetNICList(std::vector<sNICInfo>& list) override { m_engine.GetNICList(list); }
    [[nodiscard]] int ListenOnNICs(const std::vector<_MacAddress>& nicMacs) override
    {
        return m_engine.ListenOnNICs(nicMacs);
    }
    [[nodiscard]] int SendRawFrame(const _MacAddress& spoofedMac, std::span<const uint8_t> frame) override
    {
        return m_engine.SendFrame(spoofedMac, frame);
    }
    void SetStatusCallback(StatusFn cb) override { m_engine.SetStatusCallback(std::move(cb)); }
    void SetRawFrameCallback(RawFrameFn cb) override { m_engine.SetRawFrameCallback(std::move(cb)); }
    [[nodiscard]] int SinglePoll(const std::vector<_MacAddress>& nicMacs) override
    {
        return m_engine.SinglePoll(nicMacs);
    }
    int GetLocalDeviceList(std::vector<sDeviceInfo>& list) const override { return m_engine.GetLocalDeviceList(list); }
    void ClearLocalDeviceList() override { m_engine.ClearLocalDeviceList(); }
    [[nodiscard]] int GetDeviceVersion(const _MacAddress& nicMac, const _MacAddress& deviceMac,
                                       sDeviceInfo& info) override
    {
        return m_engine.GetDeviceVersion(nicMac, deviceMac, info);
    }

    // --- network and device keys -------------------------------------------
    [[nodiscard]] int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName) override
    {
        return m_engine.SetLocalNMK(selection, networkName);
    }
    [[nodiscard]] int SetNMK(const sDeviceSelection& selection, NetworkKeyView nmk) override
    {
        return m_engine.SetNMK(selection, nmk);
    }
    [[nodiscard]] int SetRemoteNMK(const sDeviceSelection& selection, const _MacAddress& remote, NetworkKeyView nmk,
                                   const std::string& devicePassword) override
    {
        return m_engine.SetRemoteNMK(selection, remote, nmk, devicePassword);
    }
    bool IsNMKDefault(DeviceChipId chip, NetworkKeyView nmk) const override { return m_engine.IsNMKDefault(chip, nmk); }
    bool IsNMKFromString(NetworkKeyView nmk, const std::string& networkName) const
    {
        return m_engine.IsNMKFromString(nmk, networkName);
    }
    bool GetNMKFromString(const std::string& networkName, sNetworkKey& nmk) const override
    {
        return m_engine.GetNMKFromString(networkName, nmk);
    }
    std::string GetDefaultNetworkName(DeviceChipId chip) const override { return m_engine.GetDefaultNetworkName(chip); }

    // --- firmware and parameter-block transfer ------------------------------
    [[nodiscard]] int UpgradeDevice(const sDeviceSelection& selection, sMMEParams& params) override
    {
        return m_engine.UpgradeDevice(selection, params);
    }
    [[nodiscard]] int WritePIB(const sDeviceSelection& selection, sPIBBuffer& pib, uint8_t option1, uint8_t option2,
                               int unused = 0) override
    {
        return m_engine.WritePIB(selection, pib, option1, option2, unused);
    }
    [[nodiscard]] int ReadPIB(const sDeviceSelection& selection, sPIBBuffer& pib) override
    {
        return m_engine.ReadPIB(selection, pib);
    }
    [[nodiscard]] int VerifyPIBImage(const sDeviceSelection& selection, std::span<const uint8_t> image,
                                     uint8_t& type) const override
    {
        return m_engine.VerifyPIBImage(selection, image, type);
    }
    [[nodiscard]] int VerifyFirmwareImage(const sDeviceSelection& selection, std::span<const uint8_t> image,
                                          uint8_t& type) const override
    {
        return m_engine.VerifyFirmwareImage(selection, image, type);
    }
    [[nodiscard]] int SetImageChecksum(const sDeviceSelection& selection, std::span<uint8_t> image) const
    {
        return m_engine.SetImageChecksum(selection, image);
    }

    // --- stations, resets and properties ------------------------------------
    [[nodiscard]] int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info) override
    {
        return m_engine.GetRemoteDeviceList(selection, info);
    }
    [[nodiscard]] int GetStationList(const sDeviceSelection& selection, uint8_t& startIndex, sNetworkInfo& info)
    {
        return m_engine.GetStationList(selection, startIndex, info);
    }
    [[nodiscard]] int ResetDevice(const sDeviceSelection& selection) override
    {
        return m_engine.ResetDevice(selection);
    }
    [[nodiscard]] int FactoryDefaults(const sDeviceSelection& selection) override
    {
        return m_engine.FactoryDefaults(selection);
    }
    [[nodiscard]] int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property) override
    {
        return m_engine.SetDeviceProperty(selection, property);
    }

    // --- timers -------------------------------------------------------------
    static int64_t GetTime() { return CTimerManager::GetTime(); }
    static std::string GetTimeStamp() { return CTimerManager::GetTimeStamp(); }
    uint32_t ProcessTimers() { return m_timers.ProcessTimers(); }
    int StartTimer(uint64_t& id, bool periodic, uint32_t periodMs, TimerCallback callback, void* arg)
    {
        return m_timers.StartTimer(id, periodic, periodMs, callback, arg);
    }
    void StopTimer(uint64_t id) { m_timers.StopTimer(id); }
    int GenerateTimerId(uint64_t& id) { return m_timers.GenerateTimerId(id); }

    // --- identity frame -----------------------------------------------------
    void SetIdentityText(const std::string& text) override;
    static bool HasIPAddress(std::span<const uint32_t> addresses) { return ::HasIPAddress(addresses); }
    // 0 with the 1514-byte frame; 1 when no address is non-zero (no frame);
    // 2 when the frame cannot be allocated. The first frame built fixes the
    // LAN MAC that every later chassis text names.
    [[nodiscard]] int BuildIdentityFrame(const _MacAddress& source, const _MacAddress& destination,
                                         std::span<const uint32_t> addresses, std::vector<uint8_t>& frame);
    // One broadcast identity frame per interface with an address, sent on its
    // issued MAC; the result of the last interface (1 for none or no address).
    [[nodiscard]] int SendIdentityFrames(std::span<const sIdentityInterface> interfaces) override;
    _MacAddress LanMac() const;

private:
    CDeviceMMEManager& m_engine;
    CTimerManager& m_timers;
    ProcessIdFn m_processId;

    mutable std::mutex m_identityLock;
    std::string m_identityText; // guarded by m_identityLock
    _MacAddress m_lanMac;       // guarded by m_identityLock
};
