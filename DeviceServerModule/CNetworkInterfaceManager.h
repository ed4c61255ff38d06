#pragma once
// The adapter table: every Ethernet interface with a readable MAC, opened
// once at start, one capture thread each, and sending by adapter index.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "DeviceServerModule/CBasePcapWrapper.h"
#include "platform/MacAddress.h"
#include "platform/SharedRecords.h"

// One entry of the adapter table. It does not own its handle: only
// CNetworkInterfaceManager::CloseAdapters closes handles.
struct _sADAPTOR_INFO {
    _MacAddress mac;
    int32_t index = -1;          // position in the device list; positions of left-out devices stay unused
    std::string macText;
    std::string sourceName;
    std::string description;
    CaptureHandle handle = nullptr;   // null when opening failed
};

// Results of the send path; none of them reaches a client.
enum SendFrameResult : int {
    kSendOk = 0,
    kSendNoInterface = 2,
    kSendNotOpen = 3,
    kSendException = 4,
};

class CNetworkInterfaceManager {
public:
    explicit CNetworkInterfaceManager(CBasePcapWrapper& pcap);
    virtual ~CNetworkInterfaceManager();
    CNetworkInterfaceManager(const CNetworkInterfaceManager&) = delete;
    CNetworkInterfaceManager& operator=(const CNetworkInterfaceManager&) = delete;

    // Closes what is open, then lists, reads MACs of and opens every device.
    void OpenAdapters();
    // Breaks every capture loop, joins the capture threads, closes the handles
    // and empties the tables.
    void CloseAdapters();
    void BreakAllCaptureLoops();
    void BreakCaptureLoop(int index);
    // One capture thread per open handle; frames go to the sink with the handle.
    void StartCaptureThreads(FrameSink sink);

    // Sends n bytes on the adapter, zero-padded to 60: 0 sent, 2 no such
    // index, 3 not open, else the capture library's failure.
    [[nodiscard]] int SendFrame(int index, std::span<const std::uint8_t> frame);

    // One record per adapter in index order; spoofedMac zero, texts cut at 255.
    void GetNICList(std::vector<sNICInfo>& list) const;
    // How many adapters of the table opened for capture.
    [[nodiscard]] std::size_t OpenAdapterCount() const;
    // Frames each open adapter's capture ring dropped since it was opened
    // (a count that wraps at 2^32), by interface name.
    void GetCaptureDrops(std::vector<std::pair<std::string, std::uint32_t>>& drops) const;
    // 0 and the MAC for a known handle; -1 and `mac` untouched otherwise.
    [[nodiscard]] int GetMacOfHandle(CaptureHandle handle, _MacAddress& mac) const;

    [[nodiscard]] static std::string MacToString(const _MacAddress& mac) { return mac.ToString(); }

    // Ethernet's minimum frame length without frame check sequence.
    static constexpr std::size_t kMinFrameLength = 60;

private:
    CBasePcapWrapper& m_pcap;
    mutable std::shared_mutex m_lock;
    std::map<int, _sADAPTOR_INFO> m_adapters;          // guarded by m_lock
    std::map<CaptureHandle, _MacAddress> m_handles;    // guarded by m_lock; built with the adapter table
    std::map<int, std::unique_ptr<std::mutex>> m_sendLocks;   // guarded by m_lock; one per adapter
};
