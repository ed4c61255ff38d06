#include "devicelogic/logic/accesspoint/CAddressAssigner.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "devicelogic/logic/accesspoint/ArpFrame.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "devicelogic/logic/common/CBaseInterfaceInfo.h"
#include "devicelogic/logic/common/CStatusReporter.h"
#include "platform/CTimerManager.h"

namespace {

constexpr const char* kReq = "CZEMOperation::ReqArpBcast";
constexpr const char* kRarp = "CZEMOperation::RarpReqCallBackFn";
constexpr const char* kArp = "CZEMOperation::ArpResponseCallBackFn";
constexpr const char* kUpdate = "CZEMOperation::UpdateSenderIPFrmArpRsp";
constexpr const char* kProcess = "CZEMOperation::ProcessArpResponse";
constexpr const char* kUsed = "CZEMOperation::AddIpAddrToUsedList";
constexpr const char* kAge = "CZEMOperation::ExcludeLstTimerHandler";
constexpr const char* kExcluded = "CZEMOperation::IsIpInExcludeList";
constexpr const char* kFree = "CZEMOperation::GetFreeIpAddrInLanNetwork";
constexpr const char* kBatch = "CZEMOperation::SendArpBcastReqt";
constexpr const char* kFrame = "CZEMOperation::SendArpRarpReqtResp";
constexpr const char* kThread = "CZEMOperation::StartTimerThread";
constexpr const char* kExcludeTimer = "CZEMOperation::StartArpExcludeTimer";
constexpr const char* kAgeAll = "CZEMOperation::ReqUpdateExcludeIPList";
constexpr const char* kCleanup = "CZEMOperation::CleanupRarpCache";
constexpr const char* kProbeTimer = "ArpReqTimerCallbackFn";
constexpr uint32_t kBatchSize = 25;
const _MacAddress kBroadcast(std::span<const uint8_t, 6>(std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

uint64_t LowSixBytes(const _MacAddress& mac)
{
    uint64_t id = 0;
    for (const uint8_t b : mac.addr) {
        id = (id << 8) | b;
    }
    return id;
}

bool IsOwnAddress(const sNICInfoEx& nic, uint32_t address)
{
    return std::find(nic.ipList.begin(), nic.ipList.end(), address) != nic.ipList.end();
}

} // namespace

CAddressAssigner::CAddressAssigner(CAPSessions& sessions, CBaseInterfaceInfo& interfaces, CStatusReporter& status,
                                   CTimerManager& timers, RawSendFn send, SecondsFn now, sAssignTimings timings)
    : m_sessions(sessions), m_interfaces(interfaces), m_status(status), m_timers(timers), m_send(std::move(send)),
      m_now(std::move(now)), m_timings(timings)
{
    if (!m_now) {
        m_now = &MonotonicSeconds;
    }
}

CAddressAssigner::~CAddressAssigner()
{
    Shutdown();
}

uint32_t CAddressAssigner::MonotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec);
}

std::list<sNICInfoEx>& CAddressAssigner::Interfaces()
{
    std::list<sNICInfoEx>* list = nullptr;
    m_interfaces.GetInterfaceList(list);
    return *list;
}

// --- assignment -------------------------------------------------------------------

int CAddressAssigner::ReqArpBcast(const std::string& key, bool fromRarp)
{
    m_status.Trace(kReq, "Entering");
    _MacAddress apMac;
    sNICInfoEx* nic = nullptr;
    std::vector<uint32_t> announced;
    {
        std::lock_guard apLock(m_sessions.Lock());
        m_status.Trace(kReq, "Locked");
        const auto entry = m_sessions.Find(key);
        if (entry) {
            apMac = entry->record.apMac;
            nic = entry->record.telnet.nic;
            announced = entry->record.telnet.apIpList;
        }
    }
    m_status.Trace(kReq, "UnLocked");
    if (nic == nullptr) {
        m_status.Trace(kReq, "Return");
        return 1;
    }

    std::unique_lock lock(m_interfaces.GetLock());
    uint32_t apIp = 0;
    uint32_t nicIp = 0;
    if (m_sessions.CheckForIPMatch(nic->ipList, nic->maskList, announced, apIp, nicIp)) {
        m_status.Trace(kReq, "Return");
        return 0;
    }
    m_status.Trace(kReq, "Locked");
    const auto cachedAt = nic->assignedIps.find(key);
    uint32_t cached = cachedAt == nic->assignedIps.end() ? 0 : cachedAt->second;
    const uint32_t now = m_now();
    int result = 1;

    if (nic->probeState == kProbeRunning && now - nic->lastProbeTime > m_timings.batchSpacingS) {
        // A batch whose choice never came (its timer lost) must not block assignment for good.
        nic->probeState = kProbeIdle;
    }
    if (nic->probeState == kProbeIdle) {
        const bool batchDue = nic->lastProbeTime == 0 || nic->lastProbeTime + m_timings.batchSpacingS < now;
        if (!fromRarp && batchDue) {
            if (cached != 0) {
                lock.unlock();
                m_status.Trace(kReq, "UnLocked");
                return 0;
            }
            nic->lastProbeTime = now;
            SendArpBcastReqt(*nic, apMac);
            nic->probeState = kProbeRunning;
            StartProbeTimer(*nic, key);
            result = 0;
        } else if (cached == 0) {
            uint32_t address = 0;
            if (GetFreeIpAddrInLanNetwork(*nic, address) == 0) {
                cached = address;
                nic->assignedIps[key] = address;
            } else {
                // Nothing free in the last window: the next call probes again at once.
                nic->lastProbeTime = 0;
                lock.unlock();
                m_status.Trace(kReq, "UnLocked");
                return ReqArpBcast(key, false);
            }
        }
    }
    if (fromRarp && cached != 0) {
        SendArpRarpReqtResp(*nic, cached, kEtherTypeRARP, RARP_REPLY, apMac);
    }
    lock.unlock();
    m_status.Trace(kReq, "UnLocked");
    m_status.Trace(kReq, "Return");
    return result;
}

void CAddressAssigner::SendArpBcastReqt(sNICInfoEx& nic, const _MacAddress& apMac)
{
    (void)apMac;
    m_status.Trace(kBatch, "Entering");
    const size_t n = std::min(nic.ipList.size(), nic.maskList.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t address = nic.ipList[i];
        const uint32_t mask = nic.maskList[i];
        const uint32_t subnet = address & mask;
        const uint32_t hostMask = ~mask;
        const auto at = nic.subnetCursors.find(subnet);
        uint32_t cursor = at == nic.subnetCursors.end() ? 1 : at->second;
        if (cursor == hostMask) {
            cursor = 1;
        }
        const uint32_t start = cursor;
        while (cursor - start < kBatchSize && cursor < hostMask) {
            nic.senderIp = address;
            nic.senderMask = mask;
            SendArpRarpReqtResp(nic, subnet | cursor, kEtherTypeARP, ARP_REQUEST, kBroadcast);
            ++cursor;
        }
        nic.subnetCursors[subnet] = cursor;
    }
    m_status.Trace(kBatch, "Return");
}

int CAddressAssigner::SendArpRarpReqtResp(sNICInfoEx& nic, uint32_t targetIp, uint16_t etherType,
                                          uint16_t operation, const _MacAddress& targetMac)
{
    m_status.Trace(kFrame, "Entering");
    const bool request = operation == ARP_REQUEST || operation == RARP_REQUEST;
    // A probe of the interface's own address is no probe.
    if (targetIp == nic.senderIp || (operation == ARP_REQUEST && IsOwnAddress(nic, targetIp))) {
        m_status.Trace(kFrame, "Return");
        return 0;
    }
    sArpFrame f;
    f.destination = request ? kBroadcast : targetMac;
    f.source = nic.spoofedMac;
    f.etherType = etherType;
    f.operation = operation;
    f.senderMac = nic.spoofedMac;
    // Probes say 0.0.0.0 (RFC 5227): the host's address paired with the
    // issued MAC would teach every neighbour a MAC the host does not answer on.
    f.senderIp = operation == ARP_REQUEST ? 0 : nic.senderIp;
    f.targetMac = request ? kBroadcast : targetMac;
    f.targetIp = targetIp;
    const auto frame = BuildArpFrame(f);
    if (!request && UpdateSenderIPFrmArpRsp(targetIp, &nic) == 0) {
        AddIpAddrToUsedList(targetIp, nic.senderMask, nic);
    }
    const int result = m_send ? m_send(nic.spoofedMac, frame) : 1;
    m_status.Trace(kFrame, "Return");
    return result;
}

int CAddressAssigner::GetFreeIpAddrInLanNetwork(sNICInfoEx& nic, uint32_t& address)
{
    m_status.Trace(kFree, "Entering");
    const size_t n = std::min(nic.ipList.size(), nic.maskList.size());
    for (size_t i = 0; i < n; ++i) {
        AddIpAddrToUsedList(nic.ipList[i], nic.maskList[i], nic);
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t mask = nic.maskList[i];
        if (mask == 0) {
            continue; // no subnet to choose in
        }
        const uint32_t subnet = nic.ipList[i] & mask;
        const uint64_t hostMask = ~mask;
        const uint64_t cursor = nic.subnetCursors.emplace(subnet, 0).first->second;
        // The window of the last batch.
        uint64_t low;
        uint64_t high;
        if (cursor <= kBatchSize) {
            low = hostMask - cursor + 1;
            high = hostMask;
        } else if (cursor == hostMask) {
            low = cursor - cursor % kBatchSize + 1;
            high = cursor;
        } else {
            low = cursor - kBatchSize;
            high = cursor - 1;
        }
        const auto& used = nic.usedIps[subnet];
        const uint32_t broadcast = subnet | static_cast<uint32_t>(hostMask);
        for (uint64_t host = low; host <= high; ++host) {
            const uint32_t candidate = subnet | static_cast<uint32_t>(host);
            if (candidate == subnet ||
                std::binary_search(used.begin(), used.end(), _sExcludedIP_{candidate}, CompareIP)) {
                continue;
            }
            if (candidate >= broadcast) {
                break;
            }
            if (IsIpInRarpCache(nic.assignedIps, candidate)) {
                continue;
            }
            address = candidate;
            m_status.Trace(kFree, "Return");
            return 0;
        }
    }
    m_status.Trace(kFree, "Return");
    return 1;
}

void CAddressAssigner::StartProbeTimer(sNICInfoEx& nic, const std::string& key)
{
    sProbeTicket& ticket = m_tickets.emplace_back();
    ticket.owner = this;
    ticket.key = key;
    ticket.nic = &nic;
    uint64_t id = LowSixBytes(nic.spoofedMac);
    // The answers to the batch come through the device server; the choice waits for them.
    if (m_timers.StartTimer(id, false, m_timings.probeAnswerMs, &ProbeTimerFired, &ticket) != 0) {
        m_tickets.pop_back();
        nic.probeState = kProbeIdle;
        return;
    }
    ticket.timerId = id;
    nic.probeTimerId = id;
}

void CAddressAssigner::ProbeTimerFired(void* ticket)
{
    auto* t = static_cast<sProbeTicket*>(ticket);
    t->owner->ArpReqTimerCallbackFn(*t);
}

void CAddressAssigner::ArpReqTimerCallbackFn(sProbeTicket& ticket)
{
    // The key and interface never change after the ticket is made; the
    // access point is looked up again, as discovery may have dropped it.
    std::lock_guard apLock(m_sessions.Lock());
    const auto entry = m_sessions.Find(ticket.key);
    const bool listed = entry && entry->record.telnet.nic == ticket.nic;
    std::lock_guard lock(m_interfaces.GetLock());
    m_status.Trace(kProbeTimer, "Entering");
    sNICInfoEx& nic = *ticket.nic;
    m_status.Report(kStatusTrace, std::string(kProbeTimer) + " - TimerID: " +
                                      std::to_string(static_cast<uint32_t>(ticket.timerId)));
    if (nic.probeState == kProbeRunning && nic.probeTimerId == ticket.timerId) {
        m_timers.StopTimer(ticket.timerId);
        if (listed && nic.assignedIps.count(ticket.key) == 0) {
            uint32_t address = 0;
            if (GetFreeIpAddrInLanNetwork(nic, address) == 0) {
                m_status.Report(kStatusTrace, std::string(kProbeTimer) + " - Free IP: " + std::to_string(address));
                nic.assignedIps[ticket.key] = address;
            }
        }
        nic.probeState = kProbeIdle;
    }
    m_tickets.remove_if([&](const sProbeTicket& t) { return &t == &ticket; });
}

// --- frames in ----------------------------------------------------------------------

int CAddressAssigner::ArpResponseCallBackFn(const _MacAddress& destination, std::span<const uint8_t> frame)
{
    m_status.Trace(kArp, "Entering");
    sNICInfoEx* nic = m_sessions.FindNICByMAC(destination);
    if (nic == nullptr) {
        m_status.Trace(kArp, "Return");
        return 1;
    }
    {
        std::lock_guard lock(m_interfaces.GetLock());
        m_status.Trace(kArp, "Lock");
        ProcessArpResponse(frame, *nic);
    }
    m_status.Trace(kArp, "UnLock");
    m_status.Trace(kArp, "Return");
    return 0;
}

void CAddressAssigner::ProcessArpResponse(std::span<const uint8_t> frame, sNICInfoEx& nic)
{
    m_status.Trace(kProcess, "Entering");
    const auto arp = ParseArpFrame(frame);
    if (arp && arp->etherType == kEtherTypeARP && arp->operation == ARP_REPLY) {
        // Another station holds this address: no access point may be given it.
        CleanupRarpCache(nic, arp->senderIp, CAPSessions::FormatMACAddress(arp->source));
        if (UpdateSenderIPFrmArpRsp(arp->senderIp, &nic) == 0) {
            AddIpAddrToUsedList(arp->senderIp, nic.senderMask, nic);
        }
    }
    m_status.Trace(kProcess, "Return");
}

int CAddressAssigner::RarpReqCallBackFn(const _MacAddress& destination, std::span<const uint8_t> frame)
{
    m_status.Trace(kRarp, "Entering");
    if (frame.size() < 12) {
        m_status.Trace(kRarp, "Return");
        return 1;
    }
    const std::string key = CAPSessions::FormatMACAddress(_MacAddress(frame.data() + 6));
    sNICInfoEx* heardOn = nullptr;
    bool listed = false;
    {
        std::lock_guard apLock(m_sessions.Lock());
        m_status.Trace(kRarp, "Locked");
        m_status.Report(kStatusTrace, std::string(kRarp) + " - Rarp Req from AP: " + key);
        if (const auto entry = m_sessions.Find(key)) {
            listed = true;
            heardOn = entry->record.telnet.nic;
        }
    }
    if (!listed) {
        m_status.Report(kStatusTrace, std::string(kRarp) + " -No Device - UnLocked");
        return 1;
    }
    m_status.Trace(kRarp, "UnLocked");
    // Answered only on the interface the access point announced itself on.
    sNICInfoEx* nic = m_sessions.FindNICByMAC(destination);
    const int result = nic != nullptr && nic == heardOn ? 0 : 1;
    if (result == 0) {
        ReqArpBcast(key, true);
    }
    m_status.Trace(kRarp, "Return");
    return result;
}

// --- used lists and cache -------------------------------------------------------------

int CAddressAssigner::AddIpAddrToUsedList(uint32_t address, uint32_t mask, sNICInfoEx& nic)
{
    m_status.Trace(kUsed, "Entering");
    auto& used = nic.usedIps[address & mask];
    const _sExcludedIP_ entry{address, m_now(), 2, 0};
    const auto at = std::lower_bound(used.begin(), used.end(), entry, CompareIP);
    if (at != used.end() && at->ip == address) {
        at->timeSeen = entry.timeSeen;
        at->state = 2;
        at->probes = 0;
    } else {
        used.insert(at, entry);
    }
    m_status.Trace(kUsed, "Return");
    return 0;
}

void CAddressAssigner::ExcludeLstTimerHandler(sNICInfoEx& nic)
{
    m_status.Trace(kAge, "Entering");
    const uint32_t now = m_now();
    for (auto& [subnet, used] : nic.usedIps) {
        for (size_t i = 0; i < used.size();) {
            _sExcludedIP_& e = used[i];
            const uint32_t age = now - e.timeSeen;
            if (age >= m_timings.ageDropS) {
                if (!IsOwnAddress(nic, e.ip)) {
                    const uint32_t gone = e.ip;
                    used.erase(used.begin() + static_cast<std::ptrdiff_t>(i));
                    m_status.Report(kStatusTrace, std::string(kAge) + " - Excluded IP: " + std::to_string(gone));
                    CleanupRarpCache(nic, gone);
                    continue;
                }
            } else if (e.state == 2 && ((age >= m_timings.ageProbeS && e.probes == 0) ||
                                        (age >= m_timings.ageReprobeS && e.probes == 1))) {
                // Twice in its last 20 seconds, not at every tick.
                ++e.probes;
                const size_t n = std::min(nic.ipList.size(), nic.maskList.size());
                for (size_t k = 0; k < n; ++k) {
                    if ((nic.ipList[k] & nic.maskList[k]) == (e.ip & nic.maskList[k])) {
                        nic.senderIp = nic.ipList[k];
                        nic.senderMask = nic.maskList[k];
                        SendArpRarpReqtResp(nic, e.ip, kEtherTypeARP, ARP_REQUEST, kBroadcast);
                        break;
                    }
                }
            }
            ++i;
        }
    }
    m_status.Trace(kAge, "Return");
}

int CAddressAssigner::ReqUpdateExcludeIPList()
{
    m_status.Trace(kAgeAll, "Entering");
    {
        std::lock_guard lock(m_interfaces.GetLock());
        m_status.Trace(kAgeAll, "Locked");
        for (sNICInfoEx& nic : Interfaces()) {
            ExcludeLstTimerHandler(nic);
        }
    }
    m_status.Trace(kAgeAll, "UnLocked");
    m_status.Trace(kAgeAll, "Return");
    return 1;
}

int CAddressAssigner::UpdateSenderIPFrmArpRsp(uint32_t address, sNICInfoEx* nic)
{
    m_status.Trace(kUpdate, "Entering");
    int result = 1;
    if (nic != nullptr && address != 0) {
        const size_t n = std::min(nic->ipList.size(), nic->maskList.size());
        for (size_t i = 0; i < n; ++i) {
            if ((nic->ipList[i] & nic->maskList[i]) == (address & nic->maskList[i])) {
                nic->senderIp = nic->ipList[i];
                nic->senderMask = nic->maskList[i];
                result = 0;
                break;
            }
        }
    }
    m_status.Trace(kUpdate, "Return");
    return result;
}

int CAddressAssigner::CleanupRarpCache(sNICInfoEx& nic, uint32_t address)
{
    m_status.Trace(kCleanup, "Entering");
    int result = 1;
    for (auto it = nic.assignedIps.begin(); it != nic.assignedIps.end(); ++it) {
        if (it->second == address) {
            nic.assignedIps.erase(it);
            result = 0;
            break;
        }
    }
    m_status.Trace(kCleanup, "Return");
    return result;
}

int CAddressAssigner::CleanupRarpCache(sNICInfoEx& nic, uint32_t address, const std::string& apKey)
{
    m_status.Trace(kCleanup, "Entering");
    int result = 1;
    for (auto it = nic.assignedIps.begin(); it != nic.assignedIps.end(); ++it) {
        if (it->second == address && it->first != apKey) {
            nic.assignedIps.erase(it);
            result = 0;
            break;
        }
    }
    m_status.Trace(kCleanup, "Return");
    return result;
}

bool CAddressAssigner::IsIpInRarpCache(const std::map<std::string, uint32_t>& cache, uint32_t address)
{
    return std::any_of(cache.begin(), cache.end(), [&](const auto& e) { return e.second == address; });
}

int CAddressAssigner::IsIpInExcludeList(const sNICInfoEx& nic, uint32_t address)
{
    m_status.Trace(kExcluded, "Entering");
    int result = 1;
    for (const auto& [subnet, used] : nic.usedIps) {
        if (std::any_of(used.begin(), used.end(), [&](const _sExcludedIP_& e) { return e.ip == address; })) {
            result = 0;
            break;
        }
    }
    m_status.Trace(kExcluded, "Return");
    return result;
}

// --- timers ---------------------------------------------------------------------------

void CAddressAssigner::ExcludeTimerFired(void* self)
{
    static_cast<CAddressAssigner*>(self)->ReqUpdateExcludeIPList();
}

void CAddressAssigner::StartArpExcludeTimer()
{
    m_status.Trace(kExcludeTimer, "Entering");
    std::lock_guard lock(m_threadLock);
    if (!m_excludeTimerStarted && !m_shutdown) {
        m_excludeTimerId = 1;
        m_excludeTimerStarted =
            m_timers.StartTimer(m_excludeTimerId, true, m_timings.excludePeriodMs, &ExcludeTimerFired, this) == 0;
    }
    m_status.Trace(kExcludeTimer, "Return");
}

void CAddressAssigner::StartTimerThread(StopFn stop)
{
    m_status.Trace(kThread, "Entering");
    StartArpExcludeTimer();
    {
        std::lock_guard lock(m_threadLock);
        if (!m_timerThread.joinable() && !m_shutdown) {
            m_stop = std::move(stop);
            m_timerThread = std::thread([this] { TimerThreadProc(); });
        }
    }
    m_status.Trace(kThread, "Return");
}

void CAddressAssigner::TimerThreadProc()
{
    constexpr uint32_t kSlice = 50; // a stop is seen this soon
    while (!m_shutdown && !(m_stop && m_stop())) {
        m_timers.ProcessTimers();
        for (uint32_t slept = 0; slept < m_timings.timerThreadMs && !m_shutdown; slept += kSlice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSlice, m_timings.timerThreadMs - slept)));
        }
    }
}

void CAddressAssigner::Shutdown()
{
    std::vector<uint64_t> timers;
    {
        std::lock_guard lock(m_threadLock);
        m_shutdown = true;
        if (m_timerThread.joinable()) {
            m_timerThread.join();
        }
        if (m_excludeTimerStarted) {
            timers.push_back(m_excludeTimerId);
            m_excludeTimerStarted = false;
        }
    }
    {
        std::lock_guard lock(m_interfaces.GetLock());
        for (const sProbeTicket& t : m_tickets) {
            timers.push_back(t.timerId);
        }
    }
    // No lock held: a callback that runs now must be able to finish.
    for (const uint64_t id : timers) {
        m_timers.StopTimer(id);
    }
    std::lock_guard lock(m_interfaces.GetLock());
    m_tickets.clear();
}
