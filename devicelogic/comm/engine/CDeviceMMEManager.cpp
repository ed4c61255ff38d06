#include "devicelogic/comm/engine/CDeviceMMEManager.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"
#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/frames/MMEFrame.h"
#include "platform/CThread.h"
#include "platform/CTimerManager.h"

using Clock = std::chrono::steady_clock;

// The cross-process "DeviceServerInit" mutex, owned exactly once (a mutex
// that its creation already handed over is released first) and released by
// the holder's destruction on the same thread.
std::shared_ptr<void> TakeDeviceServerInitLock(std::chrono::milliseconds wait)
{
    CThread& threads = CThread::GetInstance();
    HMUTEX mutex = threads.CreateNamedMutex("DeviceServerInit");
    if (mutex == nullptr) {
        return nullptr;
    }
    threads.UnlockMutex(mutex);
    if (threads.LockMutexFor(mutex, static_cast<uint32_t>(wait.count())) != 0) {
        threads.CloseMutex(mutex);
        return nullptr;
    }
    return std::shared_ptr<void>(mutex, [](void* held) {
        auto m = static_cast<HMUTEX>(held);
        CThread::GetInstance().UnlockMutex(m);
        CThread::GetInstance().CloseMutex(m);
    });
}

namespace {
std::mutex g_profileLock;
CommProfile g_profile = CommProfile::Main; // guarded by g_profileLock
bool g_profileFixed = false;               // guarded by g_profileLock

// The profile the engine is built with; no choice counts after this.
CommProfile FixProfile()
{
    std::lock_guard lock(g_profileLock);
    g_profileFixed = true;
    return g_profile;
}
} // namespace

bool CDeviceMMEManager::SelectProfile(CommProfile profile)
{
    std::lock_guard lock(g_profileLock);
    if (!g_profileFixed) {
        g_profile = profile;
        g_profileFixed = true;
    }
    return g_profile == profile;
}

CDeviceMMEManager& CDeviceMMEManager::GetInstance()
{
    // Built first, so they outlive the engine's threads at exit.
    CThread::GetInstance();
    CTimerManager::GetInstance();
    static CDeviceMMEManager engine(CClientIPC::GetInstance(), TakeDeviceServerInitLock,
                                    CommTimings{.profile = FixProfile()});
    // The engine's timer thread also ticks the process-wide timers.
    static const bool ticking = [] {
        engine.SetTickCallback([] { CTimerManager::GetInstance().ProcessTimers(); });
        return true;
    }();
    (void)ticking;
    return engine;
}

// Registers a waiter for the life of a scope; removed on every way out.
class CDeviceMMEManager::WaiterRegistration {
public:
    WaiterRegistration(CDeviceMMEManager& owner, std::shared_ptr<CResponseWaiter> waiter)
        : m_owner(owner), m_waiter(std::move(waiter))
    {
        m_owner.AddResponseWaiter(m_waiter);
    }
    ~WaiterRegistration() { m_owner.RemoveResponseWaiter(m_waiter.get()); }
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;

private:
    CDeviceMMEManager& m_owner;
    std::shared_ptr<CResponseWaiter> m_waiter;
};

// The version-confirm waiter of discovery: every 0xA001 from anyone.
class CDeviceMMEManager::StandingWaiter : public CResponseWaiter {
public:
    explicit StandingWaiter(CDeviceMMEManager& owner)
        : CResponseWaiter(mme::MMTYPE_GET_VERSION_CNF, mme::BroadcastMac(), mme::BroadcastMac()), m_owner(owner)
    {
    }
    bool IsStanding() const override { return true; }
    void OnResponses(std::vector<sCallbackData>& responses) override { m_owner.LocalDeviceFoundCBFn(responses); }

private:
    CDeviceMMEManager& m_owner;
};

// The one thread that sends an unsettled device's fence. On every way out
// the device is settled when the fence was answered and no request whose
// confirm was not taken went after the fence; otherwise the turn passes to
// the next thread that waits. Either way the waiting threads look again.
class CDeviceMMEManager::FenceTurn {
public:
    FenceTurn(CDeviceMMEManager& owner, const AdapterKey& key) : m_owner(owner), m_key(key) {}
    ~FenceTurn()
    {
        {
            std::lock_guard lock(m_owner.m_settleLock);
            auto it = m_owner.m_unsettled.find(m_key);
            if (it != m_owner.m_unsettled.end()) {
                if (m_answered && it->second.lastSent < m_fenceSent) {
                    m_owner.m_unsettled.erase(it);
                    m_owner.m_unsettledCount = m_owner.m_unsettled.size();
                } else {
                    it->second.fencing = false;
                }
            }
        }
        m_owner.m_settleChanged.notify_all();
    }
    FenceTurn(const FenceTurn&) = delete;
    FenceTurn& operator=(const FenceTurn&) = delete;

    void Answered(uint64_t fenceSent)
    {
        m_answered = true;
        m_fenceSent = fenceSent;
    }

private:
    CDeviceMMEManager& m_owner;
    AdapterKey m_key;
    bool m_answered = false;
    uint64_t m_fenceSent = 0;
};

CDeviceMMEManager::CDeviceMMEManager(CBaseClientIPC& link, InitLockFn initLock, CommTimings timings)
    : m_link(link), m_initLock(std::move(initLock)), m_timings(timings), m_families(timings.profile),
      m_fragments(timings.fragmentTimeout), m_fenceSerial(std::random_device{}())
{
    m_timerThread = std::jthread([this](std::stop_token stop) { TimerThread(stop); });
}

CDeviceMMEManager::~CDeviceMMEManager() { Shutdown(); }

void CDeviceMMEManager::Shutdown()
{
    m_shutDown = true;
    if (m_timerThread.joinable()) {
        m_timerThread.request_stop();
        m_timerThread.join();
    }
    // Joins the pipe reader, so nothing calls back into a state being freed.
    // A reader reconnecting from its loss report may have opened a new link
    // before it saw the flag; the second round closes that one.
    m_link.Disconnect();
    m_link.Disconnect();
}

void CDeviceMMEManager::SetStatusCallback(StatusFn cb)
{
    std::lock_guard lock(m_callbackLock);
    m_statusCallback = std::move(cb);
}

void CDeviceMMEManager::SetRawFrameCallback(RawFrameFn cb)
{
    std::lock_guard lock(m_callbackLock);
    m_rawFrameCallback = std::move(cb);
}

void CDeviceMMEManager::SetTickCallback(TickFn cb)
{
    std::lock_guard lock(m_callbackLock);
    m_tickCallback = std::move(cb);
}

void CDeviceMMEManager::ReportStatus(int type, const std::string& text)
{
    StatusFn cb;
    {
        std::lock_guard lock(m_callbackLock);
        cb = m_statusCallback;
    }
    if (cb) {
        cb(type, text);
    }
}

void CDeviceMMEManager::TimerThread(std::stop_token stop)
{
    std::mutex sleepLock;
    std::condition_variable_any sleeper;
    while (!stop.stop_requested()) {
        ExpireFragments();
        if (m_nicChangePending.exchange(false)) {
            RefreshNICMaps(); // off the reader thread, which delivers the reply
        }
        TickFn tick;
        {
            std::lock_guard lock(m_callbackLock);
            tick = m_tickCallback;
        }
        if (tick) {
            tick();
        }
        std::unique_lock lock(sleepLock);
        sleeper.wait_for(lock, stop, m_timings.timerTick, [] { return false; });
    }
}

// --- waiters and dispatch -------------------------------------------------

void CDeviceMMEManager::AddResponseWaiter(const std::shared_ptr<CResponseWaiter>& waiter)
{
    std::lock_guard lock(m_waiterLock);
    m_waiters.emplace(waiter->MmType(), waiter);
}

void CDeviceMMEManager::RemoveResponseWaiter(const CResponseWaiter* waiter)
{
    std::lock_guard lock(m_waiterLock);
    auto [first, last] = m_waiters.equal_range(waiter->MmType());
    for (auto it = first; it != last; ++it) {
        if (it->second.get() == waiter) {
            m_waiters.erase(it);
            return;
        }
    }
}

void CDeviceMMEManager::EndWaitsOnLostLink()
{
    std::vector<std::shared_ptr<CResponseWaiter>> waiting;
    {
        std::lock_guard lock(m_waiterLock);
        for (const auto& [type, waiter] : m_waiters) {
            waiting.push_back(waiter);
        }
    }
    for (const auto& waiter : waiting) {
        waiter->OnLinkLost();
    }
}

size_t CDeviceMMEManager::WaiterCount() const
{
    std::lock_guard lock(m_waiterLock);
    return m_waiters.size();
}

size_t CDeviceMMEManager::PendingFragments() const
{
    std::lock_guard lock(m_fragmentLock);
    return m_fragments.Size();
}

void CDeviceMMEManager::ExpireFragments()
{
    std::lock_guard lock(m_fragmentLock);
    m_fragments.Expire(Clock::now());
}

int CDeviceMMEManager::DispatchReceivedFrame(const _MacAddress& nicMac, const _MacAddress& destination,
                                             std::span<const uint8_t> frame)
{
    (void)nicMac;
    RawFrameFn raw;
    {
        std::lock_guard lock(m_callbackLock);
        raw = m_rawFrameCallback;
    }
    if (raw && raw(destination, frame) == 0) {
        return 0;
    }
    auto header = m_families.Default().ParseMMEHeader(frame);
    if (!header) {
        return 1;
    }
    FiredWaiters fired;
    {
        std::lock_guard lock(m_waiterLock);
        if (m_waiters.count(header->mmType) == 0) {
            return 0;
        }
        if (mme::IsFragment(frame)) {
            CFragmentStore::Result stored;
            {
                std::lock_guard fragLock(m_fragmentLock);
                stored = m_fragments.Store(frame, Clock::now());
            }
            // The joined message goes straight to the waiters of its own type (the
            // first fragment's header, whatever type the last one claimed), with the
            // fragment lock released and without a second pass through the raw-frame hook.
            if (stored.outcome == CFragmentStore::Outcome::Complete) {
                if (auto joined = mme::ParseHeader(stored.joined)) {
                    CollectForWaiters(joined->mmType, stored.joined, fired);
                }
            }
        } else {
            CollectForWaiters(header->mmType, frame, fired);
        }
    }
    // Fired with the waiter lock free: a woken transaction removes its waiter
    // at once, and a standing waiter's handling takes other locks.
    for (auto& [waiter, responses] : fired) {
        waiter->OnResponses(responses);
    }
    return 0;
}

void CDeviceMMEManager::CollectForWaiters(uint16_t mmType, std::span<const uint8_t> frame, FiredWaiters& fired)
{
    if (frame.size() < mme::kHeaderLength) {
        return;
    }
    const _MacAddress d = mme::MacAt(frame, mme::kOffDest);
    const _MacAddress s = mme::MacAt(frame, mme::kOffSource);
    // A waiter takes a frame of its type from its device that answers what it
    // waits for; any other frame leaves it waiting, to the same deadline.
    // While a device is unsettled, only its fence's waiter takes from it.
    const bool anyUnsettled = m_unsettledCount.load() != 0;
    const auto takes = [&](const CResponseWaiter& waiter) {
        return CResponseWaiter::Matches(waiter.LocalMac(), waiter.DeviceMac(), d, s) && waiter.Answers(frame) &&
               !(anyUnsettled && Withheld(waiter));
    };
    const auto collect = [&](const std::shared_ptr<CResponseWaiter>& waiter) {
        waiter->m_responses.push_back(sCallbackData{std::vector<uint8_t>(frame.begin(), frame.end())});
        if (static_cast<int>(waiter->m_responses.size()) == waiter->ExpectedCount()) {
            fired.emplace_back(waiter, std::move(waiter->m_responses));
            waiter->m_responses.clear();
        }
    };
    auto [first, last] = m_waiters.equal_range(mmType);
    bool transactionTook = false;
    for (auto it = first; it != last; ++it) {
        if (!it->second->IsStanding() && takes(*it->second)) {
            transactionTook = true;
            collect(it->second);
        }
    }
    if (transactionTook) {
        return; // an answer to one device's own request is not a discovery
    }
    for (auto it = first; it != last; ++it) {
        if (it->second->IsStanding() && takes(*it->second)) {
            collect(it->second);
        }
    }
}

// --- transactions ---------------------------------------------------------

CDeviceMMEManager::AdapterKey CDeviceMMEManager::KeyOf(const _MacAddress& issued, const _MacAddress& device)
{
    AdapterKey key{};
    std::copy(std::begin(issued.addr), std::end(issued.addr), key.begin());
    std::copy(std::begin(device.addr), std::end(device.addr), key.begin() + 6);
    return key;
}

bool CDeviceMMEManager::Withheld(const CResponseWaiter& waiter) const
{
    if (waiter.IsStanding() || waiter.TakesFromUnsettled()) {
        return false;
    }
    std::lock_guard lock(m_settleLock);
    return m_unsettled.count(KeyOf(waiter.LocalMac(), waiter.DeviceMac())) != 0;
}

void CDeviceMMEManager::MarkUnsettled(const AdapterKey& key, uint64_t sentAt)
{
    std::lock_guard lock(m_settleLock);
    Unsettled& device = m_unsettled[key];
    device.lastSent = std::max(device.lastSent, sentAt);
    m_unsettledCount = m_unsettled.size();
}

int CDeviceMMEManager::Settle(const _MacAddress& issued, const CDeviceOskel& family, std::chrono::milliseconds window,
                              const mme::MMEHeader& header)
{
    const AdapterKey key = KeyOf(header.source, header.destination);
    {
        std::unique_lock lock(m_settleLock);
        for (;;) {
            auto it = m_unsettled.find(key);
            if (it == m_unsettled.end()) {
                return MME_OK;
            }
            if (!it->second.fencing) {
                it->second.fencing = true;
                break;
            }
            // Another thread's fence ends within its window (or its send's bound).
            m_settleChanged.wait(lock);
        }
    }
    FenceTurn turn(*this, key);
    MMEFrameBuffer fence;
    if (int built = family.BuildFenceRequest(header.source, header.destination, m_fenceSerial.fetch_add(1), fence);
        built != MME_OK) {
        return built;
    }
    auto fenceHeader = family.ParseMMEHeader(fence);
    if (!fenceHeader) {
        return MME_BAD_FRAME;
    }
    std::vector<sCallbackData> answer;
    uint64_t sentAt = 0;
    // Whatever the device answered before comes first and is taken by no one.
    const int waited = SendAndWait(issued, family, window, fence, *fenceHeader, RequestKind::Fence, answer, sentAt);
    if (waited == MME_OK) {
        turn.Answered(sentAt); // data or a refusal: either way all before it is in
    }
    return waited;
}

int CDeviceMMEManager::SendAndWait(const _MacAddress& issued, const CDeviceOskel& family,
                                   std::chrono::milliseconds window, std::span<const uint8_t> frame,
                                   const mme::MMEHeader& header, RequestKind kind,
                                   std::vector<sCallbackData>& responses, uint64_t& sentAt)
{
    // Only a confirm that echoes what this request asked answers it: a
    // duplicate, or a late answer to an earlier request, is not taken. The
    // waiter is removed before `frame` goes.
    auto waiter = std::make_shared<CTransactionWaiter>(
        static_cast<uint16_t>(header.mmType + 1), header.source, header.destination,
        [&family, frame](std::span<const uint8_t> confirm) { return family.AnswersRequest(frame, confirm); },
        kind != RequestKind::Plain);
    // What already waits in the link came before this request was sent, so
    // answers an earlier one: it is delivered before this waiter is armed.
    m_link.DeliverWaiting();
    WaiterRegistration registration(*this, waiter);
    // Counted before a fence goes and after any other request went: a request
    // counted below a fence was wholly sent before the fence began, so the
    // device answers it first.
    const uint64_t before = kind == RequestKind::Fence ? ++m_sendCount : 0;
    if (int sent = SendFrame(issued, frame); sent != IPC_OK) {
        return sent;
    }
    const uint64_t after = ++m_sendCount;
    sentAt = kind == RequestKind::Fence ? before : after;
    // Each transaction waits on its own waiter, at most its window. Meanwhile
    // this thread reads the link itself where it can, so its confirm is not
    // handed over from the link's reader thread.
    const auto deadline = Clock::now() + std::min(window, m_timings.transactionBound);
    m_link.DeliverUntil(deadline, [&] { return waiter->Ended(); });
    const auto outcome = waiter->WaitUntil(deadline);
    if (outcome == CTransactionWaiter::Outcome::Fired) {
        responses = waiter->TakeFired();
        return MME_OK;
    }
    // Its confirm may still come.
    if (kind != RequestKind::Version) {
        MarkUnsettled(KeyOf(header.source, header.destination), after);
    }
    if (outcome == CTransactionWaiter::Outcome::LinkLost) {
        return IPC_NOT_CONNECTED; // as a send after the loss gives
    }
    return MME_TIMEOUT;
}

int CDeviceMMEManager::Transact(const _MacAddress& nicMac, const _MacAddress& deviceMac, DeviceChipId chip,
                                const std::string& statusText, std::chrono::milliseconds window,
                                const BuildFn& build, const ParseFn& parse)
{
    _MacAddress spoofed;
    if (!GetSpoofedMac(nicMac, spoofed)) {
        return MME_UNKNOWN_NIC;
    }
    if (!statusText.empty()) {
        ReportStatus(0, statusText);
    }
    const CDeviceOskel& family = GetDevice(chip);
    MMEFrameBuffer frame;
    if (int built = build(family, spoofed, deviceMac, frame); built != MME_OK) {
        return built;
    }
    auto header = family.ParseMMEHeader(frame);
    if (!header) {
        return MME_BAD_FRAME;
    }
    const RequestKind kind =
        header->mmType == mme::MMTYPE_GET_VERSION_REQ ? RequestKind::Version : RequestKind::Plain;
    if (kind == RequestKind::Plain) {
        if (int settled = Settle(spoofed, family, window, *header); settled != MME_OK) {
            return settled; // nothing sent but the fence
        }
    }
    std::vector<sCallbackData> responses;
    uint64_t sentAt = 0;
    if (int waited = SendAndWait(spoofed, family, window, frame, *header, kind, responses, sentAt);
        waited != MME_OK) {
        return waited;
    }
    int result = MME_TIMEOUT;
    for (const sCallbackData& response : responses) {
        result = parse(family, response.frame);
    }
    return result;
}

// --- device-server link ---------------------------------------------------

std::optional<std::vector<uint8_t>> CDeviceMMEManager::Exchange(std::span<const uint8_t> request,
                                                                uint16_t replyType, int& sendResult)
{
    std::lock_guard exchange(m_exchangeLock);
    {
        std::lock_guard lock(m_replyLock);
        m_replies.erase(replyType);
    }
    sendResult = m_link.Send(request);
    if (sendResult != IPC_OK) {
        return std::nullopt;
    }
    std::unique_lock lock(m_replyLock);
    if (!m_replyArrived.wait_for(lock, m_timings.replyWait, [&] { return m_replies.count(replyType) != 0; })) {
        return std::nullopt;
    }
    auto node = m_replies.extract(replyType);
    return std::move(node.mapped());
}

int CDeviceMMEManager::InitializeDeviceServer()
{
    ReportStatus(0, "Initializing Device Server... Please wait...");
    // Held for the whole handshake and released on every way out.
    std::shared_ptr<void> initLock = m_initLock ? m_initLock(m_timings.initLockWait) : std::make_shared<int>(0);
    if (!initLock) {
        return MME_INIT_FAILED;
    }
    {
        std::lock_guard lock(m_replyLock);
        m_replies.clear();
    }
    {
        std::unique_lock lock(m_mapLock);
        m_nicToSpoofed.clear();
        m_spoofedToNic.clear();
    }
    if (m_shutDown) {
        return MME_INIT_FAILED; // a reconnect from a loss reported during shutdown
    }
    int connected = m_link.Connect([this](std::span<const uint8_t> message) { return ServerMessageCBFn(message); },
                                   [this](const std::string& text) { ReportStatus(0, text); });
    if (connected != IPC_OK) {
        return connected;
    }
    auto request = ipc::BuildMessage(IPC_INIT_REQ);
    int sent = IPC_OK;
    auto reply = Exchange(*request, IPC_INIT_RSP, sent);
    if (sent != IPC_OK) {
        return sent;
    }
    if (!reply || reply->size() != ipc::kOverhead) {
        return MME_INIT_FAILED; // none, or one with a payload
    }
    RefreshNICMaps();
    {
        // One standing waiter for the life of the engine, however often it reconnects.
        std::lock_guard lock(m_waiterLock);
        if (!m_standingRegistered) {
            AddResponseWaiter(std::make_shared<StandingWaiter>(*this));
            m_standingRegistered = true;
        }
    }
    ClearLocalDeviceList();
    return MME_OK;
}

int CDeviceMMEManager::ServerMessageCBFn(std::span<const uint8_t> message)
{
    auto tlv = ipc::ParseMessage(message);
    if (!tlv) {
        return -1;
    }
    switch (tlv->type) {
    case IPC_ETH_FRAME: {
        auto body = ipc::ParseFrameMessage(tlv->payload);
        if (!body) {
            return -1; // a frame message whose length does not fit is dropped
        }
        return DispatchReceivedFrame(_MacAddress(body->mac0), _MacAddress(body->mac6), body->frame);
    }
    case IPC_INIT_RSP:
    case IPC_GET_NIC_LIST_RSP:
    case IPC_LISTEN_ON_NICS_RSP: {
        std::lock_guard lock(m_replyLock);
        m_replies[tlv->type].assign(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(
                                                                           ipc::kOverhead + tlv->payload.size()));
        m_replyArrived.notify_all();
        return 0;
    }
    case IPC_NIC_CHANGE:
        // The refresh waits for a reply only this thread can deliver: the timer thread does it.
        m_nicChangePending = true;
        return 0;
    case IPC_SERVER_CLOSED:
        // No confirm comes over a lost link: waiting transactions end now,
        // not when their windows close, and before the report, from which the
        // main program may relaunch the server and connect again.
        EndWaitsOnLostLink();
        // Once per loss: a second notice while the first report runs is not reported again.
        if (!m_reportingLoss.exchange(true)) {
            ReportStatus(3, "DeviceServer got closed. Restarting...");
            m_reportingLoss = false;
        }
        return 0;
    default:
        return 0;
    }
}

void CDeviceMMEManager::GetNICList(std::vector<sNICInfo>& list)
{
    auto request = ipc::BuildMessage(IPC_GET_NIC_LIST_REQ);
    int sent = IPC_OK;
    auto reply = Exchange(*request, IPC_GET_NIC_LIST_RSP, sent);
    if (!reply) {
        return; // the caller's list stays as it was
    }
    auto tlv = ipc::ParseMessage(*reply);
    if (!tlv) {
        return;
    }
    int index = 0;
    for (const sSpoofedMAC& record : ipc::ParseNicListRsp(tlv->payload)) {
        sNICInfo info;
        info.nicMac = _MacAddress(record.nicMac);
        info.spoofedMac = _MacAddress(record.spoofedMac);
        info.index = index++;
        std::memcpy(info.description, record.description.data(), sizeof info.description);
        std::memcpy(info.name, record.name.data(), sizeof info.name);
        list.push_back(info);
    }
}

void CDeviceMMEManager::RefreshNICMaps()
{
    std::vector<sNICInfo> list;
    GetNICList(list);
    for (const sNICInfo& info : list) {
        StoreNICMacPair(info.nicMac, info.spoofedMac);
    }
}

void CDeviceMMEManager::StoreNICMacPair(const _MacAddress& nicMac, const _MacAddress& spoofedMac)
{
    std::unique_lock lock(m_mapLock);
    m_nicToSpoofed[nicMac.ToString()] = spoofedMac;
    m_spoofedToNic[spoofedMac.ToString()] = nicMac;
}

namespace {

// One direction of the interface maps; the caller holds the map lock.
bool LookUp(const std::map<std::string, _MacAddress>& map, const _MacAddress& key, _MacAddress& found)
{
    auto it = map.find(key.ToString());
    if (it == map.end()) {
        return false;
    }
    found = it->second;
    return true;
}

} // namespace

bool CDeviceMMEManager::GetSpoofedMac(const _MacAddress& nicMac, _MacAddress& spoofedMac) const
{
    std::shared_lock lock(m_mapLock);
    return LookUp(m_nicToSpoofed, nicMac, spoofedMac);
}

bool CDeviceMMEManager::GetNICMacForSpoofed(const _MacAddress& spoofedMac, _MacAddress& nicMac) const
{
    std::shared_lock lock(m_mapLock);
    return LookUp(m_spoofedToNic, spoofedMac, nicMac);
}

int CDeviceMMEManager::ListenOnNICs(const std::vector<_MacAddress>& nicMacs)
{
    std::vector<ipc::MacBytes> macs;
    for (const _MacAddress& mac : nicMacs) {
        macs.push_back(std::to_array(mac.addr));
    }
    auto request = ipc::BuildListenOnNics(macs);
    int sent = IPC_OK;
    auto reply = Exchange(request, IPC_LISTEN_ON_NICS_RSP, sent);
    if (sent != IPC_OK) {
        return MME_SEND_FAILED;
    }
    return reply ? MME_OK : MME_TIMEOUT;
}

int CDeviceMMEManager::SendFrame(const _MacAddress& selector, std::span<const uint8_t> frame)
{
    auto message = ipc::BuildFrameMessage(ipc::MacBytes{}, std::to_array(selector.addr), frame);
    if (!message) {
        return IPC_WRITE_FAILED; // longer than a frame message can carry
    }
    return m_link.Send(*message);
}

// --- local devices --------------------------------------------------------

int CDeviceMMEManager::SinglePoll(const std::vector<_MacAddress>& nicMacs)
{
    ClearLocalDeviceList();
    {
        std::lock_guard lock(m_localLock);
        m_pollOpenUntil = Clock::now() + m_timings.discoveryWindow;
    }
    int result = MME_TIMEOUT;
    const CDeviceOskel& family = m_families.Default();
    for (const _MacAddress& nic : nicMacs) {
        _MacAddress spoofed;
        if (!GetSpoofedMac(nic, spoofed)) {
            continue;
        }
        MMEFrameBuffer frame;
        result = family.BuildGetVersionRequest(spoofed, mme::LocalDeviceMac(), frame);
        if (result == MME_OK) {
            result = SendFrame(spoofed, frame);
        }
    }
    return result;
}

int CDeviceMMEManager::LocalDeviceFoundCBFn(std::vector<sCallbackData>& responses)
{
    if (responses.empty()) {
        return 0;
    }
    const std::vector<uint8_t>& frame = responses.front().frame;
    {
        // Only confirms that arrive while a poll is open are local devices.
        std::lock_guard lock(m_localLock);
        if (Clock::now() > m_pollOpenUntil) {
            return 0;
        }
    }
    sDeviceInfo info;
    if (frame.size() < mme::kHeaderLength || !GetNICMacForSpoofed(mme::MacAt(frame, mme::kOffDest), info.nicMac)) {
        return 0;
    }
    if (m_families.Default().ParseGetVersionConfirm(frame, info) != MME_OK) {
        return 0;
    }
    AddLocalDevice(info);
    return 0;
}

void CDeviceMMEManager::AddLocalDevice(const sDeviceInfo& info)
{
    std::lock_guard lock(m_localLock);
    m_localDevices[info.deviceMac.ToString()] = info;
}

int CDeviceMMEManager::GetLocalDeviceList(std::vector<sDeviceInfo>& list) const
{
    std::lock_guard lock(m_localLock);
    for (const auto& [text, info] : m_localDevices) {
        list.push_back(info);
    }
    return MME_OK;
}

void CDeviceMMEManager::ClearLocalDeviceList()
{
    std::lock_guard lock(m_localLock);
    m_localDevices.clear();
}

int CDeviceMMEManager::GetDeviceVersion(const _MacAddress& nicMac, const _MacAddress& deviceMac, sDeviceInfo& info)
{
    return Transact(
        nicMac, deviceMac, CHIP_DEFAULT, "", kVersionWindow,
        [](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst, MMEFrameBuffer& frame) {
            return family.BuildGetVersionRequest(src, dst, frame);
        },
        [&info](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
            return family.ParseGetVersionConfirm(confirm, info);
        });
}
