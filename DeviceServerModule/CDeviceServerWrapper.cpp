#include "DeviceServerModule/CDeviceServerWrapper.h"

#include <cerrno>
#include <utility>

#include "DeviceServerModule/CaptureFilter.h"

CDeviceServerWrapper::CDeviceServerWrapper(CNetworkInterfaceManager& adapters, CBaseMacClaims& claims)
    : m_adapters(adapters), m_claims(claims)
{
}

void CDeviceServerWrapper::OpenAdapters()
{
    m_adapters.OpenAdapters();
    BuildNICIndexMap();
    m_openedAhead = true;
}

int CDeviceServerWrapper::Initialize()
{
    if (!std::exchange(m_openedAhead, false)) {
        m_adapters.OpenAdapters();
        BuildNICIndexMap();
    }
    m_adapters.StartCaptureThreads(
        [this](CaptureHandle handle, std::span<const std::uint8_t> frame) { DispatchReceivedFrame(handle, frame); });
    return 0;
}

int CDeviceServerWrapper::Shutdown()
{
    m_adapters.CloseAdapters();
    return 0;
}

void CDeviceServerWrapper::BuildNICIndexMap()
{
    std::vector<sNICInfo> list;
    GetNICList(list);
    m_indexOfNic.clear();
    for (const auto& nic : list) {
        m_indexOfNic[KeyOf(nic.nicMac)] = nic.index;   // a shared MAC: the higher index stays
    }
}

void CDeviceServerWrapper::GetNICList(std::vector<sNICInfo>& list) const
{
    m_adapters.GetNICList(list);
}

void CDeviceServerWrapper::GetCaptureDrops(std::vector<std::pair<std::string, std::uint32_t>>& drops) const
{
    m_adapters.GetCaptureDrops(drops);
}

int CDeviceServerWrapper::AllocateSpoofedMAC(_MacAddress nicMac, _MacAddress& issued)
{
    int error = 0;
    return AllocateSpoofedMAC(nicMac, issued, error);
}

int CDeviceServerWrapper::AllocateSpoofedMAC(_MacAddress nicMac, _MacAddress& issued, int& error)
{
    std::lock_guard lock(m_issuedLock);   // test and record in one step
    _MacAddress candidate = nicMac;
    error = EADDRINUSE;
    for (int attempt = 0; attempt < kMaxAllocationTries; ++attempt) {
        candidate.addr[0] |= 0x02;
        const MacKey key = KeyOf(candidate);
        // A candidate another server holds is skipped like one issued here;
        // a claim that fails otherwise fails for every candidate (no
        // descriptor left), so the walk ends and nothing unclaimed is issued.
        if (!m_issued.contains(key)) {
            error = AddLocked(key, candidate, nicMac);
            if (error == 0) {
                issued = candidate;
                return 0;
            }
            if (error != EADDRINUSE) {
                return 1;
            }
        }
        candidate.addr[5] = static_cast<std::uint8_t>(candidate.addr[5] + 1);
    }
    return 1;
}

bool CDeviceServerWrapper::IsSpoofedMACInUse(_MacAddress mac) const
{
    std::lock_guard lock(m_issuedLock);
    return m_issued.contains(KeyOf(mac));
}

int CDeviceServerWrapper::AddSpoofedMAC(_MacAddress issued, _MacAddress nicMac)
{
    std::lock_guard lock(m_issuedLock);
    return AddLocked(KeyOf(issued), issued, nicMac);
}

int CDeviceServerWrapper::AddLocked(const MacKey& key, _MacAddress issued, _MacAddress nicMac)
{
    if (const auto it = m_issued.find(key); it != m_issued.end()) {
        it->second.nicMac = nicMac;   // claimed already
        return 0;
    }
    auto attempt = m_claims.Take(issued);
    if (!attempt.claim) {
        return attempt.error != 0 ? attempt.error : EADDRINUSE;
    }
    m_issued.emplace(key, Issued{nicMac, std::move(attempt.claim)});
    return 0;
}

void CDeviceServerWrapper::RemoveSpoofedMAC(_MacAddress issued)
{
    std::lock_guard lock(m_issuedLock);
    m_issued.erase(KeyOf(issued));   // its claim goes with it
}

int CDeviceServerWrapper::GetNICIndexOfSpoofedMAC(_MacAddress mac) const
{
    _MacAddress nicMac;
    {
        std::lock_guard lock(m_issuedLock);
        const auto it = m_issued.find(KeyOf(mac));
        if (it == m_issued.end()) {
            return -1;
        }
        nicMac = it->second.nicMac;
    }
    const auto it = m_indexOfNic.find(KeyOf(nicMac));
    return it != m_indexOfNic.end() ? it->second : -1;
}

int CDeviceServerWrapper::SendFrame(_MacAddress selector, std::span<const std::uint8_t> frame)
{
    const int index = GetNICIndexOfSpoofedMAC(selector);
    if (index < 0) {
        return kSendNoInterface;
    }
    // Raw frames leave only for the four types the server exists for.
    if (!capture::IsCapturedFrame(frame)) {
        return kSendRefusedType;
    }
    return m_adapters.SendFrame(index, frame);
}

int CDeviceServerWrapper::SetReceiveCallback(ReceiveCallback callback)
{
    auto shared = std::make_shared<const ReceiveCallback>(std::move(callback));
    std::lock_guard lock(m_callbackLock);
    m_callback = std::move(shared);
    return 0;
}

int CDeviceServerWrapper::DispatchReceivedFrame(CaptureHandle handle, std::span<const std::uint8_t> frame)
{
    std::shared_ptr<const ReceiveCallback> callback;
    {
        std::lock_guard lock(m_callbackLock);
        callback = m_callback;
    }
    if (!callback || !*callback || handle == nullptr) {
        return -1;
    }
    _MacAddress nicMac;   // all zero when the handle is unknown
    (void)m_adapters.GetMacOfHandle(handle, nicMac);
    return (*callback)(nicMac, frame);
}
