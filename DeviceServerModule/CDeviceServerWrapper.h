#pragma once
// Client MAC addresses: issues each client a locally administered MAC per
// interface, one that no other device server of the network namespace
// holds, sends by issued MAC, and hands captured frames to one callback.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "DeviceServerModule/CBaseMacClaims.h"
#include "DeviceServerModule/CNetworkInterfaceManager.h"
#include "platform/MacAddress.h"
#include "platform/SharedRecords.h"

class CDeviceServerWrapper {
public:
    // Gets (interface MAC, frame bytes) on the capture thread of the interface.
    using ReceiveCallback = std::function<int(_MacAddress, std::span<const std::uint8_t>)>;

    // A send refused because the frame is not of a captured Ethernet type.
    static constexpr int kSendRefusedType = 5;

    // `claims` must outlive the wrapper: it holds a claim for every issued MAC.
    CDeviceServerWrapper(CNetworkInterfaceManager& adapters, CBaseMacClaims& claims);
    virtual ~CDeviceServerWrapper() = default;
    CDeviceServerWrapper(const CDeviceServerWrapper&) = delete;
    CDeviceServerWrapper& operator=(const CDeviceServerWrapper&) = delete;

    // Opens the adapters and builds the index map ahead of Initialize, so
    // the program can give up its opening rights before any thread starts.
    void OpenAdapters();
    // Opens the adapters (unless OpenAdapters just did), builds the index
    // map, starts capture. Returns 0.
    int Initialize();
    // Stops capture and closes the adapters (threads joined). Returns 0.
    int Shutdown();
    void BuildNICIndexMap();
    void GetNICList(std::vector<sNICInfo>& list) const;
    // Frames each capture ring dropped, by interface name (counts wrap at 2^32).
    void GetCaptureDrops(std::vector<std::pair<std::string, std::uint32_t>>& drops) const;

    // 0 and a MAC free in every server of the namespace, claimed and
    // recorded for the interface; or 1 with `issued` untouched.
    [[nodiscard]] int AllocateSpoofedMAC(_MacAddress nicMac, _MacAddress& issued);
    // The same, with why none was issued in `error`: EADDRINUSE when every
    // candidate is held (here or elsewhere), else the claim's failure, such
    // as EMFILE when no descriptor is left (no further candidate is tried).
    [[nodiscard]] int AllocateSpoofedMAC(_MacAddress nicMac, _MacAddress& issued, int& error);
    [[nodiscard]] bool IsSpoofedMACInUse(_MacAddress mac) const;
    // Claims the MAC and records it for the interface: 0, or the claim's
    // errno (EADDRINUSE when another server holds it) with nothing recorded.
    [[nodiscard]] int AddSpoofedMAC(_MacAddress issued, _MacAddress nicMac);
    // Forgets the MAC and gives up its claim, so any server may issue it again.
    void RemoveSpoofedMAC(_MacAddress issued);
    // The adapter index of the interface the MAC was issued on; -1 when none.
    [[nodiscard]] int GetNICIndexOfSpoofedMAC(_MacAddress mac) const;

    // Sends on the interface of an issued MAC: 2 when the MAC is not issued,
    // 5 when the frame is not of a captured type, else the adapter's result.
    [[nodiscard]] int SendFrame(_MacAddress selector, std::span<const std::uint8_t> frame);

    int SetReceiveCallback(ReceiveCallback callback);
    // -1 with no callback or a null handle, else the callback's result.
    int DispatchReceivedFrame(CaptureHandle handle, std::span<const std::uint8_t> frame);

    [[nodiscard]] static std::string MacToString(const _MacAddress& mac) { return mac.ToString(); }

    // Tries per interface before giving up (candidates differ in the last byte).
    static constexpr int kMaxAllocationTries = 255;

private:
    struct Issued {
        _MacAddress nicMac;
        std::unique_ptr<CBaseMacClaims::Claim> claim;   // held as long as the MAC is issued
    };
    using MacKey = std::array<std::uint8_t, 6>;

    // AddSpoofedMAC under m_issuedLock.
    int AddLocked(const MacKey& key, _MacAddress issued, _MacAddress nicMac);

    CNetworkInterfaceManager& m_adapters;
    CBaseMacClaims& m_claims;

    mutable std::mutex m_issuedLock;
    // Keyed by the raw bytes, so the per-frame send lookup formats no text.
    [[nodiscard]] static MacKey KeyOf(const _MacAddress& mac) { return std::to_array(mac.addr); }

    std::map<MacKey, Issued> m_issued;   // guarded by m_issuedLock; issued MAC -> interface MAC and claim

    std::map<MacKey, int> m_indexOfNic;       // written by Initialize before any client, then read-only
    bool m_openedAhead = false;               // OpenAdapters ran and Initialize has not yet taken it

    mutable std::mutex m_callbackLock;
    std::shared_ptr<const ReceiveCallback> m_callback;   // guarded by m_callbackLock
};
