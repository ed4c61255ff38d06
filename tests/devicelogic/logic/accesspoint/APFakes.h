#pragma once
// Test helpers of the access-point code: a working interface list without
// the system behind it, a trace collector, and a fake AP on loopback.

#include <algorithm>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelogic/logic/accesspoint/ArpFrame.h"
#include "devicelogic/logic/accesspoint/CAPDiscovery.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "devicelogic/logic/accesspoint/CAddressAssigner.h"
#include "devicelogic/logic/common/CBaseInterfaceInfo.h"
#include "devicelogic/logic/common/CStatusReporter.h"
#include "platform/CTimerManager.h"

namespace aptest {

constexpr uint32_t IP(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

inline _MacAddress Mac(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f)
{
    const uint8_t bytes[6] = {a, b, c, d, e, f};
    return _MacAddress(bytes);
}

// The working interface list as a plain list: the access-point code reads
// it under the lock and changes the per-interface state in place.
class FakeInterfaceInfo : public CBaseInterfaceInfo {
public:
    sNICInfoEx& Add(const _MacAddress& nicMac, const _MacAddress& spoofedMac, std::vector<uint32_t> ips,
                    std::vector<uint32_t> masks)
    {
        std::lock_guard lock(m_lock);
        sNICInfoEx& nic = m_list.emplace_back();
        nic.nicMac = nicMac;
        nic.spoofedMac = spoofedMac;
        nic.ipList = std::move(ips);
        nic.maskList = std::move(masks);
        return nic;
    }

    int Initialize() override { return 0; }
    int IsReady() override { return 1; }
    int GetInterfaceList(std::list<sNICInfoEx>*& list) override
    {
        list = &m_list;
        return 0;
    }
    int GetInterfaceIP(const std::string&, std::vector<uint32_t>&, std::vector<uint32_t>&) override { return 1; }
    int IsDHCPInProgress(const std::string&, bool&) override { return 1; }
    int IPChangeHandler(void*) override { return 1; }
    int InterfaceLinkStatus(const std::string&, int&) override { return 1; }
    int UpdateInterfaceList4IPChange(const std::list<sNICInfoEx>&, std::list<sNICInfoEx>&) override { return 0; }
    std::recursive_mutex& GetLock() override { return m_lock; }
    std::vector<std::string> GetNICNameList() override { return {}; }
    int GetNICMACByName(const std::string&, _MacAddress&) override { return 1; }
    int GetIPListFromNicMAC(const _MacAddress&, std::vector<uint32_t>&, std::vector<uint32_t>&) override { return 1; }
    void RefreshInterfaceList() override {}
    int FillInterfaceList(std::list<sNICInfoEx>&) override { return 1; }

private:
    std::recursive_mutex m_lock;
    std::list<sNICInfoEx> m_list; // guarded by m_lock
};

// An LLDP frame written TLV by TLV, from the 802.1AB layout.
class FrameWriter {
public:
    using Bytes = std::vector<uint8_t>;
    // From 00:1B:21:0B:00:10 to `destination`.
    explicit FrameWriter(const _MacAddress& destination = Mac(0x02, 0, 0, 0, 0, 0x01))
    {
        m_frame.assign(std::begin(destination.addr), std::end(destination.addr));
        m_frame.insert(m_frame.end(), {0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10, 0x88, 0xCC});
    }
    FrameWriter& Tlv(uint8_t type, const Bytes& value)
    {
        m_frame.push_back(static_cast<uint8_t>((type << 1) | ((value.size() >> 8) & 1)));
        m_frame.push_back(static_cast<uint8_t>(value.size()));
        m_frame.insert(m_frame.end(), value.begin(), value.end());
        return *this;
    }
    FrameWriter& Text(uint8_t type, const std::string& text) { return Tlv(type, Bytes(text.begin(), text.end())); }
    FrameWriter& Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        return Tlv(8, {5, 1, a, b, c, d, 1, 0, 0, 0, 0, 0});
    }
    Bytes End()
    {
        Tlv(0, {});
        return m_frame;
    }

private:
    Bytes m_frame;
};

// An ARP or RARP frame of `from` to `to`, padded to 60 bytes as the device
// server passes it on.
inline std::vector<uint8_t> ArpBytes(uint16_t etherType, uint16_t operation, const _MacAddress& to,
                                     const _MacAddress& from, uint32_t senderIp, const _MacAddress& targetMac)
{
    sArpFrame f;
    f.destination = to;
    f.source = from;
    f.etherType = etherType;
    f.operation = operation;
    f.senderMac = from;
    f.senderIp = senderIp;
    f.targetMac = targetMac;
    const auto bytes = BuildArpFrame(f);
    std::vector<uint8_t> padded(bytes.begin(), bytes.end());
    padded.resize(60, 0);
    return padded;
}

// The access-point parts over one interface 192.168.1.10/24 with the issued
// MAC 02:1B:21:0A:00:10, on a fixed clock, every frame sent kept.
struct APWorld
{
    CExclusiveLock apLock;
    FakeInterfaceInfo interfaces;
    sNICInfoEx& nic = interfaces.Add(Mac(0, 0x1B, 0x21, 0x0A, 0, 0x10), Mac(0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10),
                                     {IP(192, 168, 1, 10)}, {IP(255, 255, 255, 0)});
    CStatusReporter status;
    CAPCommandLog log;
    CAPSessions sessions{apLock, interfaces, status, log};
    CTimerManager timers{[] { return uint64_t{1000}; }};
    std::vector<sArpFrame> sent;
    CAddressAssigner assigner{sessions, interfaces, status, timers,
                              [this](const _MacAddress&, std::span<const uint8_t> frame) {
                                  sent.push_back(*ParseArpFrame(frame));
                                  return 0;
                              },
                              [] { return 100u; }};
    CAPDiscovery discovery{sessions, assigner, status, [] { return 100u; }};
};

// Collects the status lines of a reporter.
class TraceLog {
public:
    explicit TraceLog(CStatusReporter& reporter)
    {
        reporter.SetCallback([this](int, std::string text) {
            std::lock_guard lock(m_lock);
            m_lines.push_back(std::move(text));
        });
    }
    bool Has(const std::string& line) const
    {
        std::lock_guard lock(m_lock);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Polls `condition` until it holds or `timeout` passes. The bound only ends
// the wait for something that never comes: what takes milliseconds on an idle
// machine took up to 9 s with two cores twelve times oversubscribed.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace aptest
