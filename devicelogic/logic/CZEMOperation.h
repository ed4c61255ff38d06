#pragma once
// The operations layer beneath the facade: which device operations the
// operation lock serialises, exception containment, the operations that take
// more than one comm-module call, and the access-point poll thread.

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devicelogic/comm/CBaseCommModule.h"
#include "devicelogic/logic/accesspoint/CAPCommandLog.h"
#include "devicelogic/logic/accesspoint/CAPDiscovery.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "devicelogic/logic/accesspoint/CAddressAssigner.h"
#include "devicelogic/logic/accesspoint/CAPFrameRelay.h"
#include "devicelogic/logic/common/CExclusiveLock.h"
#include "devicelogic/logic/common/CStatusReporter.h"
#include "devicelogic/logic/common/InterfaceRecords.h"
#include "devicelogic/logic/common/LogicTypes.h"
#include "platform/APRecords.h"

class CBaseOSCalls;
class CInterfaceInfo;

// Every wait of the operations layer; exact in production, shortened by tests.
struct LogicTimings
{
    uint32_t pollPauseMs = 500;         // after a poll, outside the lock
    uint32_t dakSettleMs = 5000;        // after the password-wide key, before looking for the new station
    uint32_t dakRetryMs = 1000;         // after each look
    int dakAttempts = 16;
    int minPollIntervalMs = 2000;       // the access-point poll never runs faster
    uint32_t pollSliceMs = 50;          // the poll's sleep is cut into slices, so a stop is seen this soon
    uint32_t apReplyWaitMs = 10000;     // an access point's read or write completes within this
    uint32_t apConnectTimeoutMs = 3000; // the connect to an access point's command port
    uint16_t apCommandPort = kAPCommandPort;
    uint32_t apSilenceS = 6;            // an access point silent longer leaves the list
    sAssignTimings assign;              // address assignment's waits and ages
};

// A firmware image and a PIB read whole from their files.
struct sImageFiles
{
    std::vector<uint8_t> firmware;
    std::vector<uint8_t> pib;
};

class CZEMOperation {
public:
    static CZEMOperation& GetInstance();

    // `interfaceInfo` is used from the poll thread, which initialises it on
    // its first pass when nobody did before (the test runner's case).
    CZEMOperation(CBaseCommModule& comm, CBaseCommModule_ZEM& commZem, CBaseOSCalls& os,
                  CInterfaceInfo& interfaceInfo, LogicTimings timings = {});
    virtual ~CZEMOperation();
    CZEMOperation(const CZEMOperation&) = delete;
    CZEMOperation& operator=(const CZEMOperation&) = delete;

    // Stops the poll thread and joins it; called before anything it uses goes.
    void Shutdown();

    // --- status ---------------------------------------------------------------
    // Stores the callback and hands it to the comm module.
    void RegisterLogCallback(LogicStatusCBFn callback);
    void LogMessage(int type, const std::string& text) const { m_status.Report(type, text); }

    // --- powerline operations (each passes the comm module's result up) -------
    std::vector<sNICInfo> GetNICList();
    int ListenOnNICs(const std::vector<_MacAddress>& nicMacs);
    // One version request per interface under the operation lock, then a 500 ms
    // pause outside it; -1 without the pause on an exception.
    int SinglePoll(const std::vector<_MacAddress>& nicMacs);
    // Appends to `list`.
    int GetLocalDeviceList(std::vector<sDeviceInfo>& list);
    // The stations with their firmware text and chip; silent stations dropped.
    int GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info);
    int GetNetworkName(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk);
    // 14 for a name shorter than 4 or longer than 24 bytes, nothing sent.
    int SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName);
    int SetNetworkName(const sDeviceSelection& selection, NetworkKeyView nmk);
    int ResetDevice(const sDeviceSelection& selection);
    int FactoryDefaults(const sDeviceSelection& selection);
    int SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property);
    // 1 the family's default key, 0 another, -1 exception.
    int IsDefaultNMK(int chip, NetworkKeyView nmk);
    // Empty after an exception.
    std::string GetDefaultNetworkName(int chip);
    bool GetNMKFromString(const std::string& networkName, std::span<uint8_t, 16> nmk);
    // -1 when a file cannot be read whole; 50 or 49 when the family's image
    // check refuses the firmware or the PIB (52 when made for another chip);
    // nothing is sent then.
    int UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                           const std::string& pibPath);
    int SetDevicePasword(const sDeviceSelection& selection, const _MacAddress& remote, NetworkKeyView nmk,
                         const std::string& devicePassword);
    // Gives the key to the devices holding the password, then finds the new
    // station and gives it the key by name: 0 with its MAC in `added`, 11 when
    // none showed up.
    int AddDeviceUsingDAK(const sDeviceSelection& selection, NetworkKeyView nmk, const std::string& devicePassword,
                          _MacAddress& added);
    // Read-modify-writes of the device's PIB: the first failure ends them and
    // nothing is written; -10 on an exception.
    int SetMulticastAddress(const sDeviceSelection& selection, std::span<const PibAddress> addresses);
    int GetNNIConfig(const sDeviceSelection& selection, int& enable, int& sir);
    int SetNNIConfig(const sDeviceSelection& selection, int enable, int sir);

    // Reads both files whole: 0, or -1 (both emptied) when one does not open,
    // is not a regular file (a folder, a FIFO), is longer than a u32 can say
    // or reads short.
    static int ReadFileToBuffer(const std::string& firmwarePath, const std::string& pibPath, sImageFiles& images);

    // --- access-point poll --------------------------------------------------
    // Starts the poll thread (interval at least 2000 ms) unless one runs; 0.
    int StartAPPoll(int intervalMs);
    // Asks the poll thread (and the access-point timer thread) to end; 0.
    int StopPollingForLocalAPDevices();
    [[nodiscard]] bool PollingStopped() const { return m_stopPolling; }
    void SetAPIdentity(const std::string& text);
    // One identity frame per interface with an address; 1 on an exception.
    int SendIdentityFrames(const std::list<sNICInfoEx>& interfaces);

    // --- access points -------------------------------------------------------
    // A copy of every access point heard within the last 6 s, in MAC order;
    // 1 when the list is empty.
    int GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& list);
    // Stores the path of the access-point command log; 1.
    int SetAPCommandLogFile(const std::string& path);
    // Installs discovery's raw-frame callback in the comm module (LLDP, ARP, RARP).
    void RegisterRawFrameCallback();
    // The access points' get replies go to `callback` (the facade's reply parsers).
    void SetAPRxCallback(CAPSessions::RxCallback callback);
    // Address assignment's ageing timer and timer thread; the thread ends with the poll.
    void StartTimerThread();
    // 0 not listed or idle, 2 in session, else the mode of the pending operation.
    int GetAPState(const _MacAddress& apMac) { return m_apSessions.GetAPState(apMac); }
    // The second form: sets the pending operation's mode word; 0.
    int GetAPState(const _MacAddress& apMac, const int* mode) { return m_apSessions.SetAPMode(apMac, *mode); }
    [[nodiscard]] CAPSessions& APSessions() { return m_apSessions; }
    [[nodiscard]] CAPDiscovery& APDiscovery() { return m_apDiscovery; }
    [[nodiscard]] CAddressAssigner& AddressAssigner() { return m_addressAssigner; }
    [[nodiscard]] const LogicTimings& Timings() const { return m_timings; }

    // --- locks ----------------------------------------------------------------
    CExclusiveLock& OperationLock() { return m_operationLock; }
    // Taken before the interface-list lock whenever both are held.
    CExclusiveLock& APLock() { return m_apLock; }

private:
    void APPollStart();
    // One pass: copy the interface list under its lock, send without it.
    void PollPass();
    // Sleeps `ms` in slices; returns early once a stop is asked for.
    void PollSleep(uint32_t ms);

    CBaseCommModule& m_comm;
    CBaseCommModule_ZEM& m_commZem;
    CBaseOSCalls& m_os;
    CInterfaceInfo& m_interfaceInfo;
    LogicTimings m_timings;
    CStatusReporter m_status;

    CExclusiveLock m_operationLock;
    CExclusiveLock m_apLock;

    std::mutex m_pollLock;              // starting and joining the poll thread
    std::thread m_pollThread;           // guarded by m_pollLock
    std::atomic<int> m_pollIntervalMs{0};
    std::atomic<bool> m_stopPolling{true};

    // The access points; every part reaches the others only through these.
    CAPCommandLog m_apCommandLog;
    CAPSessions m_apSessions;
    CAddressAssigner m_addressAssigner;
    CAPDiscovery m_apDiscovery;
    // Closed at shutdown: a frame the comm module's reader hands over later
    // passes by instead of reaching a part that is going away.
    struct sRawFrameGate;
    std::shared_ptr<sRawFrameGate> m_rawFrameGate;
    // Access-point frames delivered on a thread that holds the operation lock.
    CAPFrameRelay m_apFrameRelay;
};
