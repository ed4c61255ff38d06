#include "devicelogic/comm/CCommModuleWrapper.h"

#include <new>

#include <unistd.h>

#include "devicelogic/comm/frames/MMEFrame.h"

namespace {

const _MacAddress kBroadcast = mme::BroadcastMac();

} // namespace

CCommModuleWrapper& CCommModuleWrapper::GetInstance()
{
    static CCommModuleWrapper wrapper(CDeviceMMEManager::GetInstance(), CTimerManager::GetInstance());
    return wrapper;
}

CCommModuleWrapper::CCommModuleWrapper(CDeviceMMEManager& engine, CTimerManager& timers, ProcessIdFn processId)
    : m_engine(engine), m_timers(timers), m_processId(std::move(processId)), m_lanMac(kBroadcast)
{
    if (!m_processId) {
        m_processId = [] { return static_cast<uint32_t>(::getpid()); };
    }
}

CCommModuleWrapper::~CCommModuleWrapper() = default;

void CCommModuleWrapper::SetIdentityText(const std::string& text)
{
    std::lock_guard lock(m_identityLock);
    m_identityText = text;
}

_MacAddress CCommModuleWrapper::LanMac() const
{
    std::lock_guard lock(m_identityLock);
    return m_lanMac;
}

int CCommModuleWrapper::BuildIdentityFrame(const _MacAddress& source, const _MacAddress& destination,
                                           std::span<const uint32_t> addresses, std::vector<uint8_t>& frame)
{
    if (!HasIPAddress(addresses)) {
        return 1;
    }
    // The caller's hook runs before the lock is taken.
    const uint32_t processId = m_processId();
    std::lock_guard lock(m_identityLock);
    if (m_lanMac == kBroadcast) {
        m_lanMac = source;
    }
    IdentityFields fields;
    fields.destination = destination;
    fields.source = source;
    fields.lanMac = m_lanMac;
    fields.processId = processId;
    fields.addresses = addresses;
    fields.text = m_identityText;
    try {
        frame = BuildIdentityFrameBytes(fields);
    } catch (const std::bad_alloc&) {
        frame.clear();
        return 2;
    }
    return 0;
}

int CCommModuleWrapper::SendIdentityFrames(std::span<const sIdentityInterface> interfaces)
{
    int result = 1;
    for (const sIdentityInterface& nic : interfaces) {
        std::vector<uint8_t> frame;
        result = BuildIdentityFrame(nic.spoofedMac, kBroadcast, nic.addresses, frame);
        if (result == 0) {
            result = m_engine.SendFrame(nic.spoofedMac, frame);
        }
    }
    return result;
}
