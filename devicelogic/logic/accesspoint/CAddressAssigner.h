#pragma once
// Address assignment to access points by ARP and RARP: probe batches over the
// interface's subnet, the used-address lists and their ageing, the choice of
// a free address, RARP replies, and the timer thread that ticks the timers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devicelogic/logic/common/InterfaceRecords.h"
#include "platform/MacAddress.h"

class CAPSessions;
class CBaseInterfaceInfo;
class CStatusReporter;
class CTimerManager;

// The waits and ages of address assignment; exact in production.
struct sAssignTimings
{
    uint32_t probeAnswerMs = 1000; // replies to a batch are awaited this long before the choice
    uint32_t excludePeriodMs = 6;  // the ageing timer
    uint32_t timerThreadMs = 750;  // this part's own timer tick
    uint32_t batchSpacingS = 6;    // a new batch at most this often; an older running batch is stale
    uint32_t ageProbeS = 20;       // a silent used address is probed at 20 s ...
    uint32_t ageReprobeS = 30;     // ... and once more at 30 s ...
    uint32_t ageDropS = 40;        // ... and dropped at 40 s
};

class CAddressAssigner {
public:
    // The raw send of the comm module: the issued MAC picks the interface.
    using RawSendFn = std::function<int(const _MacAddress& spoofedMac, std::span<const uint8_t> frame)>;
    // Monotonic seconds.
    using SecondsFn = std::function<uint32_t()>;
    // True once the timer thread must end (the access-point poll's stop flag).
    using StopFn = std::function<bool()>;

    CAddressAssigner(CAPSessions& sessions, CBaseInterfaceInfo& interfaces, CStatusReporter& status,
                     CTimerManager& timers, RawSendFn send, SecondsFn now, sAssignTimings timings = {});
    ~CAddressAssigner();
    CAddressAssigner(const CAddressAssigner&) = delete;
    CAddressAssigner& operator=(const CAddressAssigner&) = delete;

    // Monotonic seconds of the system.
    static uint32_t MonotonicSeconds();

    // --- assignment ---------------------------------------------------------------
    // The access point under `key` (MAC text) gets an address in its
    // interface's subnet: 0 when it has one, when a cached one waits, or when
    // a batch was started; otherwise 1 (or the restarted assignment's result).
    // With `fromRarp` a chosen address is sent in a RARP reply.
    int ReqArpBcast(const std::string& key, bool fromRarp);
    // One probe batch over every interface address (caller holds the interface lock).
    void SendArpBcastReqt(sNICInfoEx& nic, const _MacAddress& apMac);
    // Builds and sends one frame; 0 without sending for the interface's own address.
    int SendArpRarpReqtResp(sNICInfoEx& nic, uint32_t targetIp, uint16_t etherType, uint16_t operation,
                            const _MacAddress& targetMac);
    // The first free host number of the last batch's window: 0 and the address; 1.
    int GetFreeIpAddrInLanNetwork(sNICInfoEx& nic, uint32_t& address);

    // --- frames in (the raw-frame callback's) ---------------------------------------
    // An ARP reply addressed to one of our interfaces (issued or own MAC): 0; else 1.
    int ArpResponseCallBackFn(const _MacAddress& destination, std::span<const uint8_t> frame);
    void ProcessArpResponse(std::span<const uint8_t> frame, sNICInfoEx& nic);
    // A RARP request from a listed access point heard on that interface: 0; else 1.
    int RarpReqCallBackFn(const _MacAddress& destination, std::span<const uint8_t> frame);

    // --- used lists and cache (caller holds the interface lock) ---------------------
    int AddIpAddrToUsedList(uint32_t address, uint32_t mask, sNICInfoEx& nic);
    void ExcludeLstTimerHandler(sNICInfoEx& nic);
    int ReqUpdateExcludeIPList();
    int UpdateSenderIPFrmArpRsp(uint32_t address, sNICInfoEx* nic);
    int CleanupRarpCache(sNICInfoEx& nic, uint32_t address);
    int CleanupRarpCache(sNICInfoEx& nic, uint32_t address, const std::string& apKey);
    static bool IsIpInRarpCache(const std::map<std::string, uint32_t>& cache, uint32_t address);
    int IsIpInExcludeList(const sNICInfoEx& nic, uint32_t address);
    static bool CompareIP(const _sExcludedIP_& a, const _sExcludedIP_& b) { return a.ip < b.ip; }

    // --- timers -------------------------------------------------------------------
    void StartArpExcludeTimer();
    // The ageing timer, then (once) the thread that ticks the timer manager
    // every 750 ms until `stop` says so.
    void StartTimerThread(StopFn stop);
    // Ends the thread and every timer of this part; waits for running callbacks.
    void Shutdown();

private:
    struct sProbeTicket
    {
        CAddressAssigner* owner = nullptr;
        std::string key;            // the access point the batch is for
        sNICInfoEx* nic = nullptr;  // records of the working list never move
        uint64_t timerId = 0;       // guarded by the interface lock
    };

    static void ProbeTimerFired(void* ticket);
    static void ExcludeTimerFired(void* self);
    void ArpReqTimerCallbackFn(sProbeTicket& ticket);
    void StartProbeTimer(sNICInfoEx& nic, const std::string& key);
    void TimerThreadProc();
    std::list<sNICInfoEx>& Interfaces();

    CAPSessions& m_sessions;
    CBaseInterfaceInfo& m_interfaces;
    CStatusReporter& m_status;
    CTimerManager& m_timers;
    RawSendFn m_send;
    SecondsFn m_now;
    const sAssignTimings m_timings;

    std::list<sProbeTicket> m_tickets; // guarded by the interface lock; nodes never move
    std::mutex m_threadLock;           // starting and stopping the timers and the thread
    std::thread m_timerThread;         // guarded by m_threadLock
    StopFn m_stop;                     // guarded by m_threadLock until the thread starts
    std::atomic<bool> m_shutdown{false};
    bool m_excludeTimerStarted = false; // guarded by m_threadLock
    uint64_t m_excludeTimerId = 1;      // guarded by m_threadLock
};
