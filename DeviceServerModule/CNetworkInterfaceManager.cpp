#include "DeviceServerModule/CNetworkInterfaceManager.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

void CopyText(char (&field)[kRecordTextSize], const std::string& text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

} // namespace

CNetworkInterfaceManager::CNetworkInterfaceManager(CBasePcapWrapper& pcap) : m_pcap(pcap) {}

CNetworkInterfaceManager::~CNetworkInterfaceManager()
{
    // The tables must not go while a capture thread still runs on them.
    CloseAdapters();
}

void CNetworkInterfaceManager::OpenAdapters()
{
    CloseAdapters();
    std::vector<std::string> names;
    m_pcap.FindAllDevices(names);

    std::map<int, _sADAPTOR_INFO> adapters;
    int position = 0;
    for (const auto& name : names) {
        const int index = position++;
        _sADAPTOR_INFO info;
        if (!m_pcap.GetAdapterMAC(name, info.mac)) {
            continue;   // left out; its position goes to no other device
        }
        info.description = m_pcap.GetDescription(name);
        info.sourceName = name;
        info.macText = MacToString(info.mac);
        info.handle = m_pcap.Open(name);
        info.index = index;
        adapters.emplace(index, std::move(info));
    }

    std::unique_lock lock(m_lock);
    m_adapters = std::move(adapters);
    m_handles.clear();
    m_sendLocks.clear();
    for (const auto& [index, info] : m_adapters) {
        if (info.handle != nullptr) {
            m_handles[info.handle] = info.mac;
        }
        m_sendLocks.emplace(index, std::make_unique<std::mutex>());
    }
}

std::size_t CNetworkInterfaceManager::OpenAdapterCount() const
{
    std::shared_lock lock(m_lock);
    return m_handles.size();
}

void CNetworkInterfaceManager::CloseAdapters()
{
    BreakAllCaptureLoops();
    std::map<int, _sADAPTOR_INFO> adapters;
    std::map<int, std::unique_ptr<std::mutex>> sendLocks;
    {
        std::unique_lock lock(m_lock);
        adapters.swap(m_adapters);
        sendLocks.swap(m_sendLocks);
        m_handles.clear();
    }
    // Closing joins the capture thread, which may be waiting for m_lock in a
    // lookup, so it runs with the lock released.
    for (auto& [index, info] : adapters) {
        if (info.handle != nullptr) {
            m_pcap.Close(info.handle);
            info.handle = nullptr;
        }
    }
}

void CNetworkInterfaceManager::BreakAllCaptureLoops()
{
    std::shared_lock lock(m_lock);
    for (const auto& [index, info] : m_adapters) {
        m_pcap.BreakLoop(info.handle);
    }
}

void CNetworkInterfaceManager::BreakCaptureLoop(int index)
{
    std::shared_lock lock(m_lock);
    if (const auto it = m_adapters.find(index); it != m_adapters.end()) {
        m_pcap.BreakLoop(it->second.handle);
    }
}

void CNetworkInterfaceManager::StartCaptureThreads(FrameSink sink)
{
    std::shared_lock lock(m_lock);
    for (const auto& [index, info] : m_adapters) {
        m_pcap.StartCapture(info.handle, sink);
    }
}

int CNetworkInterfaceManager::SendFrame(int index, std::span<const std::uint8_t> frame)
{
    std::shared_lock lock(m_lock);
    const auto it = m_adapters.find(index);
    if (it == m_adapters.end()) {
        return kSendNoInterface;
    }
    if (it->second.handle == nullptr) {
        return kSendNotOpen;
    }
    std::array<std::uint8_t, kMinFrameLength> padded{};   // only a short frame is copied
    std::span<const std::uint8_t> out = frame;
    if (frame.size() < kMinFrameLength) {
        std::copy(frame.begin(), frame.end(), padded.begin());
        out = std::span<const std::uint8_t>(padded.data(), kMinFrameLength);
    }
    // The library's error text lives in the handle, so sends on one adapter
    // from several reader threads take turns.
    std::lock_guard sendLock(*m_sendLocks.at(index));
    return m_pcap.SendPacket(it->second.handle, out);
}

void CNetworkInterfaceManager::GetNICList(std::vector<sNICInfo>& list) const
{
    std::shared_lock lock(m_lock);
    for (const auto& [index, info] : m_adapters) {
        sNICInfo nic;
        nic.nicMac = info.mac;
        nic.index = info.index;
        CopyText(nic.description, info.description);
        CopyText(nic.name, info.sourceName);
        list.push_back(nic);
    }
}

void CNetworkInterfaceManager::GetCaptureDrops(std::vector<std::pair<std::string, std::uint32_t>>& drops) const
{
    std::shared_lock lock(m_lock);
    for (const auto& [index, info] : m_adapters) {
        std::uint32_t dropped = 0;
        if (info.handle != nullptr && m_pcap.GetDroppedFrames(info.handle, dropped)) {
            drops.emplace_back(info.sourceName, dropped);
        }
    }
}

int CNetworkInterfaceManager::GetMacOfHandle(CaptureHandle handle, _MacAddress& mac) const
{
    std::shared_lock lock(m_lock);
    const auto it = m_handles.find(handle);
    if (it == m_handles.end()) {
        return -1;
    }
    mac = it->second;
    return 0;
}
