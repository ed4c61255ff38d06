#include "devicelogic/logic/accesspoint/CAPDiscovery.h"

#include "devicelogic/logic/accesspoint/ArpFrame.h"
#include "devicelogic/logic/accesspoint/CAddressAssigner.h"
#include "devicelogic/logic/common/CBaseInterfaceInfo.h"
#include "devicelogic/logic/accesspoint/LldpFrame.h"

namespace {

constexpr const char* kAdd = "CZEMOperation::AddAPDevice";
constexpr const char* kList = "CZEMOperation::GetLocalAPDeviceList";
constexpr int32_t kAccessPointId = 0xAA55;

} // namespace

CAPDiscovery::CAPDiscovery(CAPSessions& sessions, CAddressAssigner& assigner, CStatusReporter& status, SecondsFn now,
                           uint32_t silenceS)
    : m_sessions(sessions), m_assigner(assigner), m_status(status), m_now(std::move(now)), m_silenceS(silenceS)
{
}

int CAPDiscovery::RawFrameCallBackFn(const _MacAddress& destination, std::span<const uint8_t> frame)
{
    if (frame.empty()) {
        return 1;
    }
    const auto operation = [&] { return frame.size() >= 22 ? (frame[20] << 8 | frame[21]) : 0; };
    switch (FrameEtherType(frame)) {
    case kEtherTypeLLDP:
        ProcessLLDPFrame(destination, frame);
        return 0;
    case kEtherTypeARP:
        if (operation() == ARP_REPLY) {
            m_assigner.ArpResponseCallBackFn(destination, frame);
        }
        return 0;
    case kEtherTypeRARP:
        if (operation() == RARP_REQUEST) {
            m_assigner.RarpReqCallBackFn(destination, frame);
        }
        return 0;
    default:
        return 1;
    }
}

int CAPDiscovery::ProcessLLDPFrame(const _MacAddress& destination, std::span<const uint8_t> frame)
{
    sLldpAnnouncement announcement;
    if (ParseAPAnnouncement(frame, announcement) != eLldpVerdict::Accepted) {
        return 1;
    }
    sDeviceInfoEx fresh;
    fresh.nicMac = destination;
    fresh.apMac = announcement.apMac;
    fresh.deviceId = kAccessPointId;
    fresh.textLength = StoreRecordText(fresh.text, announcement.text);
    fresh.telnet.apIpList = std::move(announcement.addresses);
    fresh.telnet.lastSeen = m_now();
    fresh.telnet.state = AP_SESSION_IDLE;
    AddAPDevice(std::move(fresh));
    return 1;
}

int CAPDiscovery::AddAPDevice(sDeviceInfoEx fresh)
{
    m_status.Trace(kAdd, "Entering");
    const std::string key = CAPSessions::FormatMACAddress(fresh.apMac);
    bool matched = false;
    {
        std::lock_guard apLock(m_sessions.Lock());
        m_status.Trace(kAdd, "Locked");
        sNICInfoEx* nic = m_sessions.FindNICByMAC(fresh.nicMac);
        if (nic == nullptr) {
            // Addressed to none of our interfaces (another client's MAC, a
            // multicast): it says nothing about the access points we know.
            m_status.Report(kStatusTrace, std::string(kAdd) + "- No Nic - UnLocked");
            return 1;
        }
        CAPSessions::Entry stored = m_sessions.Find(key);
        if (!stored) {
            stored = m_sessions.Insert(fresh);
        }
        fresh.telnet.nic = nic;
        stored->record.telnet.nic = nic;
        {
            std::lock_guard interfaceLock(m_sessions.Interfaces().GetLock());
            const size_t n = std::min(nic->ipList.size(), nic->maskList.size());
            for (size_t i = 0; i < n && !matched; ++i) {
                uint32_t apIp = 0;
                uint32_t nicIp = 0;
                if (m_sessions.CheckForIPMatch(nic->ipList[i], nic->maskList[i], fresh.telnet.apIpList, apIp, nicIp)) {
                    fresh.telnet.apIp = apIp;
                    matched = true;
                }
            }
        }
        UpdateAPDevice(*stored, fresh);
    }
    m_status.Trace(kAdd, "UnLocked");
    return matched ? 0 : m_assigner.ReqArpBcast(key, false);
}

void CAPDiscovery::UpdateAPDevice(CAPSessions::sEntry& stored, const sDeviceInfoEx& fresh)
{
    sTelnetInfo& t = stored.record.telnet;
    t.lastSeen = fresh.telnet.lastSeen;
    if (t.apIp != 0 && t.apIp != fresh.telnet.apIp) {
        // Moved: the session and the settings read belong to the old address.
        m_sessions.ResetAPSession(stored);
    }
    t.apIpList = fresh.telnet.apIpList;
    t.apIp = fresh.telnet.apIp;
}

int CAPDiscovery::GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& list)
{
    m_status.Trace(kList, "Entering");
    std::lock_guard apLock(m_sessions.Lock());
    m_status.Trace(kList, "Start Process - Locked");
    const uint32_t now = m_now();
    if (m_sessions.List().empty()) {
        m_status.Trace(kList, "Process Error - Unlocked");
        return 1;
    }
    std::vector<std::string> silent;
    for (const auto& [key, entry] : m_sessions.List()) {
        if (now - entry->record.telnet.lastSeen > m_silenceS) {
            silent.push_back(key);
        }
    }
    for (const auto& key : silent) {
        m_sessions.Erase(key);
    }
    m_status.Trace(kList, "m_vLocalAPDeviceList - Loop completed.");
    for (const auto& [key, entry] : m_sessions.List()) {
        list.push_back(entry->record);
    }
    m_status.Trace(kList, "End Process - Unlocked");
    return 0;
}

int CAPDiscovery::ClearNICAddressMaps(sNICInfoEx& nic)
{
    std::lock_guard interfaceLock(m_sessions.Interfaces().GetLock());
    nic.usedIps.clear();
    nic.subnetCursors.clear();
    nic.assignedIps.clear();
    nic.ipList.clear();
    nic.maskList.clear(); // the two lists stay in step
    return 0;
}
