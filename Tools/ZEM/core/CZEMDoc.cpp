#include "CZEMDoc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "CDeviceHistory.h"
#include "COEMPrefsFile.h"
#include "CUIPrompter.h"
#include "CUtilities.h"
#include "CWinLog.h"
#include "CZEMApp.h"
#include "platform/FileIO.h"
#include "IUiBridge.h"
#include "Utf16Text.h"
#include "devicelogic/comm/families/ChipTraits.h"

namespace {

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string FormatResult(const char* format, int result)
{
    char text[256];
    std::snprintf(text, sizeof text, format, result);
    return text;
}

std::vector<_MacAddress> MacsOf(const std::vector<sNICInfo>& nics)
{
    std::vector<_MacAddress> macs;
    for (const sNICInfo& nic : nics) {
        macs.push_back(nic.nicMac);
    }
    return macs;
}

// The priority records of the VLAN and TOS operations: option 7, kind 103,
// ten payload bytes.
sDeviceProperty PriorityProperty(uint8_t firstByte)
{
    sDeviceProperty property;
    property.reserved = 0;
    property.option = 7;
    property.value = 0;
    property.kind = kPropertyKindPriority;
    const uint8_t payload[10] = {firstByte, 0, 1, 0, 0, 1, 2, 2, 3, 3};
    property.payloadLength = sizeof payload;
    std::copy(std::begin(payload), std::end(payload), property.payload);
    return property;
}

// The three multicast groups the program adds, in network byte order.
const std::vector<std::array<uint8_t, 4>> kMulticastGroups = {
    {239, 255, 255, 250},
    {224, 0, 0, 251},
    {224, 0, 0, 252},
};

} // namespace

// The status callback's way to the document; emptied when the document
// goes, so a late status line from a device-logic thread finds nothing.
struct CZEMDoc::sCallbackTarget
{
    std::shared_mutex lock;
    CZEMDoc* doc = nullptr;  // guarded by lock
};

// One device operation's log lines around the common steps.
template <typename Selection>
struct CZEMDoc::sOperation
{
    const char* entry;
    int entryLevel;
    const char* result;        // with the result's %d
    int resultLevel;
    bool resultOnlyOnFailure;  // the line shows a failure only
    const char* selectionFailed;  // level 0; nullptr: none
    const char* secondEntry = nullptr;  // a further entry line at resultLevel
};

sOEMPrefs CZEMDoc::LoadOEMPrefs()
{
    sOEMPrefs prefs;
    COEMPrefsFile::Read(COEMPrefsFile::DefaultPath(), prefs);
    return prefs;
}

CZEMDoc::CZEMDoc(const sOEMPrefs& prefs, IDeviceLogic& logic, IUiBridge& bridge, CUIPrompter& prompter,
                 CZEMApp& app, CDeviceHistory& history, CWinLog& log, sDocTimings timings)
    : m_prefs(prefs),
      m_logic(logic),
      m_bridge(bridge),
      m_prompter(prompter),
      m_app(app),
      m_history(history),
      m_log(log),
      m_timings(timings),
      m_callbackTarget(std::make_shared<sCallbackTarget>())
{
    // A scan interval outside 1..60 s (0 would scan without pause) is clamped.
    m_plcPollInterval = std::clamp<int32_t>(m_prefs.scanInterval, 1, 60) * 1000;
    m_apPollInterval = 2000;
    m_autoScan = m_prefs.autoScan != 0;
    m_showOnlyActive = m_prefs.showOnlyActive;
    m_apManagement = m_prefs.apManagement;
    m_apConfigBusy = false;
    m_nniEnabled = 0;

    m_callbackTarget->doc = this;
    m_logic.RegisterStatusCallback([target = m_callbackTarget](int type, const std::string& text) {
        std::shared_lock guard(target->lock);
        if (target->doc != nullptr) {
            target->doc->OnLogicStatus(type, text);
        }
    });
    // A history that cannot be saved loses what is typed now at exit: the
    // user is told, once per cause, in a box nobody waits for.
    m_history.SetSaveFaultHandler([target = m_callbackTarget](const sHistorySaveFault& fault) {
        std::shared_lock guard(target->lock);
        if (target->doc != nullptr) {
            target->doc->m_bridge.ShowBox({fault.text + ".\n\n" + fault.hint, kHistoryNotSavedCaption,
                                           eBoxIcon::Warning, false},
                                          std::make_shared<CBoxAnswer>());
        }
    });
    InitAPSupport();
}

CZEMDoc::~CZEMDoc()
{
    m_history.SetSaveFaultHandler({});
    std::unique_lock guard(m_callbackTarget->lock);
    m_callbackTarget->doc = nullptr;
}

void CZEMDoc::Log(int level, std::string_view text)
{
    m_log.Log(level, text);
}

template <typename Entry, typename Read, typename AfterEmpty>
int CZEMDoc::ReadUntilNotEmpty(std::vector<Entry>& entries, Read read, AfterEmpty afterEmpty)
{
    // Up to four reads; each empty one (the fourth too) is followed by a pause.
    int result = 0;
    for (int attempt = 1; attempt <= 4 && entries.empty(); ++attempt) {
        result = read(entries);
        if (entries.empty()) {
            std::this_thread::sleep_for(m_timings.listRetryWait);
            afterEmpty(attempt);
        }
    }
    return result;
}

template <typename Entry, typename Use>
bool CZEMDoc::FindSelected(const std::string& wanted, std::mutex& lock, std::vector<Entry>& list,
                           _MacAddress Entry::*mac, Use use)
{
    if (wanted.empty()) {
        Log(0, "--- Selected MAC Address is empty. return FALSE ---");
        return false;
    }
    int32_t deviceId = 0;
    bool found = false;
    {
        std::lock_guard guard(lock);
        for (Entry& entry : list) {
            if ((entry.*mac).ToString() == wanted) {
                use(entry);
                deviceId = entry.deviceId;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        Log(0, "Could not find the selected local device.");
        return false;
    }
    Log(3, Format("Current selected Device ID = %x", static_cast<unsigned>(deviceId)));
    Log(3, "Current selected Device MAC = " + wanted);
    return true;
}

// --- status ---------------------------------------------------------------------

void CZEMDoc::SetStatusText(const std::string& text)
{
    {
        std::lock_guard guard(m_fieldLock);
        m_statusText = text;
    }
    m_bridge.StatusText(text);
}

void CZEMDoc::OnLogicStatus(int type, const std::string& text)
{
    switch (type) {
    case 0:
        SetStatusText(text);
        Log(0, text);
        break;
    case 1:
        Log(2, text);
        break;
    case 2:
        Log(3, text);
        break;
    case 3:
        // The launcher relaunches on its own thread; the pipe reader that
        // reported the loss returns at once.
        Log(0, text);
        m_bridge.RequestRelaunch();
        break;
    default:
        break;
    }
}

// --- reads of one scan --------------------------------------------------------------

int CZEMDoc::SinglePoll()
{
    Log(0, "---SinglePoll---");
    if (!m_app.IsDeviceServerReady()) {
        Log(2, "Wait for Init Thread to complete failed...");
        return -1;
    }
    std::vector<sNICInfo> nics = m_logic.GetNICList();
    const std::vector<_MacAddress> macs = MacsOf(nics);
    {
        std::lock_guard guard(m_fieldLock);
        m_nicList = std::move(nics);
    }
    const int result = m_logic.SinglePoll(macs);
    Log(2, Format("SinglePoll returned %x", static_cast<unsigned>(result)));
    return result;
}

int CZEMDoc::GetLocalDeviceList()
{
    std::vector<sDeviceInfo> devices;
    const int result = ReadUntilNotEmpty(devices, [this](auto& out) { return m_logic.GetLocalDeviceList(out); },
                                         [](int) {});
    const size_t count = devices.size();
    {
        std::lock_guard guard(m_localLock);
        m_localDevices = std::move(devices);
    }
    // The first device becomes the selection here, as a page's copy would
    // make it, so the scan that found it goes on to read its network.
    CopyLocalDeviceList();
    Log(2, Format("GetLocalDeviceList has %zu local devices", count));
    return result;
}

bool CZEMDoc::UpdateSelectedParam(sDeviceSelection& selection)
{
    return FindSelected(GetSelectedLocalMac(), m_localLock, m_localDevices, &sDeviceInfo::deviceMac,
                        [&](const sDeviceInfo& device) {
                            selection.nicMac = device.nicMac;
                            selection.deviceMac = device.deviceMac;
                            selection.deviceId = device.deviceId;
                        });
}

int CZEMDoc::GetNetworkworkName()
{
    Log(3, "--- In - GetNetworkworkName ---");
    sDeviceSelection selection;
    if (!UpdateSelectedParam(selection)) {
        return -1;
    }
    std::array<uint8_t, 16> key{};
    const int result = m_logic.GetNetworkName(selection, key);
    Log(3, FormatResult("GetNetworkName returned = %d", result));
    // A name cannot be derived back from a key: only a family's default is known.
    const std::string name = m_logic.IsDefaultNMK(selection.deviceId, key) != 0
                                 ? m_logic.GetDefaultNetworkName(selection.deviceId)
                                 : std::string(kUnknownNetworkName);
    std::lock_guard guard(m_fieldLock);
    m_networkKey = key;
    m_networkName = name;
    return result;
}

int CZEMDoc::GetRemoteDeviceList()
{
    Log(3, "--- In - GetRemoteDeviceList ---");
    sDeviceSelection selection;
    if (!UpdateSelectedParam(selection)) {
        return -1;
    }
    sNetworkInfo network;
    const int result = m_logic.GetRemoteDeviceList(selection, network);
    const size_t stations = network.stations.size();
    {
        std::lock_guard guard(m_remoteLock);
        m_remoteDevices = network;
    }
    Log(3, FormatResult("GetRemoteDeviceList returned = %d", result));
    Log(2, Format("GetRemoteDeviceList has %zu local devices", stations));
    std::string name;
    std::array<uint8_t, 16> key{};
    {
        std::lock_guard guard(m_fieldLock);
        name = m_networkName;
        key = m_networkKey;
    }
    if (!name.empty() && stations != 0) {
        m_history.UpdateFromNetwork(network, name, key);
    }
    return result;
}

// --- copies, names and texts -----------------------------------------------------------

std::vector<sDeviceInfo> CZEMDoc::CopyLocalDeviceList()
{
    std::lock_guard guard(m_localLock);
    if (!m_localDevices.empty()) {
        std::lock_guard fields(m_fieldLock);
        if (m_selectedLocalMac.empty()) {
            m_selectedLocalMac = m_localDevices.front().deviceMac.ToString();
        }
    }
    return m_localDevices;
}

sNetworkInfo CZEMDoc::CopyRemoteDeviceList() const
{
    std::lock_guard guard(m_remoteLock);
    return m_remoteDevices;
}

void CZEMDoc::ClearRemoteDeviceList()
{
    std::lock_guard guard(m_remoteLock);
    m_remoteDevices = sNetworkInfo();
}

void CZEMDoc::ClearLocalDeviceList()
{
    std::lock_guard guard(m_localLock);
    m_localDevices.clear();
}

std::vector<sDeviceInfoEx> CZEMDoc::CopyAPDeviceList() const
{
    std::lock_guard guard(m_apLock);
    return m_apDevices;
}

int CZEMDoc::GetSelectedLocalDeviceType() const
{
    const std::string wanted = GetSelectedLocalMac();
    std::lock_guard guard(m_localLock);
    for (const sDeviceInfo& device : m_localDevices) {
        if (device.deviceMac.ToString() == wanted) {
            return device.deviceId;
        }
    }
    return -1;
}

std::string CZEMDoc::GetDefaultNetworkName()
{
    Log(3, "--- In - GetDefaultNetworkName ---");
    const int chip = GetSelectedLocalDeviceType();
    if (chip == -1) {
        Log(2, "GetDefaultNetworkName - no local device found");
        return {};
    }
    std::string name = m_logic.GetDefaultNetworkName(chip);
    Log(3, name);
    return name;
}

std::string CZEMDoc::GetChipName(int32_t chipId)
{
    return std::string(::GetChipName(chipId));
}

std::string CZEMDoc::GetLocalDeviceSummary(const std::string& nicMacText)
{
    const std::vector<sDeviceInfo> devices = CopyLocalDeviceList();
    const std::string oui = Utf16ToUtf8(OEMTextView(m_prefs.oui));
    const std::string vendor = Utf16ToUtf8(OEMTextView(m_prefs.vendorName));
    std::string lines;
    int matched = 0;
    for (const sDeviceInfo& device : devices) {
        if (device.nicMac.ToString() != nicMacText) {
            continue;
        }
        ++matched;
        const std::string mac = device.deviceMac.ToString();
        lines += "Local device Type: " + GetChipName(device.deviceId) + " \r\n";
        lines += "Local device MAC: " + mac + " \r\n";
        lines += "Firmware: " + device.VersionText() + " \r\n";
        if (mac.rfind(oui, 0) == 0) {
            lines += "Vendor: " + vendor + " \r\n";
        }
    }
    if (matched == 0) {
        return "No devices connected.\r\n\r\n";
    }
    const size_t stations = CopyRemoteDeviceList().stations.size();
    return Format("Found %d local device(s) and %zu remote device(s).\r\n", matched, stations) + lines;
}

void CZEMDoc::SyncDeviceHistory(const sNetworkInfo& network)
{
    m_history.Load();
    for (const sRemoteDeviceInfo& station : network.stations) {
        const std::string mac = station.stationMac.ToString();
        std::string text;
        if (!m_history.GetDeviceName(mac, text) || text.empty()) {
            m_history.SetDeviceName(mac, MakeUniqueDeviceName());
        }
        if (!m_history.GetPassword(mac, text) || text.empty()) {
            m_history.SetPassword(mac, std::string(kNoPasswordPlaceholder));
        }
        m_history.SetTxRate(mac, std::to_string(station.txRate));
        m_history.SetRxRate(mac, std::to_string(station.rxRate));
        m_history.SetFirmware(mac, station.firmware);
        m_history.SetVendor(mac, GetVendorName(station.stationMac));
    }
}

std::string CZEMDoc::MakeUniqueDeviceName() const
{
    for (int n = 1;; ++n) {
        std::string name = "Device " + std::to_string(n);
        if (!m_history.IsNameUsed(name)) {
            return name;
        }
    }
}

std::string CZEMDoc::GetVendorName(const _MacAddress& mac) const
{
    return CUtilities::GetVendorName(mac, mac.ToString(), Utf16ToUtf8(OEMTextView(m_prefs.oui)),
                                     Utf16ToUtf8(OEMTextView(m_prefs.vendorName)));
}

// --- access points ----------------------------------------------------------------------

void CZEMDoc::InitAPSupport()
{
    if (m_prefs.apManagement != 1) {
        return;
    }
    m_logic.RegisterRawFrameCallback();
    m_logic.RegisterAPRxCallback();
    m_logic.SetAPIdentity(APIdentityFrom(CUtilities::GetVersionText()));
    SetAPCommandLogFile();
    m_logic.StartPollingForAPLocalDevices(2000);
    m_logic.StartTimerThread();
}

std::string CZEMDoc::APIdentityFrom(const std::string& versionText)
{
    std::string identity = "ORV ZEM";
    const size_t colon = versionText.find(':');
    const size_t comma = versionText.find(',', 1);
    if (colon != std::string::npos && comma != std::string::npos && comma > colon) {
        identity += versionText.substr(colon + 1, comma - colon - 1);
    }
    return identity;
}

void CZEMDoc::SetAPCommandLogFile()
{
    const std::string logPath = CUtilities::GetLogFilePath();
    const size_t slash = logPath.rfind('/');
    if (logPath.empty() || slash == std::string::npos) {
        return;
    }
    // The access-point command log starts empty, private, never through a symlink.
    const std::string path = logPath.substr(0, slash) + "/APConfigCmdLog.log";
    if (!CreateEmptyPrivateFile(path)) {
        Log(0, "Could not create " + path);
    }
    m_logic.SetAPCommandLogFile(path);
}

void CZEMDoc::StartAPTimerThread()
{
    m_logic.StartTimerThread();
}

int CZEMDoc::StartPollingForAPLocalDevices(int intervalMs)
{
    Log(0, "---StartPollingForAPLocalDevices---");
    if (!m_app.IsDeviceServerReady()) {
        Log(2, "Wait for Init Thread to complete failed...");
        return -1;
    }
    const int result = m_logic.StartPollingForAPLocalDevices(intervalMs);
    Log(2, Format("StartPollingForAPLocalDevices (%d ms) returned %d", intervalMs, result));
    return result;
}

void CZEMDoc::StopPollingForLocalAPDevices()
{
    Log(0, "---StopPollingForLocalAPDevices---");
    const int result = m_logic.StopPollingForLocalAPDevices();
    Log(2, FormatResult("StopPollingForLocalAPDevices returned %d", result));
}

int CZEMDoc::GetLocalAPDeviceList()
{
    Log(3, " CZEMDoc::GetLocalAPDeviceList - Start");
    std::vector<sDeviceInfoEx> devices;
    const int result = ReadUntilNotEmpty(
        devices, [this](auto& out) { return m_logic.GetLocalAPDeviceList(out); },
        [this](int emptyReads) { Log(3, FormatResult(" CZEMDoc::GetLocalAPDeviceList retring... %d", emptyReads)); });
    Log(3, " CZEMDoc::GetLocalAPDeviceList - Loop Done - Locking...");
    const size_t count = devices.size();
    {
        std::lock_guard guard(m_apLock);
        m_apDevices = std::move(devices);
    }
    Log(3, " CZEMDoc::GetLocalAPDeviceList - Copied - Unlocked");
    Log(2, Format(" CZEMDoc::GetLocalAPDeviceList has %zu local devices", count));
    return result;
}

bool CZEMDoc::UpdateSelectedAPParam(sAPRequest& request)
{
    return FindSelected(GetSelectedAPMac(), m_apLock, m_apDevices, &sDeviceInfoEx::apMac,
                        [&](const sDeviceInfoEx& ap) {
                            request.nicMac = ap.nicMac;
                            request.apMac = ap.apMac;
                            request.deviceId = ap.deviceId;
                        });
}

bool CZEMDoc::ClearSelectedAPConfig()
{
    return FindSelected(GetSelectedAPMac(), m_apLock, m_apDevices, &sDeviceInfoEx::apMac,
                        [](sDeviceInfoEx& ap) { ap.config.Clear(); });
}

// --- device operations ------------------------------------------------------------------

template <typename Selection, typename Call>
int CZEMDoc::RunOperation(const sOperation<Selection>& op, Call call)
{
    Log(op.entryLevel, op.entry);
    if (op.secondEntry != nullptr) {
        Log(op.resultLevel, op.secondEntry);
    }
    Selection selection;
    bool selected = false;
    if constexpr (std::is_same_v<Selection, sAPRequest>) {
        selected = UpdateSelectedAPParam(selection);
    } else {
        selected = UpdateSelectedParam(selection);
    }
    if (!selected) {
        if (op.selectionFailed != nullptr) {
            Log(0, op.selectionFailed);
        }
        return -1;
    }
    const int result = call(selection);
    if (!op.resultOnlyOnFailure || result != 0) {
        Log(op.resultLevel, FormatResult(op.result, result));
    }
    SetStatusText({});
    return result;
}

int CZEMDoc::SetLocalNMK(const std::string& networkName)
{
    // The entered name derives the network key: it never reaches the log.
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - SetLocalNMK ---", 2, "SetLocalNMK returned = %d", 3, false, nullptr, "User NW Key= ****"};
    return RunOperation(kOp, [&](const sDeviceSelection& s) { return m_logic.SetLocalNMK(s, networkName); });
}

int CZEMDoc::SetLocalAndRemoteNMK(const std::string& networkName)
{
    Log(2, "--- In - SetLocalAndRemoteNMK ---");
    std::array<uint8_t, 16> nmk{};
    if (!m_logic.GetNMKFromString(networkName, nmk)) {
        Log(0, "GetNMKFromString Failed");
        SetStatusText({});
        return -1;
    }
    sDeviceSelection selection;
    if (!UpdateSelectedParam(selection)) {
        SetStatusText({});
        return -1;
    }
    // Each station with the password the history holds for it.
    struct stMACnDAK
    {
        std::string mac;
        std::string password;  // secret
    };
    std::vector<stMACnDAK> stations;
    for (const sRemoteDeviceInfo& station : CopyRemoteDeviceList().stations) {
        stMACnDAK entry{station.stationMac.ToString(), {}};
        if (!m_history.GetPassword(entry.mac, entry.password)) {
            entry.password.clear();
        }
        stations.push_back(std::move(entry));
    }
    Log(3, Format("Total Remote Dev = %zu", stations.size()));

    // The stations get the new key before the local device, which would
    // otherwise lose them. A station without a usable password, and one
    // whose re-key fails, stays on the old network: both count as skipped.
    bool skipped = false;
    for (const stMACnDAK& station : stations) {
        _MacAddress mac;
        if (station.password.empty() || station.password.find(' ') != std::string::npos ||
            !CUtilities::ParseMacText(station.mac, mac)) {
            skipped = true;
            continue;
        }
        const int result = m_logic.SetDevicePasword(selection, mac, nmk, station.password);
        Log(3, Format("DAK = %s MAC = %s SetDevicePasword returned= %d", std::string(kMaskedSecret).c_str(),
                      station.mac.c_str(), result));
        if (result != 0) {
            skipped = true;
        }
    }
    if (skipped) {
        m_prompter.Show({"One or more devices could not be added to your network.", "Set Network Name",
                         eBoxIcon::Warning, false});
    }
    const int result = SetLocalNMK(networkName);
    if (result != 0) {
        Log(0, FormatResult("Set Local NW key failed SetLocalNMK returned %d", result));
    }
    SetStatusText({});
    return result;
}

int CZEMDoc::UpgradeLocalDevice(const std::string& firmwarePath, const std::string& pibPath)
{
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - UpgradeLocalDevice ---", 3, "UpgradeLocalDevice returned = %d", 3, false, nullptr};
    return RunOperation(kOp, [&](const sDeviceSelection& s) {
        return m_logic.UpgradeLocalDevice(s, firmwarePath, pibPath);
    });
}

int CZEMDoc::AddDevice(const std::string& password, const std::string& deviceName)
{
    Log(2, "--- In - AddDevice ---");
    sDeviceSelection selection;
    if (!UpdateSelectedParam(selection)) {
        return -1;
    }
    _MacAddress added;
    const int result = m_logic.AddDeviceUsingDAK(selection, GetNetworkKey(), password, added);
    Log(3, Format("DAK = %s DevName = %s AddDeviceUsingDAK returned= %d", std::string(kMaskedSecret).c_str(),
                  deviceName.c_str(), result));
    if (result == 0) {
        const std::string mac = added.ToString();
        m_history.SetPassword(mac, password);
        m_history.SetDeviceName(mac, deviceName);
        m_history.Save();
    }
    SetStatusText({});
    return result;
}

int CZEMDoc::EnterPassword(const std::string& remoteMac, const std::string& password)
{
    Log(2, "--- In - EnterPassword ---");
    if (remoteMac.empty()) {
        Log(0, "Empty Remote MAC return -1");
        SetStatusText({});
        return -1;
    }
    sDeviceSelection selection;
    if (!UpdateSelectedParam(selection)) {
        return -1;
    }
    _MacAddress mac;
    if (!CUtilities::ParseMacText(remoteMac, mac)) {
        Log(0, "EnterPassword: not a MAC address: " + remoteMac);
        SetStatusText({});
        return -1;
    }
    const int result = m_logic.SetDevicePasword(selection, mac, GetNetworkKey(), password);
    Log(3, Format("DAK = %s  SetDevicePasword returned= %d", std::string(kMaskedSecret).c_str(), result));
    if (result == 0) {
        m_history.SetPassword(remoteMac, password);
        m_history.Save();
    }
    Log(3, FormatResult(" - Out - SetDevicePasword returned= %d", result));
    SetStatusText({});
    return result;
}

int CZEMDoc::SetMulticastAddress()
{
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - SetMulticastAddress ---", 2, "Failed with return value = %d", 0, true, nullptr};
    return RunOperation(kOp, [&](const sDeviceSelection& s) { return m_logic.SetMulticastAddress(s, kMulticastGroups); });
}

int CZEMDoc::ResetDevice()
{
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - ResetDevice ---", 3, "ResetDevice returned = %d", 3, false, "ResetDevice UpdateSelectedParam failed"};
    return RunOperation(kOp, [&](const sDeviceSelection& s) { return m_logic.ResetDevice(s); });
}

int CZEMDoc::FactoryDefaults()
{
    static constexpr sOperation<sDeviceSelection> kOp{"--- In - FactoryDefaults ---", 3,
                                                      "FactoryDefaults returned = %d", 3, false,
                                                      "FactoryDefaults UpdateSelectedParam failed"};
    return RunOperation(kOp, [&](const sDeviceSelection& s) { return m_logic.FactoryDefaults(s); });
}

int CZEMDoc::SetVLANTags()
{
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - SetVLANTags ---", 3, "SetVLANTags returned = %d", 3, false, "SetVLANTags UpdateSelectedParam failed"};
    return RunOperation(kOp, [&](const sDeviceSelection& s) { return m_logic.SetDeviceProperty(s, PriorityProperty(1)); });
}

int CZEMDoc::SetTOSBits()
{
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - SetTOSBits ---", 3, "SetTOSBits returned = %d", 3, false, "SetTOSBits UpdateSelectedParam failed"};
    return RunOperation(kOp, [&](const sDeviceSelection& s) { return m_logic.SetDeviceProperty(s, PriorityProperty(2)); });
}

int CZEMDoc::SetNNIConfig(int enable, int sir)
{
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - SetNNIConfig ---", 2, "Failed with return value = %d", 0, true, nullptr};
    return RunOperation(kOp, [&](const sDeviceSelection& s) { return m_logic.SetNNIConfig(s, enable, sir); });
}

int CZEMDoc::GetNNIConfig()
{
    static constexpr sOperation<sDeviceSelection> kOp{
        "--- In - GetNNIConfig ---", 2, "Failed with return value = %d", 0, true, nullptr};
    return RunOperation(kOp, [&](const sDeviceSelection& s) {
        int enable = 0;
        int sir = 0;
        const int result = m_logic.GetNNIConfig(s, enable, sir);
        std::lock_guard guard(m_fieldLock);
        m_nniEnabled = enable;
        m_sirText = std::to_string(sir);
        return result;
    });
}

int CZEMDoc::GetTelnetSocketDataFrmDevice()
{
    static constexpr sOperation<sAPRequest> kOp{"--- In - GetTelnetSocketDataFrmDevice ---", 3,
                                                "GetTelnetSocketDataFrmDevice returned = %d", 3, false,
                                                "GetTelnetSocketDataFrmDevice UpdateSelectedParam failed"};
    return RunOperation(kOp, [&](const sAPRequest& request) {
        ClearSelectedAPConfig();
        sAPConfigInfo config;
        config.Clear();
        const int result = m_logic.GetTelnetSocketDataFrmDevice(request, config);
        std::lock_guard guard(m_apLock);
        for (sDeviceInfoEx& ap : m_apDevices) {
            if (ap.apMac == request.apMac) {
                ap.config = config;
                break;
            }
        }
        return result;
    });
}

int CZEMDoc::SetAPConfigData(const sAPConfigParam& settings)
{
    static constexpr sOperation<sAPRequest> kOp{"--- In - SetAPConfigData ---", 3, "SetAPConfigData returned = %d", 3,
                                                false, "SetAPConfigData UpdateSelectedParam failed"};
    return RunOperation(kOp, [&](const sAPRequest& request) { return m_logic.SetAPConfigData(request, settings); });
}

// --- fields --------------------------------------------------------------------------

bool CZEMDoc::TryBeginAPConfig()
{
    std::lock_guard guard(m_fieldLock);
    if (m_apConfigBusy) {
        return false;
    }
    m_apConfigBusy = true;
    return true;
}

void CZEMDoc::SetNNIFields(int enable, int sir)
{
    std::lock_guard guard(m_fieldLock);
    m_nniEnabled = enable;
    m_sirText = std::to_string(sir);
}

bool CZEMDoc::TakeNNIUpdated()
{
    std::lock_guard guard(m_fieldLock);
    return std::exchange(m_nniUpdated, false);
}
