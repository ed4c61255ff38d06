#pragma once
// The capture interface on libpcap: promiscuous, immediate, inbound-only
// capture with the fixed filter, one joinable thread per open handle that
// sleeps in poll until a frame or a stop request comes.

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceServerModule/CBasePcapWrapper.h"

class CPcapWrapper final : public CBasePcapWrapper {
public:
    CPcapWrapper() = default;
    ~CPcapWrapper() override;
    CPcapWrapper(const CPcapWrapper&) = delete;
    CPcapWrapper& operator=(const CPcapWrapper&) = delete;

    [[nodiscard]] bool GetAdapterMAC(const std::string& sourceName, _MacAddress& mac) override;
    void BreakLoop(CaptureHandle handle) override;
    void Close(CaptureHandle handle) override;
    void FindAllDevices(std::vector<std::string>& names) override;
    [[nodiscard]] std::string GetDescription(const std::string& sourceName) override;
    [[nodiscard]] CaptureHandle Open(const std::string& sourceName) override;
    void StartCapture(CaptureHandle handle, FrameSink sink) override;
    [[nodiscard]] int SendPacket(CaptureHandle handle, std::span<const std::uint8_t> frame) override;
    [[nodiscard]] bool GetDroppedFrames(CaptureHandle handle, std::uint32_t& dropped) override;

private:
    struct Device {
        std::string name;
        std::string description;
    };

    // One capture thread and the eventfd that wakes it to stop.
    struct Capture {
        std::thread thread;
        int wakeFd = -1;
    };

    std::mutex m_lock;
    std::vector<Device> m_devices;                // guarded by m_lock; kept from the last listing
    std::map<CaptureHandle, Capture> m_captures;  // guarded by m_lock
};
