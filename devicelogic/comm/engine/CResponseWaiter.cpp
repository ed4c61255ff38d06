#include "devicelogic/comm/engine/CResponseWaiter.h"

#include "devicelogic/comm/frames/MMEFrame.h"

bool CResponseWaiter::Matches(const _MacAddress& localMac, const _MacAddress& deviceMac, const _MacAddress& d,
                              const _MacAddress& s)
{
    const bool destinationFits = localMac == d || mme::IsBroadcastMac(localMac) || mme::IsLocalDeviceMac(deviceMac);
    const bool sourceFits = mme::IsLocalDeviceMac(deviceMac) || deviceMac == s || mme::IsBroadcastMac(deviceMac);
    return destinationFits && sourceFits;
}

void CTransactionWaiter::OnResponses(std::vector<sCallbackData>& responses)
{
    {
        std::lock_guard lock(m_lock);
        if (m_fired) {
            return; // a second confirm after the first one woke the caller is dropped
        }
        m_got = std::move(responses);
        responses.clear();
        m_fired = true;
    }
    // Woken with the lock free, so the caller does not wake into a held lock.
    m_wake.notify_all();
}

void CTransactionWaiter::OnLinkLost()
{
    {
        std::lock_guard lock(m_lock);
        m_linkLost = true;
    }
    m_wake.notify_all();
}

bool CTransactionWaiter::Ended()
{
    std::lock_guard lock(m_lock);
    return m_fired || m_linkLost;
}

CTransactionWaiter::Outcome CTransactionWaiter::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_lock);
    m_wake.wait_until(lock, deadline, [this] { return m_fired || m_linkLost; });
    // A confirm that came before the loss still counts.
    return m_fired ? Outcome::Fired : m_linkLost ? Outcome::LinkLost : Outcome::TimedOut;
}

std::vector<sCallbackData> CTransactionWaiter::TakeFired()
{
    std::lock_guard lock(m_lock);
    return std::move(m_got);
}
