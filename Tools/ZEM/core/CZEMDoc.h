#pragma once
// The main program's document: what the pages show (interfaces, local
// devices, the selected device's network, access points, the selection,
// the network name, the status text, the scan settings, the OEM
// preferences) and its only way into the device logic. Its device work runs
// on CUIThread; its copies and texts serve the pages on the GUI thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "IDeviceLogic.h"
#include "OEMPrefs.h"
#include "platform/APRecords.h"
#include "platform/SharedRecords.h"

class CDeviceHistory;
class CUIPrompter;
class CWinLog;
class CZEMApp;
class IUiBridge;

// Password text of a station whose password nobody entered.
inline constexpr std::string_view kNoPasswordPlaceholder = "--No Password Entered--";
// Network name of a key that is not its chip family's default.
inline constexpr std::string_view kUnknownNetworkName = "UnknownNetworkname";
// The box of a device history that cannot be saved.
inline constexpr const char* kHistoryNotSavedCaption = "Device history";
// How a secret shows in the log.
inline constexpr std::string_view kMaskedSecret = "****";

// A device password as lists and reports show it: an entered one masked,
// the placeholder and an empty text as they are.
[[nodiscard]] inline std::string PasswordShownAs(std::string_view password)
{
    if (password.empty() || password == kNoPasswordPlaceholder) {
        return std::string(password);
    }
    return std::string(kMaskedSecret);
}

struct sDocTimings
{
    std::chrono::milliseconds listRetryWait{200};  // after each empty list read
};

class CZEMDoc
{
public:
    // The OEM preferences of the data folder's file, or the defaults.
    static sOEMPrefs LoadOEMPrefs();

    // Takes the preferences, registers the status callback and starts
    // access-point support when the preferences ask for it.
    CZEMDoc(const sOEMPrefs& prefs, IDeviceLogic& logic, IUiBridge& bridge, CUIPrompter& prompter, CZEMApp& app,
            CDeviceHistory& history, CWinLog& log, sDocTimings timings = {});
    // Status lines arriving later are dropped.
    ~CZEMDoc();
    CZEMDoc(const CZEMDoc&) = delete;
    CZEMDoc& operator=(const CZEMDoc&) = delete;

    // --- status ----------------------------------------------------------------
    // The status line: kept here and shown; an empty text clears it.
    void SetStatusText(const std::string& text);
    [[nodiscard]] std::string GetStatusText() const { return ReadField(m_statusText); }
    // The device logic's status callback: 0 progress text, 1 and 2 log
    // lines, 3 the device server went away (a relaunch is asked for).
    void OnLogicStatus(int type, const std::string& text);

    // --- reads of one scan (CUIThread) ---------------------------------------
    int SinglePoll();
    // The local list; the first device becomes the selection when there is none.
    int GetLocalDeviceList();
    int GetNetworkworkName();
    int GetRemoteDeviceList();
    int GetNNIConfig();
    [[nodiscard]] bool UpdateSelectedParam(sDeviceSelection& selection);

    // --- copies, names and texts (GUI thread) ----------------------------------
    // A copy of the local list; the first device becomes the selection when there is none.
    std::vector<sDeviceInfo> CopyLocalDeviceList();
    [[nodiscard]] sNetworkInfo CopyRemoteDeviceList() const;
    void ClearRemoteDeviceList();
    void ClearLocalDeviceList();
    [[nodiscard]] std::vector<sDeviceInfoEx> CopyAPDeviceList() const;
    // The interfaces as the last scan listed them.
    [[nodiscard]] std::vector<sNICInfo> CopyNICList() const { return ReadField(m_nicList); }
    [[nodiscard]] int GetSelectedLocalDeviceType() const;
    std::string GetDefaultNetworkName();
    static std::string GetChipName(int32_t chipId);
    [[nodiscard]] std::string GetLocalDeviceSummary(const std::string& nicMacText);
    // Names, placeholders, rates, firmware and vendors of the stations into
    // the history in memory (no save).
    void SyncDeviceHistory(const sNetworkInfo& network);
    // "Device %d" with the first number no history record uses.
    [[nodiscard]] std::string MakeUniqueDeviceName() const;
    // The vendor of a MAC, with the OEM's OUI and vendor name.
    [[nodiscard]] std::string GetVendorName(const _MacAddress& mac) const;

    // --- access points ------------------------------------------------------------
    void InitAPSupport();
    void StartAPTimerThread();
    int StartPollingForAPLocalDevices(int intervalMs);
    void StopPollingForLocalAPDevices();
    int GetLocalAPDeviceList();
    [[nodiscard]] bool UpdateSelectedAPParam(sAPRequest& request);
    bool ClearSelectedAPConfig();
    // "ORV ZEM" and the version between the first ':' and ','.
    static std::string APIdentityFrom(const std::string& versionText);

    // --- device operations (CUIThread) --------------------------------------------
    int SetLocalNMK(const std::string& networkName);
    int SetLocalAndRemoteNMK(const std::string& networkName);
    int UpgradeLocalDevice(const std::string& firmwarePath, const std::string& pibPath);
    int EnterPassword(const std::string& remoteMac, const std::string& password);
    int AddDevice(const std::string& password, const std::string& deviceName);
    int SetMulticastAddress();
    int ResetDevice();
    int FactoryDefaults();
    int SetVLANTags();
    int SetTOSBits();
    int SetNNIConfig(int enable, int sir);
    int GetTelnetSocketDataFrmDevice();
    int SetAPConfigData(const sAPConfigParam& settings);

    // --- fields, copied out by value ----------------------------------------------
    [[nodiscard]] const sOEMPrefs& Prefs() const { return m_prefs; }  // fixed after construction
    [[nodiscard]] std::string GetSelectedLocalMac() const { return ReadField(m_selectedLocalMac); }
    void SetSelectedLocalMac(const std::string& mac) { WriteField(m_selectedLocalMac, mac); }
    [[nodiscard]] std::string GetSelectedAPMac() const { return ReadField(m_selectedAPMac); }
    void SetSelectedAPMac(const std::string& mac) { WriteField(m_selectedAPMac, mac); }
    [[nodiscard]] std::string GetSelectedHistoryMac() const { return ReadField(m_selectedHistoryMac); }
    void SetSelectedHistoryMac(const std::string& mac) { WriteField(m_selectedHistoryMac, mac); }
    // "Show Active Device(s) Only": the preference, changed in memory only.
    [[nodiscard]] int GetShowOnlyActive() const { return ReadField(m_showOnlyActive); }
    void SetShowOnlyActive(int on) { WriteField(m_showOnlyActive, on); }
    [[nodiscard]] std::string GetNetworkName() const { return ReadField(m_networkName); }
    [[nodiscard]] std::array<uint8_t, 16> GetNetworkKey() const { return ReadField(m_networkKey); }
    [[nodiscard]] bool IsAutoScan() const { return ReadField(m_autoScan); }
    void SetAutoScan(bool on) { WriteField(m_autoScan, on); }
    [[nodiscard]] int GetPLCPollInterval() const { return ReadField(m_plcPollInterval); }  // ms
    void SetPLCPollInterval(int milliseconds) { WriteField(m_plcPollInterval, milliseconds); }
    [[nodiscard]] int GetAPPollInterval() const { return ReadField(m_apPollInterval); }   // ms
    void SetAPPollInterval(int milliseconds) { WriteField(m_apPollInterval, milliseconds); }
    // Access-point management: the preference, changed in memory only.
    [[nodiscard]] bool IsAPManagement() const { return ReadField(m_apManagement) == 1; }
    [[nodiscard]] int GetAPManagement() const { return ReadField(m_apManagement); }
    void SetAPManagement(int on) { WriteField(m_apManagement, on); }
    // The access-point read or write flag: one at a time.
    [[nodiscard]] bool TryBeginAPConfig();
    void EndAPConfig() { WriteField(m_apConfigBusy, false); }
    [[nodiscard]] bool IsAPConfigBusy() const { return ReadField(m_apConfigBusy); }
    [[nodiscard]] int GetNNIEnabled() const { return ReadField(m_nniEnabled); }
    [[nodiscard]] std::string GetSIRText() const { return ReadField(m_sirText); }
    // The NNI values the advanced page should show, as asked for.
    void SetNNIFields(int enable, int sir);
    // While set, the advanced page shows the document's NNI values at each
    // refresh: set by the NNI flow and the page, cleared while the user edits.
    void SetNNIUpdated() { WriteField(m_nniUpdated, true); }
    void ClearNNIUpdated() { WriteField(m_nniUpdated, false); }
    [[nodiscard]] bool IsNNIUpdated() const { return ReadField(m_nniUpdated); }
    [[nodiscard]] bool TakeNNIUpdated();

private:
    struct sCallbackTarget;
    template <typename Selection>
    struct sOperation;

    void Log(int level, std::string_view text);
    // One field under m_fieldLock, by value.
    template <typename T>
    T ReadField(const T& field) const
    {
        std::lock_guard guard(m_fieldLock);
        return field;
    }
    template <typename T>
    void WriteField(T& field, const T& value)
    {
        std::lock_guard guard(m_fieldLock);
        field = value;
    }
    template <typename Selection, typename Call>
    int RunOperation(const sOperation<Selection>& op, Call call);
    // The facade's list read, repeated while it gives nothing.
    template <typename Entry, typename Read, typename AfterEmpty>
    int ReadUntilNotEmpty(std::vector<Entry>& entries, Read read, AfterEmpty afterEmpty);
    // The entry of the selected MAC, handed to `use` under the list's lock;
    // false (with the log lines of a missing selection) when there is none.
    template <typename Entry, typename Use>
    bool FindSelected(const std::string& wanted, std::mutex& lock, std::vector<Entry>& list,
                      _MacAddress Entry::*mac, Use use);
    void SetAPCommandLogFile();

    const sOEMPrefs m_prefs;
    IDeviceLogic& m_logic;
    IUiBridge& m_bridge;
    CUIPrompter& m_prompter;
    CZEMApp& m_app;
    CDeviceHistory& m_history;
    CWinLog& m_log;
    const sDocTimings m_timings;
    std::shared_ptr<sCallbackTarget> m_callbackTarget;

    // Lock order: a list lock may be held while m_fieldLock is taken, never
    // the other way round; no lock is held while the device logic is called.
    mutable std::mutex m_localLock;
    std::vector<sDeviceInfo> m_localDevices;  // guarded by m_localLock
    mutable std::mutex m_remoteLock;
    sNetworkInfo m_remoteDevices;  // guarded by m_remoteLock
    mutable std::mutex m_apLock;
    std::vector<sDeviceInfoEx> m_apDevices;  // guarded by m_apLock

    mutable std::mutex m_fieldLock;
    std::vector<sNICInfo> m_nicList;       // guarded by m_fieldLock
    std::string m_networkName;             // guarded by m_fieldLock
    std::array<uint8_t, 16> m_networkKey{};  // guarded by m_fieldLock; secret
    std::string m_selectedLocalMac;        // guarded by m_fieldLock
    std::string m_selectedAPMac;           // guarded by m_fieldLock
    std::string m_selectedHistoryMac;      // guarded by m_fieldLock
    int m_showOnlyActive = 0;              // guarded by m_fieldLock
    int m_apManagement = 0;                // guarded by m_fieldLock
    std::string m_statusText;              // guarded by m_fieldLock
    bool m_autoScan = false;               // guarded by m_fieldLock
    int m_plcPollInterval = 2000;          // guarded by m_fieldLock
    int m_apPollInterval = 2000;           // guarded by m_fieldLock
    bool m_apConfigBusy = false;           // guarded by m_fieldLock
    int m_nniEnabled = 0;                  // guarded by m_fieldLock
    std::string m_sirText;                 // guarded by m_fieldLock
    bool m_nniUpdated = false;             // guarded by m_fieldLock
};
