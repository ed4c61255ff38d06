#pragma once
// The transaction engine: builds requests through the device families, sends
// them through the device server, matches confirms to waiters, reassembles
// fragments, and keeps the interface maps and the local-device list.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devicelogic/comm/CBaseClientIPC.h"
#include "devicelogic/comm/CDeviceFamilyMap.h"
#include "devicelogic/comm/CFragmentStore.h"
#include "devicelogic/comm/CResponseWaiter.h"
#include "devicelogic/comm/CommRecords.h"
#include "devicelogic/comm/MMEFrame.h"
#include "devicelogic/comm/MMEResult.h"

// Every wait of the engine; exact in production, shortened by tests.
struct CommTimings {
    std::chrono::milliseconds transactionBound{20000}; // no transaction waits longer
    std::chrono::milliseconds replyWait{4000};         // init, interface list, listen
    std::chrono::milliseconds initLockWait{60000};     // the cross-process init lock
    std::chrono::milliseconds discoveryWindow{1000};   // confirms to a poll count this long
    std::chrono::milliseconds fragmentTimeout{2000};
    std::chrono::milliseconds timerTick{100};
    CommProfile profile = CommProfile::Main; // frame and PIB lengths of the program's devices
};

// The cross-process "DeviceServerInit" mutex, held until the result goes;
// nullptr when not had within `wait`.
std::shared_ptr<void> TakeDeviceServerInitLock(std::chrono::milliseconds wait);

// Collection windows of the operations.
inline constexpr std::chrono::milliseconds kVersionWindow{200};
inline constexpr std::chrono::milliseconds kShortWindow{4000};
inline constexpr std::chrono::milliseconds kLongWindow{10000};

class CDeviceMMEManager {
public:
    using StatusFn = std::function<void(int type, const std::string& text)>;
    // Destination MAC as the frame message carries it, the frame; 0 consumes it.
    using RawFrameFn = std::function<int(const _MacAddress& destination, std::span<const uint8_t> frame)>;
    // Serialises device-server initialisations across processes; returns a
    // holder that releases on destruction, or nullptr when not had in time.
    using InitLockFn = std::function<std::shared_ptr<void>(std::chrono::milliseconds)>;
    // Run on the engine's timer thread at every tick (timer managers ticked there).
    using TickFn = std::function<void()>;

    // The process-wide engine; the test runner selects its profile before the first call.
    static CDeviceMMEManager& GetInstance();
    static void SelectProfile(CommProfile profile);

    CDeviceMMEManager(CBaseClientIPC& link, InitLockFn initLock, CommTimings timings = {});
    virtual ~CDeviceMMEManager();
    CDeviceMMEManager(const CDeviceMMEManager&) = delete;
    CDeviceMMEManager& operator=(const CDeviceMMEManager&) = delete;

    // Stops the timer thread and the link before the state goes.
    void Shutdown();

    void SetStatusCallback(StatusFn cb);
    void SetRawFrameCallback(RawFrameFn cb);
    void SetTickCallback(TickFn cb);
    void ReportStatus(int type, const std::string& text);

    const CDeviceOskel& GetDevice(DeviceChipId id) const { return m_families.Get(id); }
    static std::string FormatMac(const _MacAddress& mac) { return mme::FormatMac(mac); }
    static bool IsBroadcastMac(const _MacAddress& mac) { return mme::IsBroadcastMac(mac); }
    static bool IsLocalDeviceMac(const _MacAddress& mac) { return mme::IsLocalDeviceMac(mac); }
    const CommTimings& Timings() const { return m_timings; }

    // --- transactions ---------------------------------------------------
    using BuildFn = std::function<int(const CDeviceOskel&, const _MacAddress& source, const _MacAddress& destination,
                                      MMEFrameBuffer& frame)>;
    using ParseFn = std::function<int(const CDeviceOskel&, std::span<const uint8_t> confirm)>;

    // One request and its confirm: 27 without an issued MAC, a builder's
    // error, 24 for a request that does not parse, a send error, 25 when no
    // confirm came within the window (bounded by the transaction bound),
    // otherwise the last parser's result.
    [[nodiscard]] int Transact(const _MacAddress& nicMac, const _MacAddress& deviceMac, DeviceChipId chip,
                               const std::string& statusText, std::chrono::milliseconds window,
                               const BuildFn& build, const ParseFn& parse);

    // --- received frames ------------------------------------------------
    // 0 when handled (also when no waiter wanted it), 1 when not a management message.
    int DispatchReceivedFrame(const _MacAddress& nicMac, const _MacAddress& destination,
                              std::span<const uint8_t> frame);
    size_t WaiterCount() const;
    size_t PendingFragments() const;
    void ExpireFragments();

    // --- device-server link ---------------------------------------------
    [[nodiscard]] int InitializeDeviceServer();
    // The message callback of the pipe link; runs on its reader thread.
    int ServerMessageCBFn(std::span<const uint8_t> message);
    void GetNICList(std::vector<sNICInfo>& list);
    void RefreshNICMaps();
    void StoreNICMacPair(const _MacAddress& nicMac, const _MacAddress& spoofedMac);
    bool GetSpoofedMac(const _MacAddress& nicMac, _MacAddress& spoofedMac) const;
    bool GetNICMacForSpoofed(const _MacAddress& spoofedMac, _MacAddress& nicMac) const;
    [[nodiscard]] virtual int ListenOnNICs(const std::vector<_MacAddress>& nicMacs);
    [[nodiscard]] int SendFrame(const _MacAddress& selector, std::span<const uint8_t> frame);

    // --- local devices --------------------------------------------------
    // Broadcasts a version request on every listed interface; does not wait.
    [[nodiscard]] int SinglePoll(const std::vector<_MacAddress>& nicMacs);
    int GetLocalDeviceList(std::vector<sDeviceInfo>& list) const;
    void ClearLocalDeviceList();
    void AddLocalDevice(const sDeviceInfo& info);
    [[nodiscard]] int GetDeviceVersion(const _MacAddress& nicMac, const _MacAddress& deviceMac, sDeviceInfo& info);
    // The standing waiter's handling of one version confirm.
    int LocalDeviceFoundCBFn(std::vector<sCallbackData>& responses);

private:
    class WaiterRegistration;
    friend class WaiterRegistration;
    class StandingWaiter;

    void AddResponseWaiter(const std::shared_ptr<CResponseWaiter>& waiter);
    void RemoveResponseWaiter(const CResponseWaiter* waiter);
    void DeliverToWaiters(uint16_t mmType, std::span<const uint8_t> frame);
    // One request/reply exchange with the device server; the reply of
    // `replyType`, or nullopt when the send failed (`sendResult`) or none came.
    std::optional<std::vector<uint8_t>> Exchange(std::span<const uint8_t> request, uint16_t replyType,
                                                 int& sendResult);
    void TimerThread(std::stop_token stop);

    CBaseClientIPC& m_link;
    InitLockFn m_initLock;
    CommTimings m_timings;
    CDeviceFamilyMap m_families;

    std::mutex m_callbackLock;
    StatusFn m_statusCallback;   // guarded by m_callbackLock
    RawFrameFn m_rawFrameCallback; // guarded by m_callbackLock
    TickFn m_tickCallback;       // guarded by m_callbackLock

    mutable std::recursive_mutex m_waiterLock;
    std::multimap<uint16_t, std::shared_ptr<CResponseWaiter>> m_waiters; // guarded by m_waiterLock
    bool m_standingRegistered = false;                                  // guarded by m_waiterLock

    mutable std::mutex m_fragmentLock;
    CFragmentStore m_fragments; // guarded by m_fragmentLock

    mutable std::shared_mutex m_mapLock;
    std::map<std::string, _MacAddress> m_nicToSpoofed; // guarded by m_mapLock
    std::map<std::string, _MacAddress> m_spoofedToNic; // guarded by m_mapLock

    std::mutex m_exchangeLock; // one request/reply exchange at a time
    std::mutex m_replyLock;
    std::condition_variable m_replyArrived;
    std::map<uint16_t, std::vector<uint8_t>> m_replies; // guarded by m_replyLock

    mutable std::recursive_mutex m_localLock;
    std::map<std::string, sDeviceInfo> m_localDevices;     // guarded by m_localLock
    std::chrono::steady_clock::time_point m_pollOpenUntil; // guarded by m_localLock

    std::atomic<bool> m_reportingLoss{false};
    std::atomic<bool> m_nicChangePending{false};
    std::jthread m_timerThread;
};
