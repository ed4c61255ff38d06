#pragma once
// A capture layer without a network: a scripted device list, recorded sends,
// and frames pushed into the capture sink by the test.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DeviceServerModule/CBasePcapWrapper.h"

class FakePcapWrapper final : public CBasePcapWrapper {
public:
    struct Device {
        std::string name;
        std::string description;
        bool macReadable = true;
        _MacAddress mac;
        bool opens = true;
    };
    struct Sent {
        std::string device;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<Device> devices;
    int sendResult = 0;
    std::atomic<int> opened{0};
    std::atomic<std::uint32_t> ringDrops{0};   // reported for every open handle

    bool GetAdapterMAC(const std::string& sourceName, _MacAddress& mac) override
    {
        const Device* d = Find(sourceName);
        if (d == nullptr || !d->macReadable) {
            return false;
        }
        mac = d->mac;
        return true;
    }
    void BreakLoop(CaptureHandle) override {}
    void Close(CaptureHandle handle) override
    {
        std::lock_guard lock(m_lock);
        m_sinks.erase(handle);
        m_closed.insert(handle);
    }
    void FindAllDevices(std::vector<std::string>& names) override
    {
        for (const auto& d : devices) {
            names.push_back(d.name);
        }
    }
    std::string GetDescription(const std::string& sourceName) override
    {
        const Device* d = Find(sourceName);
        return d != nullptr ? d->description : std::string();
    }
    CaptureHandle Open(const std::string& sourceName) override
    {
        ++opened;
        const Device* d = Find(sourceName);
        // The device's own address is a handle that is unique and stable.
        return d != nullptr && d->opens ? const_cast<Device*>(d) : nullptr;
    }
    void StartCapture(CaptureHandle handle, FrameSink sink) override
    {
        if (handle != nullptr) {
            std::lock_guard lock(m_lock);
            m_sinks[handle] = std::move(sink);
        }
    }
    int SendPacket(CaptureHandle handle, std::span<const std::uint8_t> frame) override
    {
        std::lock_guard lock(m_lock);
        sent.push_back({static_cast<Device*>(handle)->name, {frame.begin(), frame.end()}});
        return sendResult;
    }

    bool GetDroppedFrames(CaptureHandle, std::uint32_t& dropped) override
    {
        dropped = ringDrops;
        return true;
    }

    // Delivers a frame as if captured on the named device.
    void Capture(const std::string& device, std::span<const std::uint8_t> frame)
    {
        FrameSink sink;
        CaptureHandle handle = const_cast<Device*>(Find(device));
        {
            std::lock_guard lock(m_lock);
            const auto it = m_sinks.find(handle);
            if (it == m_sinks.end()) {
                return;
            }
            sink = it->second;
        }
        sink(handle, frame);
    }
    std::vector<Sent> TakeSent()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(sent, {});
    }
    std::size_t CapturingCount()
    {
        std::lock_guard lock(m_lock);
        return m_sinks.size();
    }
    bool WasClosed(const std::string& device)
    {
        std::lock_guard lock(m_lock);
        return m_closed.contains(const_cast<Device*>(Find(device)));
    }

private:
    const Device* Find(const std::string& name) const
    {
        for (const auto& d : devices) {
            if (d.name == name) {
                return &d;
            }
        }
        return nullptr;
    }

    std::mutex m_lock;
    std::vector<Sent> sent;
    std::map<CaptureHandle, FrameSink> m_sinks;
    std::set<CaptureHandle> m_closed;
};

inline _MacAddress Mac(std::initializer_list<std::uint8_t> bytes)
{
    _MacAddress mac;
    std::copy(bytes.begin(), bytes.end(), std::begin(mac.addr));
    return mac;
}
