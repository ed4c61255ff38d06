#pragma once
// The access points' command sessions: the list of access points, the TCP
// session to port 8888 of each with its receive thread cutting the replies at
// the prompt, and the state queries that the facade's reads and writes use.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelogic/logic/accesspoint/CAPCommandLog.h"
#include "devicelogic/logic/common/CExclusiveLock.h"
#include "devicelogic/logic/common/CStatusReporter.h"
#include "platform/APRecords.h"

class CBaseInterfaceInfo;
class CEvent;

struct sAPSessionSettings
{
    uint16_t port = kAPCommandPort;  // the access points' command port
    uint32_t connectTimeoutMs = 3000; // a peer that drops the SYN costs no more
    uint32_t sendTimeoutMs = 3000;
    uint32_t byeWaitMs = 3000;        // after "quit", a session without "BYE" ends anyway
};

class CAPSessions {
public:
    class Link;

    // One listed access point: its record, and what its session keeps.
    // Guarded by the access-point lock; held by shared_ptr, so a thread that
    // still works on an entry the list dropped never touches freed memory.
    struct sEntry
    {
        sDeviceInfoEx record;
        std::string pendingCommand;   // sent when the first prompt comes
        std::shared_ptr<CEvent> done; // the facade call in progress
        std::shared_ptr<Link> link;   // the open connection, if any
        bool connecting = false;      // a connect runs outside the lock
        bool quitSent = false;        // only then does a "BYE" line end the session
        std::chrono::steady_clock::time_point quitAt; // when "quit" went out
        uint64_t generation = 0;      // of the current connection; stale threads see a change
    };
    using Entry = std::shared_ptr<sEntry>;
    // A get reply block for the reply parsers; called under the access-point lock.
    using RxCallback = std::function<int(sDeviceInfoEx& record, std::string_view block)>;

    CAPSessions(CExclusiveLock& apLock, CBaseInterfaceInfo& interfaces, CStatusReporter& status, CAPCommandLog& log,
                sAPSessionSettings settings = {});
    ~CAPSessions();
    CAPSessions(const CAPSessions&) = delete;
    CAPSessions& operator=(const CAPSessions&) = delete;

    // --- the list: the caller holds Lock() -------------------------------------
    [[nodiscard]] CExclusiveLock& Lock() { return m_apLock; }
    // The working interface list the access points are heard on; its lock
    // is taken after the access-point lock.
    [[nodiscard]] CBaseInterfaceInfo& Interfaces() { return m_interfaces; }
    [[nodiscard]] Entry Find(const std::string& key) const;
    [[nodiscard]] Entry Find(const _MacAddress& apMac) const { return Find(FormatMACAddress(apMac)); }
    // A new entry for `record` under its MAC text; an entry already there is kept.
    Entry Insert(const sDeviceInfoEx& record);
    // Drops the entry (its session reset first).
    void Erase(const std::string& key);
    [[nodiscard]] const std::map<std::string, Entry>& List() const { return m_list; }
    // The access point's address given up, its settings cleared, its session
    // ended (closed, idle, mode none) and its caller woken.
    void ResetAPSession(sEntry& entry);
    // Every session ended and every receive thread joined (at shutdown).
    void CloseAllAPSessions();

    // --- submissions ---------------------------------------------------------------
    // Sends `command` to the access point of `request.apMac`: on an idle
    // session it connects (outside the lock, at most connectTimeoutMs) and
    // the command waits for the first prompt; on a ready one it goes out at
    // once. 0 sent or connected; 1 no command, a control character in it,
    // not listed, busy connecting, connect failed or short send; 2 waiting.
    // `done` is kept only on an idle session and signalled when it completes.
    int GetTelnetSocketDataFrmDevice(const sAPRequest& request, std::string command,
                                     std::shared_ptr<CEvent> done);
    // The set-only form: refused (1) while an operation is in progress; the
    // mode is always set, the settings are not cleared.
    int SetTelnetSocketDataToDevice(const sAPRequest& request, std::string command,
                                    std::shared_ptr<CEvent> done);
    // Sends "quit\n" on an open session; the "BYE" line ends it. 0.
    int CloseSocket(sDeviceInfoEx& record);
    // -1 (status -1) when a line of `text` reports "FAIL 9002" (it starts
    // with the code, or an error line holds it), else 0.
    int IsAPCommandFailed(sDeviceInfoEx& record, std::string_view text);
    // Ends the session at once: a stopped read chain, a facade time-out.
    void EndSession(const _MacAddress& apMac);
    void EndSession(sEntry& entry);

    // --- queries -------------------------------------------------------------------
    // 0 not listed or idle; 2 connected and prompted; else the mode in progress.
    int GetAPState(const _MacAddress& apMac);
    // Sets the mode word of a listed access point; 0.
    int SetAPMode(const _MacAddress& apMac, int mode);
    // The settings read: 0 when listed with a non-empty SSID and mode name;
    // 1 otherwise (`config` untouched when not listed).
    int GetTelnetConfigInfo(const _MacAddress& apMac, sAPConfigInfo& config);
    // The status word (0, -1 after "FAIL 9002", 1 for a write the access
    // point left unfinished): 0 listed, 1 not listed (`status` untouched).
    int GetTelnetStatus(const _MacAddress& apMac, int& status);
    // Closes the session of the access point with this MAC text: 0, or 1.
    int DisconnectAP(const std::string& key);

    void SetAPRxCallback(RxCallback callback);
    int SetAPCommandLogFile(const std::string& path) { return m_log.SetPath(path); }

    // --- helpers -------------------------------------------------------------------
    // True with the first access-point address in the interface address's
    // subnet, and that interface address.
    bool CheckForIPMatch(uint32_t nicIp, uint32_t nicMask, const std::vector<uint32_t>& apIps, uint32_t& apIp,
                         uint32_t& matchedNicIp) const;
    // The same over an interface's parallel address and mask lists.
    bool CheckForIPMatch(const std::vector<uint32_t>& nicIps, const std::vector<uint32_t>& nicMasks,
                         const std::vector<uint32_t>& apIps, uint32_t& apIp, uint32_t& matchedNicIp) const;
    static std::string FormatMACAddress(const _MacAddress& mac) { return mac.ToString(); }
    // The first interface of the working list whose issued MAC or own MAC is
    // `mac`, with its index; null when none is. Takes the interface-list lock.
    sNICInfoEx* FindNICByMAC(const _MacAddress& mac, int* index = nullptr);
    // True when `command` holds nothing but printable ASCII and line ends.
    static bool IsSafeCommand(std::string_view command);

    // One reply block (length 0: a bare prompt; -1: the session ended), as
    // the receive thread hands it on. Caller holds the lock.
    int ProcessTelnetRxData(sEntry& entry, std::string_view block, int length);
    // Receive threads not yet joined (tests).
    [[nodiscard]] size_t LiveLinks();

private:
    struct sConnectPlan
    {
        uint32_t apIp = 0;
        uint16_t port = 0;
        uint32_t bindIp = 0; // 0: not bound
    };

    int Submit(const sAPRequest& request, std::string command, std::shared_ptr<CEvent> done, bool setOnly);
    int SubmitLocked(std::unique_lock<CExclusiveLock>& lock, const sAPRequest& request, std::string command,
                     std::shared_ptr<CEvent> done, bool setOnly);
    int StartSession(std::unique_lock<CExclusiveLock>& lock, const std::string& key, Entry entry,
                     std::string command, std::shared_ptr<CEvent> done, bool setOnly);
    sConnectPlan PlanConnect(const sEntry& entry);
    // The connected socket, or -1.
    int ConnectToAP(const sConnectPlan& plan);
    void RxThread(std::shared_ptr<Link> link, std::string key, uint64_t generation);
    void RxLoop(const std::shared_ptr<Link>& link, const std::string& key, uint64_t generation);
    void Signal(sEntry& entry);
    // Joins the threads of links that ended; all of them with `all`.
    void Reap(bool all);

    CExclusiveLock& m_apLock;
    CBaseInterfaceInfo& m_interfaces;
    CStatusReporter& m_status;
    CAPCommandLog& m_log;
    const sAPSessionSettings m_settings;

    std::map<std::string, Entry> m_list; // guarded by m_apLock
    RxCallback m_rxCallback;             // guarded by m_apLock

    std::mutex m_linksLock; // a leaf lock: nothing is taken under it
    std::list<std::shared_ptr<Link>> m_links; // guarded by m_linksLock
};
