#pragma once
// The transaction engine: builds requests through the device families, sends
// them through the device server, matches confirms to waiters, reassembles
// fragments, and keeps the interface maps and the local-device list.

#include <array>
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

#include "devicelogic/comm/engine/CBaseClientIPC.h"
#include "devicelogic/comm/families/CDeviceFamilyMap.h"
#include "devicelogic/comm/engine/CFragmentStore.h"
#include "devicelogic/comm/engine/CResponseWaiter.h"
#include "devicelogic/comm/frames/CommRecords.h"
#include "devicelogic/comm/frames/MMEFrame.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "devicelogic/comm/frames/PIBBuffer.h"

// Collection windows of the operations.
inline constexpr std::chrono::milliseconds kVersionWindow{200};
inline constexpr std::chrono::milliseconds kShortWindow{4000};
inline constexpr std::chrono::milliseconds kLongWindow{10000};

// Every wait of the engine; exact in production, shortened by tests.
struct CommTimings {
    std::chrono::milliseconds transactionBound{20000}; // no transaction waits longer
    std::chrono::milliseconds replyWait{4000};         // init, interface list, listen
    std::chrono::milliseconds initLockWait{60000};     // the cross-process init lock
    std::chrono::milliseconds discoveryWindow{1000};   // confirms to a poll count this long
    std::chrono::milliseconds fragmentTimeout{2000};
    std::chrono::milliseconds timerTick{100};
    CommProfile profile = CommProfile::Main; // frame and PIB lengths of the program's devices
    std::chrono::milliseconds shortWindow{kShortWindow}; // local key, reset, defaults, property, station page
    std::chrono::milliseconds longWindow{kLongWindow};   // remote key, every transfer chunk and commit
};

// The cross-process "DeviceServerInit" mutex, held until the result goes;
// nullptr when not had within `wait`.
std::shared_ptr<void> TakeDeviceServerInitLock(std::chrono::milliseconds wait);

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
    // Chooses the process-wide engine's profile once: true when `profile` is
    // the one in force afterwards. A later choice of another profile, or any
    // choice once the engine was built with the main profile, is refused.
    static bool SelectProfile(CommProfile profile);

    CDeviceMMEManager(CBaseClientIPC& link, InitLockFn initLock, CommTimings timings = {});
    virtual ~CDeviceMMEManager();
    CDeviceMMEManager(const CDeviceMMEManager&) = delete;
    CDeviceMMEManager& operator=(const CDeviceMMEManager&) = delete;

    // Stops the timer thread and the link before the state goes; no link is
    // opened afterwards.
    void Shutdown();

    void SetStatusCallback(StatusFn cb);
    void SetRawFrameCallback(RawFrameFn cb);
    void SetTickCallback(TickFn cb);
    void ReportStatus(int type, const std::string& text);

    const CDeviceOskel& GetDevice(DeviceChipId id) const { return m_families.Get(id); }
    static std::string FormatMac(const _MacAddress& mac) { return mac.ToString(); }
    static bool IsBroadcastMac(const _MacAddress& mac) { return mme::IsBroadcastMac(mac); }
    static bool IsLocalDeviceMac(const _MacAddress& mac) { return mme::IsLocalDeviceMac(mac); }
    const CommTimings& Timings() const { return m_timings; }

    // --- transactions ---------------------------------------------------
    using BuildFn = std::function<int(const CDeviceOskel&, const _MacAddress& source, const _MacAddress& destination,
                                      MMEFrameBuffer& frame)>;
    using ParseFn = std::function<int(const CDeviceOskel&, std::span<const uint8_t> confirm)>;

    // One request and its confirm: 27 without an issued MAC, a builder's
    // error, 24 for a request that does not parse, a send error, -2 at once
    // when the link to the device server is lost while it waits (as a send
    // after the loss gives), 25 when no confirm came within the window
    // (bounded by the transaction bound), otherwise the last parser's result.
    // A request whose confirm was not taken (its window closed, or the link
    // was lost) leaves its device unsettled: that confirm may still come, and
    // would pass for the confirm of an equal later request. Until the device
    // answers a fence (the family's BuildFenceRequest, sent before its next
    // request within that request's window), no transaction takes a confirm
    // from it but the fence's, and without that answer the request is not
    // sent (25, or -2). Version requests, whose confirm says the same
    // whichever request caused it, are neither fenced nor leave one unsettled.
    // Sends and waits are those of every other transaction: a fence's
    // delivers what comes before its answer, and nothing takes that.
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

    // --- network and device keys ----------------------------------------
    // 0 when the network name is acceptable (4 to 24 characters of 0x20..0x7F
    // after the cut to 24), 1 otherwise; the console runner's profile gives
    // 1 for acceptable and 0 otherwise, with the reason on the console.
    [[nodiscard]] virtual int ValidatePassword(const std::string& text) const;
    // 12 for a refused name; otherwise SetNMK with the name's key.
    [[nodiscard]] int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName);
    // The status of the device's confirm; 27, 24, a send error, 10, 25.
    [[nodiscard]] int SetNMK(const sDeviceSelection& selection, NetworkKeyView nmk);
    // Through the selected local device, to `remote` (FF..FF: any station
    // whose password matches); 11 for an empty password.
    [[nodiscard]] int SetRemoteNMK(const sDeviceSelection& selection, const _MacAddress& remote, NetworkKeyView nmk,
                                   const std::string& devicePassword);
    bool IsNMKFromString(NetworkKeyView nmk, const std::string& networkName) const;
    bool GetNMKFromString(const std::string& networkName, sNetworkKey& nmk) const;
    bool IsNMKDefault(DeviceChipId chip, NetworkKeyView nmk) const;
    std::string GetDefaultNetworkName(DeviceChipId chip) const;

    // --- firmware and parameter-block transfer --------------------------
    // Each chip goes the way of its family; chips the table does not know,
    // or whose family speaks the other protocol, are refused with -3.
    [[nodiscard]] int UpgradeDevice(const sDeviceSelection& selection, sMMEParams& params);
    [[nodiscard]] int WritePIB(const sDeviceSelection& selection, sPIBBuffer& pib, uint8_t option1, uint8_t option2,
                               int unused = 0);
    // Replaces pib.data with a zeroed buffer of twice the family's PIB length;
    // pib.length is the bytes read, 0 on failure. A read that ends before any
    // data gives 5.
    [[nodiscard]] int ReadPIB(const sDeviceSelection& selection, sPIBBuffer& pib);
    [[nodiscard]] virtual int UpgradeWithWriteModule(const sDeviceSelection& selection, sMMEParams& params);
    [[nodiscard]] virtual int UpgradeWithModuleOperation(const sDeviceSelection& selection, sMMEParams& params);
    [[nodiscard]] virtual int WritePIBWithWriteModule(const sDeviceSelection& selection, sPIBBuffer& pib);
    [[nodiscard]] virtual int WritePIBWithModuleOperation(const sDeviceSelection& selection, sPIBBuffer& pib,
                                                          uint8_t option1, uint8_t option2);
    [[nodiscard]] virtual int ReadPIBWithReadModule(const sDeviceSelection& selection, sPIBBuffer& pib);
    [[nodiscard]] virtual int ReadPIBWithModuleOperation(const sDeviceSelection& selection, sPIBBuffer& pib);
    // The family's checks and checksum setting: 0 good, 1 bad, 52 another chip's image.
    [[nodiscard]] int SetImageChecksum(const sDeviceSelection& selection, std::span<uint8_t> image) const;
    [[nodiscard]] int VerifyPIBImage(const sDeviceSelection& selection, std::span<const uint8_t> image,
                                     uint8_t& type) const;
    [[nodiscard]] int VerifyFirmwareImage(const sDeviceSelection& selection, std::span<const uint8_t> image,
                                          uint8_t& type) const;

    // --- stations, resets and properties --------------------------------
    [[nodiscard]] int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info);
    // From `startIndex` (0: the whole list, which is cleared first); pages are
    // bounded, and a repeated page or a confirm of another type ends the list
    // with an error.
    [[nodiscard]] int GetStationList(const sDeviceSelection& selection, uint8_t& startIndex, sNetworkInfo& info);
    // 25 when no confirm came (a device restarting already hears nothing),
    // which leaves the device unsettled as any silent window does: the next
    // request to it waits for its fence's answer, that is until it is back.
    [[nodiscard]] int ResetDevice(const sDeviceSelection& selection);
    [[nodiscard]] int FactoryDefaults(const sDeviceSelection& selection);
    // 0 on a confirm, 25 without one.
    [[nodiscard]] int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property);

private:
    class WaiterRegistration;
    friend class WaiterRegistration;
    class StandingWaiter;
    class FenceTurn;
    friend class FenceTurn;

    // A device as its confirms reach this engine: the issued MAC they are
    // sent to, then the device's MAC.
    using AdapterKey = std::array<uint8_t, 12>;
    static AdapterKey KeyOf(const _MacAddress& issued, const _MacAddress& device);
    // A device whose confirms may still come late.
    struct Unsettled {
        uint64_t lastSent = 0; // m_sendCount once the last request whose confirm was not taken had gone
        bool fencing = false;  // a thread sends the fence now; others wait for its end
    };
    enum class RequestKind {
        Version, // its confirm says the same whichever request caused it
        Plain,
        Fence,
    };

    void AddResponseWaiter(const std::shared_ptr<CResponseWaiter>& waiter);
    void RemoveResponseWaiter(const CResponseWaiter* waiter);
    // Tells every waiter that the link failed.
    void EndWaitsOnLostLink();
    // Waiters and the frames that made them fire, to be called once the waiter lock is released.
    using FiredWaiters = std::vector<std::pair<std::shared_ptr<CResponseWaiter>, std::vector<sCallbackData>>>;
    // Adds the frame to each matching waiter's frames; the caller holds the waiter lock.
    void CollectForWaiters(uint16_t mmType, std::span<const uint8_t> frame, FiredWaiters& fired);
    // Sends the request and waits for its confirms within `window`: 0 with
    // them in `responses`, a send error, 25 or -2 (which leave a device
    // unsettled unless the request is a version request). `sentAt` is
    // m_sendCount as the request left: just before it for a fence, so that
    // only requests sent before it count as earlier.
    int SendAndWait(const _MacAddress& issued, const CDeviceOskel& family, std::chrono::milliseconds window,
                    std::span<const uint8_t> frame, const mme::MMEHeader& header, RequestKind kind,
                    std::vector<sCallbackData>& responses, uint64_t& sentAt);
    // 0 at once for a settled device; else once its fence was answered (sent
    // by this thread, or waited for while another sends it), or the fence's failure.
    int Settle(const _MacAddress& issued, const CDeviceOskel& family, std::chrono::milliseconds window,
               const mme::MMEHeader& header);
    void MarkUnsettled(const AdapterKey& key, uint64_t sentAt);
    // True when the waiter must not take a confirm now: a transaction's,
    // other than a fence or a version request, for an unsettled device.
    // The caller holds the waiter lock.
    bool Withheld(const CResponseWaiter& waiter) const;

    // One request/reply exchange with the device server; the reply of
    // `replyType`, or nullopt when the send failed (`sendResult`) or none came.
    std::optional<std::vector<uint8_t>> Exchange(std::span<const uint8_t> request, uint16_t replyType,
                                                 int& sendResult);
    void TimerThread(std::stop_token stop);

    // One transfer step (chunk, commit or read) as a transaction with the long window.
    enum class TransferStepKind {
        Write,      // the family's write builder: chunks, and every module-operation step
        Commit,     // write-module commit
        ReadModule, // read-module chunk
    };
    using ProgressField = uint32_t sMMEParams::*;
    // 27 without an issued MAC on the interface, -3 when the chip does not take `path`.
    int CheckRoute(const sDeviceSelection& selection, TransferPath path) const;
    int ReadPIBOn(const sDeviceSelection& selection, sPIBBuffer& pib, TransferPath path);
    // ValidatePassword's verdict in either profile's form.
    bool NameRefused(const std::string& text) const;
    // The key of an acceptable network name (cut to 24); nullopt for a refused one.
    std::optional<std::array<uint8_t, 16>> NMKFromName(const std::string& networkName) const;
    // A transfer's phase text; the console runner shows only the first of each transfer.
    void ReportPhase(const std::string& text, bool first);
    // The console runner's station list: one network-information exchange.
    int ReadNetworkInfo(const sDeviceSelection& selection, sNetworkInfo& info);
    void MarkStations(const sDeviceSelection& selection, sNetworkInfo& info);
    // A request whose confirm carries only a status (reset, defaults, property).
    int StatusRequest(const sDeviceSelection& selection, uint16_t confirmType, const BuildFn& build);
    int TransferStep(const sDeviceSelection& selection, sMMEParams& params, TransferStepKind kind);
    // Steps while the result is 4 and `progress` grows; a step whose window
    // closed without a confirm is sent again up to `retries` times in a row.
    int RunChunks(const sDeviceSelection& selection, sMMEParams& params, TransferStepKind kind,
                  ProgressField progress, int retries);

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

    // Taken after m_waiterLock (dispatch asks who is unsettled), never before it.
    mutable std::mutex m_settleLock;
    std::condition_variable m_settleChanged;     // a fence ended
    std::map<AdapterKey, Unsettled> m_unsettled; // guarded by m_settleLock
    std::atomic<size_t> m_unsettledCount{0};     // m_unsettled's size, for dispatch without the lock
    std::atomic<uint64_t> m_sendCount{0};        // counts around every transaction's send
    std::atomic<uint32_t> m_fenceSerial;         // moves each fence's place; starts anywhere

    std::atomic<bool> m_shutDown{false}; // no new link once set
    std::atomic<bool> m_reportingLoss{false};
    std::atomic<bool> m_nicChangePending{false};
    std::jthread m_timerThread;
};
