#pragma once
// What the device logic needs of the comm module, in two halves that the two
// wrappers implement, so the logic can run over a fake in tests.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "devicelogic/comm/families/CDeviceOskel.h"
#include "devicelogic/comm/families/CDeviceOskel_ZEM.h"
#include "devicelogic/comm/frames/CommRecords.h"
#include "devicelogic/comm/frames/DeviceProperty.h"
#include "devicelogic/comm/frames/IdentityFrame.h"
#include "devicelogic/comm/frames/PIBBuffer.h"

// The powerline, raw-frame and identity-frame operations (CCommModuleWrapper).
class CBaseCommModule {
public:
    using StatusFn = std::function<void(int type, const std::string& text)>;
    // Destination MAC as the frame message carries it, the frame; 0 consumes it.
    using RawFrameFn = std::function<int(const _MacAddress& destination, std::span<const uint8_t> frame)>;

    virtual ~CBaseCommModule() = default;

    // --- device server and discovery --------------------------------------
    [[nodiscard]] virtual int InitializeDeviceServer() = 0;
    virtual void GetNICList(std::vector<sNICInfo>& list) = 0;
    [[nodiscard]] virtual int ListenOnNICs(const std::vector<_MacAddress>& nicMacs) = 0;
    [[nodiscard]] virtual int SendRawFrame(const _MacAddress& spoofedMac, std::span<const uint8_t> frame) = 0;
    virtual void SetStatusCallback(StatusFn cb) = 0;
    virtual void SetRawFrameCallback(RawFrameFn cb) = 0;
    [[nodiscard]] virtual int SinglePoll(const std::vector<_MacAddress>& nicMacs) = 0;
    // Appends to `list`.
    virtual int GetLocalDeviceList(std::vector<sDeviceInfo>& list) const = 0;
    virtual void ClearLocalDeviceList() = 0;
    [[nodiscard]] virtual int GetDeviceVersion(const _MacAddress& nicMac, const _MacAddress& deviceMac,
                                               sDeviceInfo& info) = 0;

    // --- network and device keys -------------------------------------------
    [[nodiscard]] virtual int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName) = 0;
    [[nodiscard]] virtual int SetNMK(const sDeviceSelection& selection, NetworkKeyView nmk) = 0;
    [[nodiscard]] virtual int SetRemoteNMK(const sDeviceSelection& selection, const _MacAddress& remote,
                                           NetworkKeyView nmk, const std::string& devicePassword) = 0;
    virtual bool IsNMKDefault(DeviceChipId chip, NetworkKeyView nmk) const = 0;
    virtual bool GetNMKFromString(const std::string& networkName, sNetworkKey& nmk) const = 0;
    virtual std::string GetDefaultNetworkName(DeviceChipId chip) const = 0;

    // --- firmware and parameter-block transfer ------------------------------
    [[nodiscard]] virtual int UpgradeDevice(const sDeviceSelection& selection, sMMEParams& params) = 0;
    [[nodiscard]] virtual int WritePIB(const sDeviceSelection& selection, sPIBBuffer& pib, uint8_t option1,
                                       uint8_t option2, int unused = 0) = 0;
    [[nodiscard]] virtual int ReadPIB(const sDeviceSelection& selection, sPIBBuffer& pib) = 0;
    // 0 good, 52 another chip's image, else refused.
    [[nodiscard]] virtual int VerifyPIBImage(const sDeviceSelection& selection, std::span<const uint8_t> image,
                                             uint8_t& type) const = 0;
    [[nodiscard]] virtual int VerifyFirmwareImage(const sDeviceSelection& selection,
                                                  std::span<const uint8_t> image, uint8_t& type) const = 0;

    // --- stations, resets and properties ------------------------------------
    [[nodiscard]] virtual int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info) = 0;
    [[nodiscard]] virtual int ResetDevice(const sDeviceSelection& selection) = 0;
    [[nodiscard]] virtual int FactoryDefaults(const sDeviceSelection& selection) = 0;
    [[nodiscard]] virtual int SetDeviceProperty(const sDeviceSelection& selection,
                                                const sDeviceProperty& property) = 0;

    // --- identity frame -----------------------------------------------------
    virtual void SetIdentityText(const std::string& text) = 0;
    // One broadcast identity frame per interface with an address; the result
    // of the last interface (1 for none or no address).
    [[nodiscard]] virtual int SendIdentityFrames(std::span<const sIdentityInterface> interfaces) = 0;
};

// The main application's PIB operations (CCommModuleWrapper_ZEM).
class CBaseCommModule_ZEM {
public:
    virtual ~CBaseCommModule_ZEM() = default;

    [[nodiscard]] virtual int GetNMKFromPIB(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk) = 0;
    [[nodiscard]] virtual int UpdateMulticastList(const sDeviceSelection& selection, sPIBBuffer& pib,
                                                  std::span<const PibAddress> addresses) = 0;
    [[nodiscard]] virtual int GetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int& enable,
                                           int& threshold) = 0;
    [[nodiscard]] virtual int SetNNIConfig(const sDeviceSelection& selection, sPIBBuffer& pib, int enable,
                                           int threshold) = 0;
};
