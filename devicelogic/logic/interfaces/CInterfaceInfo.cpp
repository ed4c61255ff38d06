#include "devicelogic/logic/interfaces/CInterfaceInfo.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include <strings.h>

#include "devicelogic/logic/interfaces/CAddressProvider.h"
#include "devicelogic/logic/interfaces/CAddressWatcher.h"
#include "devicelogic/logic/CZEMLogicWrapper.h"

namespace {

constexpr const char* kIPListStep = "GetIPListFromNicMAC";
constexpr const char* kWatchStep = "PollForNicIPChangeCBFn";

bool SameNameIgnoringCase(const sNICInfo& record, const std::string& name)
{
    return ::strcasecmp(record.NameText().c_str(), name.c_str()) == 0;
}

// Forgets every address of a record and what address assignment kept for them.
void ClearAddresses(sNICInfoEx& record)
{
    record.ipList.clear();
    record.maskList.clear();
    record.usedIps.clear();
    record.subnetCursors.clear();
    record.assignedIps.clear();
    record.senderIp = 0;
    record.senderMask = 0;
}

bool HasPair(const sNICInfoEx& record, uint32_t ip, uint32_t mask)
{
    for (size_t i = 0; i < record.ipList.size() && i < record.maskList.size(); ++i) {
        if (record.ipList[i] == ip && record.maskList[i] == mask) {
            return true;
        }
    }
    return false;
}

// The working record that stands for `head`: same interface MAC, the same
// name preferred (interfaces that share a MAC keep apart); skips `taken`.
sNICInfoEx* FindRecord(std::list<sNICInfoEx>& working, const sNICInfo& head,
                       const std::set<const sNICInfoEx*>& taken = {})
{
    sNICInfoEx* byMac = nullptr;
    for (sNICInfoEx& record : working) {
        if (record.nicMac != head.nicMac || taken.contains(&record)) {
            continue;
        }
        if (record.NameText() == head.NameText()) {
            return &record;
        }
        if (byMac == nullptr) {
            byMac = &record;
        }
    }
    return byMac;
}

} // namespace

CInterfaceInfo& CInterfaceInfo::Object()
{
    static CInterfaceInfo info([] { return CZEMLogicWrapper::GetInstance().GetNICList(); },
                               std::make_unique<CAddressProvider>(), std::make_unique<CAddressWatcher>());
    return info;
}

CInterfaceInfo& CInterfaceInfo::GetInstance()
{
    return Object().InitializeOnce();
}

CInterfaceInfo& CInterfaceInfo::InitializeOnce()
{
    std::call_once(m_firstUse, [this] { Initialize(); });
    return *this;
}

CInterfaceInfo::CInterfaceInfo(NICListFn nicList, std::unique_ptr<CBaseAddressProvider> addresses,
                               std::unique_ptr<CBaseAddressWatcher> watcher)
    : m_nicList(std::move(nicList)), m_addresses(std::move(addresses)), m_watcher(std::move(watcher))
{
}

CInterfaceInfo::~CInterfaceInfo()
{
    Shutdown();
}

void CInterfaceInfo::Shutdown()
{
    {
        std::lock_guard lock(m_watcherLock);
        m_shutDown = true;
    }
    m_watcher->Stop();
}

int CInterfaceInfo::Initialize()
{
    const char* step = "CInterfaceInfo::Initialize";
    m_status.Trace(step, "Entering");
    std::vector<sNICInfo> served = m_nicList ? m_nicList() : std::vector<sNICInfo>{};
    const std::optional<std::vector<sOSInterface>> table = ReadTable();
    m_status.Trace(step, "Locked");
    {
        std::lock_guard lock(m_lock);
        m_vServerNICList = std::move(served);
        MergeServerList(table);
    }
    m_status.Trace(step, "UnLocked");
    PollForNicIPChange();
    m_status.Trace(step, "Return");
    return 0;
}

std::optional<std::vector<sOSInterface>> CInterfaceInfo::ReadTable()
{
    std::vector<sOSInterface> table;
    if (m_addresses->ReadInterfaces(table) != kAddressTableRead) {
        return std::nullopt;
    }
    return table;
}

void CInterfaceInfo::MergeServerList(const std::optional<std::vector<sOSInterface>>& table)
{
    // Records are updated where they stand: access points hold pointers to them.
    std::set<const sNICInfoEx*> served;
    for (const sNICInfo& head : m_vServerNICList) {
        sNICInfoEx fresh(head);
        AddAddressesFrom(table, head, fresh.ipList, fresh.maskList);
        sNICInfoEx* record = FindRecord(m_vInterfaceList, head, served);
        if (record == nullptr) {
            record = &m_vInterfaceList.emplace_back(std::move(fresh));
        } else {
            static_cast<sNICInfo&>(*record) = head;
            if (table) {
                SyncAddresses(*record, fresh);
            }
        }
        served.insert(record);
    }
    // No longer served: nothing may go out from its stale issued MAC.
    for (sNICInfoEx& record : m_vInterfaceList) {
        if (!served.contains(&record)) {
            ClearAddresses(record);
        }
    }
}

void CInterfaceInfo::AddAddressesFrom(const std::optional<std::vector<sOSInterface>>& table, const sNICInfo& head,
                                      std::vector<uint32_t>& ips, std::vector<uint32_t>& masks) const
{
    m_status.Trace(kIPListStep, "Entering");
    if (!table) {
        m_status.Trace(kIPListStep, "Return - Unable to get IP address");
        return;
    }
    if (const sOSInterface* nic = FindOSInterface(*table, head.NameText(), head.nicMac)) {
        for (size_t i = 0; i < nic->ipList.size() && i < nic->maskList.size(); ++i) {
            if (nic->ipList[i] == 0) {
                continue;
            }
            m_status.Report(kStatusTrace, std::string(kIPListStep) + " - IP: " + std::to_string(nic->ipList[i]));
            ips.push_back(nic->ipList[i]);
            masks.push_back(nic->maskList[i]);
        }
    }
    m_status.Trace(kIPListStep, "Return");
}

int CInterfaceInfo::GetIPListFromNicMAC(const _MacAddress& nicMac, std::vector<uint32_t>& ips,
                                        std::vector<uint32_t>& masks)
{
    sNICInfo head;
    head.nicMac = nicMac;
    AddAddressesFrom(ReadTable(), head, ips, masks);
    return 1;
}

void CInterfaceInfo::FillFrom(const std::optional<std::vector<sOSInterface>>& table, std::list<sNICInfoEx>& list)
{
    for (const sNICInfo& head : m_vServerNICList) {
        sNICInfoEx& record = list.emplace_back(head);
        AddAddressesFrom(table, head, record.ipList, record.maskList);
    }
}

int CInterfaceInfo::FillInterfaceList(std::list<sNICInfoEx>& list)
{
    std::lock_guard lock(m_lock);
    FillFrom(ReadTable(), list);
    return 1;
}

void CInterfaceInfo::RefreshInterfaceList()
{
    std::lock_guard lock(m_lock);
    const std::optional<std::vector<sOSInterface>> table = ReadTable();
    // A table that cannot be read says nothing about the addresses: keep them.
    if (!table) {
        return;
    }
    std::list<sNICInfoEx> fresh;
    FillFrom(table, fresh);
    UpdateInterfaceList4IPChange(fresh, m_vInterfaceList);
}

int CInterfaceInfo::UpdateInterfaceList4IPChange(const std::list<sNICInfoEx>& fresh, std::list<sNICInfoEx>& working)
{
    m_status.Trace("CInterfaceInfo::UpdateInterfaceList4IPChange", "Entering");
    std::lock_guard lock(m_lock);
    for (const sNICInfoEx& record : fresh) {
        CheckIPChange(record, working);
    }
    m_status.Trace("CInterfaceInfo::UpdateInterfaceList4IPChange", "Return");
    return 0;
}

void CInterfaceInfo::CheckIPChange(const sNICInfoEx& fresh, std::list<sNICInfoEx>& working)
{
    m_status.Trace("CInterfaceInfo::CheckIPChange", "Entering");
    std::lock_guard lock(m_lock);
    if (sNICInfoEx* record = FindRecord(working, fresh)) {
        SyncAddresses(*record, fresh);
    }
    m_status.Trace("CInterfaceInfo::CheckIPChange", "Return");
}

void CInterfaceInfo::SyncAddresses(sNICInfoEx& record, const sNICInfoEx& fresh)
{
    const size_t freshCount = std::min(fresh.ipList.size(), fresh.maskList.size());
    bool anyFresh = false;
    for (size_t i = 0; i < freshCount; ++i) {
        anyFresh = anyFresh || fresh.ipList[i] != 0;
    }
    if (!anyFresh) {
        ClearAddresses(record);
        return;
    }
    // Gone: the address and mask together, its subnet's used list, its sender role.
    for (size_t i = record.ipList.size(); i-- > 0;) {
        const uint32_t ip = record.ipList[i];
        const uint32_t mask = record.maskList[i];
        if (HasPair(fresh, ip, mask)) {
            continue;
        }
        record.ipList.erase(record.ipList.begin() + static_cast<std::ptrdiff_t>(i));
        record.maskList.erase(record.maskList.begin() + static_cast<std::ptrdiff_t>(i));
        const uint32_t subnet = ip & mask;
        record.usedIps.erase(subnet);
        if (const auto cursor = record.subnetCursors.find(subnet); cursor != record.subnetCursors.end()) {
            cursor->second = 1;
        }
        if (record.senderIp == ip) {
            record.senderIp = 0;
            record.senderMask = 0;
        }
    }
    // New: appended in the system's order; probing starts again in every subnet.
    bool added = false;
    for (size_t i = 0; i < freshCount; ++i) {
        if (fresh.ipList[i] == 0 || HasPair(record, fresh.ipList[i], fresh.maskList[i])) {
            continue;
        }
        record.ipList.push_back(fresh.ipList[i]);
        record.maskList.push_back(fresh.maskList[i]);
        added = true;
    }
    if (added) {
        for (size_t i = 0; i < freshCount; ++i) {
            if (fresh.ipList[i] != 0) {
                record.subnetCursors[fresh.ipList[i] & fresh.maskList[i]] = 1;
            }
        }
    }
}

int CInterfaceInfo::PollForNicIPChange()
{
    m_status.Trace("CInterfaceInfo::PollForNicIPChange", "Entering");
    {
        std::lock_guard lock(m_watcherLock);
        // One watcher for the life of the object, started again only if it failed.
        if (!m_shutDown && !m_watcher->Running()) {
            m_watcher->Start([this](AddressEvent event) { OnAddressEvent(event); });
        }
    }
    m_status.Trace("CInterfaceInfo::PollForNicIPChange", "Return");
    return 0;
}

void CInterfaceInfo::OnAddressEvent(AddressEvent event)
{
    switch (event) {
    case AddressEvent::Started:
        m_status.Trace(kWatchStep, "Entering");
        break;
    case AddressEvent::Changed:
    case AddressEvent::Overflowed:
        // Every refresh reads all addresses again, so lost notifications cost nothing more.
        m_status.Trace(kWatchStep, "Locked");
        {
            std::lock_guard lock(m_lock);
            RefreshInterfaceList();
            ++m_refreshes;
        }
        m_status.Trace(kWatchStep, "UnLocked");
        break;
    case AddressEvent::Ended:
        m_status.Trace(kWatchStep, "Return");
        break;
    }
}

int CInterfaceInfo::GetInterfaceList(std::list<sNICInfoEx>*& list)
{
    m_status.Trace("CInterfaceInfo::GetInterfaceList", "Entering");
    list = &m_vInterfaceList;
    m_status.Trace("CInterfaceInfo::GetInterfaceList", "Return");
    return 0;
}

int CInterfaceInfo::GetInterfaceIP(const std::string& name, std::vector<uint32_t>& ips, std::vector<uint32_t>& masks)
{
    m_status.Trace("CInterfaceInfo::GetInterfaceIP", "Entering");
    int result = 1;
    ips.clear();
    {
        std::lock_guard lock(m_lock);
        const auto it = std::find_if(m_vInterfaceList.begin(), m_vInterfaceList.end(),
                                     [&](const sNICInfoEx& r) { return SameNameIgnoringCase(r, name); });
        if (it != m_vInterfaceList.end()) {
            ips = it->ipList;
            masks = it->maskList;
            result = 0;
        }
    }
    m_status.Trace("CInterfaceInfo::GetInterfaceIP", "Return");
    return result;
}

int CInterfaceInfo::IsDHCPInProgress(const std::string& name, bool& inProgress)
{
    m_status.Trace("CInterfaceInfo::IsDHCPInProgress", "Entering");
    int result = 1;
    {
        std::lock_guard lock(m_lock);
        for (const sNICInfoEx& record : m_vInterfaceList) {
            if (SameNameIgnoringCase(record, name) && record.dhcpState == 1) {
                inProgress = true;
                result = 0;
                break;
            }
        }
    }
    m_status.Trace("CInterfaceInfo::IsDHCPInProgress", "Return");
    return result;
}

int CInterfaceInfo::IPChangeHandler(void*)
{
    m_status.Trace("CInterfaceInfo::IPChangeHandler", "Entering");
    m_status.Trace("CInterfaceInfo::IPChangeHandler", "Return");
    return 1;
}

int CInterfaceInfo::InterfaceLinkStatus(const std::string& name, int& status)
{
    m_status.Trace("CInterfaceInfo::InterfaceLinkStatus", "Entering");
    int result = 1;
    {
        std::lock_guard lock(m_lock);
        const auto it = std::find_if(m_vInterfaceList.begin(), m_vInterfaceList.end(),
                                     [&](const sNICInfoEx& r) { return SameNameIgnoringCase(r, name); });
        if (it != m_vInterfaceList.end()) {
            if (!it->ipList.empty()) {
                status = static_cast<int>(it->linkStatus);
            }
            result = 0;
        }
    }
    m_status.Trace("CInterfaceInfo::InterfaceLinkStatus", "Return");
    return result;
}

std::vector<std::string> CInterfaceInfo::GetNICNameList()
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    for (const sNICInfoEx& record : m_vInterfaceList) {
        names.push_back(record.NameText());
    }
    return names;
}

int CInterfaceInfo::GetNICMACByName(const std::string& name, _MacAddress& spoofedMac)
{
    std::lock_guard lock(m_lock);
    int result = 1;
    for (const sNICInfoEx& record : m_vInterfaceList) {
        if (record.NameText() == name) {
            spoofedMac = record.spoofedMac;
            result = 0;
        }
    }
    return result;
}
