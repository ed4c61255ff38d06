#include "CZEMTestCases.h"

#include <algorithm>

#include <string.h>

#include "CBaseLogicFacade.h"
#include "DeviceTypeKey.h"
#include "TestReport.h"
#include "platform/CBaseOSCalls.h"

namespace {

constexpr const char* kNotApplicable = "N/A";
constexpr const char* kAllNics = "All NICs";
constexpr const char* kSuccess = "Success";
constexpr const char* kSuccessDot = "Success.";
constexpr const char* kDummy = "Dummy";
constexpr int kNameLengthRefused = 14;
constexpr int kMulticastUnsupported = 26;
constexpr int kMulticastAlreadySet = 29;

// The three groups of "Set Multicast Address", in network byte order.
constexpr std::array<PibAddress, 3> kMulticastGroups = {{
    {239, 255, 255, 250},
    {224, 0, 0, 251},
    {224, 0, 0, 252},
}};

// Payload byte 0 of the priority record: 2 TOS, 1 VLAN.
constexpr uint8_t kTosPayload = 2;
constexpr uint8_t kVlanPayload = 1;
constexpr uint32_t kTestRunnerPropertyOption = 3; // the main program writes 7

sDeviceProperty PriorityRecord(uint8_t which)
{
    sDeviceProperty p;
    p.option = kTestRunnerPropertyOption;
    p.kind = kPropertyKindPriority;
    constexpr std::array<uint8_t, 10> kPayload = {0, 0, 1, 0, 0, 1, 2, 2, 3, 3};
    p.payloadLength = static_cast<uint32_t>(kPayload.size());
    std::copy(kPayload.begin(), kPayload.end(), p.payload);
    p.payload[0] = which;
    return p;
}

// A one-letter name and one of 985 characters (letters and digits, one
// blank): both outside the 4 to 24 that a network name may have.
const std::string& ShortNetworkName()
{
    static const std::string name = "a";
    return name;
}

const std::string& LongNetworkName()
{
    static const std::string name = [] {
        constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string s;
        for (size_t i = 0; s.size() < 985; ++i) {
            s += s.size() == 492 ? ' ' : kAlphabet[i % kAlphabet.size()];
        }
        return s;
    }();
    return name;
}

std::string FillTwo(std::string_view pattern, const std::string& first, const std::string& second)
{
    std::string out(pattern);
    for (const std::string* arg : {&first, &second}) {
        const size_t at = out.find("%s");
        if (at == std::string::npos) {
            break;
        }
        out.replace(at, 2, *arg);
    }
    return out;
}

} // namespace

CZEMTestCases::CZEMTestCases(CBaseLogicFacade& facade, CBaseOSCalls& os, std::ostream& console)
    : m_facade(facade), m_os(os), m_console(console)
{
}

CZEMTestCases::~CZEMTestCases() { WipeNetworkKey(); }

void CZEMTestCases::WipeNetworkKey()
{
    ::explicit_bzero(m_networkKey.data(), m_networkKey.size());
    m_networkKeyOf.reset();
}

void CZEMTestCases::PrintLine(const std::string& text)
{
    m_console << text << "\r\n";
    m_console.flush();
}

std::vector<_MacAddress> CZEMTestCases::NicMacs() const
{
    std::vector<_MacAddress> macs;
    macs.reserve(m_nics.size());
    for (const sNICInfo& nic : m_nics) {
        macs.push_back(nic.nicMac);
    }
    return macs;
}

sDeviceSelection CZEMTestCases::Selection(size_t index) const
{
    const sDeviceInfo& d = m_localDevices.at(index);
    sDeviceSelection s;
    s.nicMac = d.nicMac;
    s.deviceMac = d.deviceMac;
    s.deviceId = d.deviceId;
    s.tagStations = true;
    return s;
}

// --- the run ----------------------------------------------------------------------

void CZEMTestCases::RunTests()
{
    PrintLine("Starting Tests Cases at " + m_os.GetDateTimeText());
    StartDeviceServer();
    PrintLine("Waiting for 2000ms for the DeviceServer to launch...");
    m_os.SleepFor(kServerLaunchWaitMs);

    TestGetNICList();
    TestListenOnNICs();
    TestPollForLocalDevice();
    TestPollForAPDevice();
    PrintLine("Waiting for 500ms for the devices to get ready.");
    m_os.SleepFor(kDevicesReadyWaitMs);
    TestLocalDeviceList();

    // No result changes the sequence: every case runs for every device.
    for (size_t i = 0; i < m_localDevices.size(); ++i) {
        TestRemoteDeviceList(i);
        TestGetLocalNMK(i);
        TestSetLocalNMK(i);
        TestFactoryDefaults(i);
        m_os.SleepFor(kAfterFactoryDefaultsMs);
        TestUpgradeFirmware(i);
        TestSetMulticastAddress(i);
        TestResetDevice(i);
        TestSetTOS(i);
        TestSetVLAN(i);
        TestSetInvalidLocalNMK(i, true);
        TestSetInvalidLocalNMK(i, false);
        TestUpgradeInvalidFW(i);
        TestUpgradeInvalidPIB(i);
        TestUpgradeInvalidPIBAndFW(i);
    }

    PrintLine("Preparing Report...");
    if (GenerateReport()) {
        PrintLine("Report ready.");
    } else {
        PrintLine("Report could not be written: " + (m_reportPath.empty() ? std::string(kReportFile) : m_reportPath));
    }
}

int CZEMTestCases::StartDeviceServer()
{
    for (int attempt = 1; attempt <= kServerAttempts; ++attempt) {
        m_os.SleepFor(kServerAttemptPauseMs);
        // A server already running refuses to start twice; the result tells nothing.
        (void)m_os.StartDeviceServer();
        m_os.SleepFor(kServerStartWaitMs);
        if (TestInitializeAllEngines(attempt) == 0) {
            // Only the server that answered counts, whatever the start said.
            ReportDeviceServerProblem("Device Server could open no network interface: ", m_os.GetNoInterfaceReason());
            return 0;
        }
    }
    // Only the last start counts: what it said, or that there was none.
    ReportDeviceServerProblem("Device Server could not be started: ", m_os.GetStartReason());
    return 1;
}

void CZEMTestCases::ReportDeviceServerProblem(const std::string& lead, const sServerReason& reason)
{
    // Another process's words reach the console with their controls escaped.
    if (!reason.Empty()) {
        PrintLine(lead + reason.Shown(" "));
    }
}

int CZEMTestCases::WaitForDeviceRestart(const _MacAddress& deviceMac)
{
    PrintLine("Waiting for device to restart...");
    m_os.SleepFor(kRestartFirstWaitMs);
    const std::vector<_MacAddress> macs = NicMacs();
    // The facade appends, so this list keeps what every pass fetched.
    std::vector<sDeviceInfo> fetched;
    for (int pass = 0;; ++pass) {
        PrintLine("Checking device has restarted. Trying " + std::to_string(pass + 1) + "...");
        m_facade.ClearLocalDeviceList();
        m_facade.SinglePoll(macs);
        m_os.SleepFor(kRestartPollWaitMs);
        m_facade.GetLocalDeviceList(fetched);
        if (pass == kRestartPasses - 1) {
            m_os.SleepFor(kRestartPassWaitMs);
            return 1;
        }
        const bool found = std::any_of(fetched.begin(), fetched.end(),
                                       [&](const sDeviceInfo& d) { return d.deviceMac == deviceMac; });
        m_os.SleepFor(kRestartPassWaitMs);
        if (found) {
            return 0;
        }
    }
}

bool CZEMTestCases::GenerateReport()
{
    const std::string page = BuildReportPage(m_results, m_localDevices, m_network, m_os.GetDateTimeText());
    m_reportPath = GetReportPath(m_os);
    return WriteReportFile(page, m_reportPath) == 1;
}

// --- the frame of every test case ---------------------------------------------------

CResultProcessor CZEMTestCases::Begin(eTestCase id, std::string description, std::string localMac,
                                      std::string nicMac, std::string firmware)
{
    CResultProcessor r;
    r.startTime = m_os.GetTimeText();
    r.title = std::string(TestCaseText(id).title);
    r.description = std::move(description);
    r.localMac = std::move(localMac);
    r.nicMac = std::move(nicMac);
    r.firmware = std::move(firmware);
    PrintLine("Tests Case: " + r.title);
    PrintLine("Test Description: " + r.description + " ");
    return r;
}

CResultProcessor CZEMTestCases::BeginSuiteCase(eTestCase id)
{
    return Begin(id, std::string(TestCaseText(id).description), kNotApplicable, kAllNics, kNotApplicable);
}

CResultProcessor CZEMTestCases::BeginDeviceCase(eTestCase id, size_t index)
{
    const sDeviceInfo& d = m_localDevices.at(index);
    const std::string device = d.deviceMac.ToString();
    const std::string nic = d.nicMac.ToString();
    std::string description(TestCaseText(id).description);
    if (id == eTestCase::RemoteDeviceList) {
        description = FillTwo(description, device, nic);
    }
    return Begin(id, std::move(description), device, nic, d.VersionText());
}

void CZEMTestCases::SetFailedWithCode(CResultProcessor& result, int code)
{
    result.statusText = "Failed with Error code: " + std::to_string(code);
    result.status = 1;
}

void CZEMTestCases::RecordResult(CResultProcessor result)
{
    PrintLine("Status: " + result.statusText + " ");
    PrintLine("****************");
    result.stopTime = m_os.GetTimeText();
    m_results.push_back(std::move(result));
}

void CZEMTestCases::SetOutcome(CResultProcessor& result, int code, const std::string& successText)
{
    if (code != 0) {
        SetFailedWithCode(result, code);
        return;
    }
    result.statusText = successText;
    result.status = 0;
}

void CZEMTestCases::Judge(CResultProcessor& result, int code, size_t index, bool waitForRestart)
{
    SetOutcome(result, code, kSuccessDot);
    if (code == 0 && waitForRestart) {
        WaitForDeviceRestart(m_localDevices.at(index).deviceMac);
    }
}

int CZEMTestCases::DeviceCase(eTestCase id, size_t index, bool waitForRestart, const DeviceCall& call)
{
    CResultProcessor r = BeginDeviceCase(id, index);
    const std::optional<int> code = call(Selection(index));
    if (!code) {
        return -1;
    }
    Judge(r, *code, index, waitForRestart);
    RecordResult(std::move(r));
    return *code;
}

// --- suite-level test cases -----------------------------------------------------------

int CZEMTestCases::TestInitializeAllEngines(int attempt)
{
    CResultProcessor r = BeginSuiteCase(eTestCase::InitializeAllEngines);
    const int code = m_facade.InitializeAllEngines();
    if (code == 0) {
        r.statusText = kSuccess;
        r.status = 0;
        RecordResult(std::move(r));
    } else if (attempt >= kServerAttempts) {
        // Only the last attempt's failure counts; earlier ones are retried.
        SetFailedWithCode(r, code);
        RecordResult(std::move(r));
    }
    return code;
}

int CZEMTestCases::TestGetNICList()
{
    CResultProcessor r = BeginSuiteCase(eTestCase::GetNICList);
    m_nics = m_facade.GetNICList();
    if (!m_nics.empty()) {
        r.statusText = "Success - Found " + std::to_string(m_nics.size()) + " NIC(s)";
        r.status = 0;
    } else {
        SetFailedWithCode(r, -1);
    }
    RecordResult(std::move(r));
    return 0;
}

int CZEMTestCases::TestListenOnNICs()
{
    CResultProcessor r = BeginSuiteCase(eTestCase::ListenOnNICs);
    const int code = m_facade.ListenOnNICs(NicMacs());
    SetOutcome(r, code, kSuccess);
    RecordResult(std::move(r));
    return 0;
}

int CZEMTestCases::TestPollForLocalDevice()
{
    CResultProcessor r = BeginSuiteCase(eTestCase::PollForLocalDevice);
    const int code = m_facade.SinglePoll(NicMacs());
    SetOutcome(r, code, kSuccess);
    RecordResult(std::move(r));
    return code;
}

int CZEMTestCases::TestPollForAPDevice()
{
    CResultProcessor r = BeginSuiteCase(eTestCase::PollForAPDevice);
    const int code = m_facade.StartPollingForAPLocalDevices(kAPPollIntervalMs);
    SetOutcome(r, code, kSuccess);
    m_facade.StartTimerThread();
    RecordResult(std::move(r));
    return code;
}

int CZEMTestCases::TestLocalDeviceList()
{
    CResultProcessor r = BeginSuiteCase(eTestCase::LocalDeviceList);
    r.tableKind = eResultTable::LocalDevices;
    m_localDevices.clear();
    int code = 0;
    for (int attempt = 1; attempt <= kLocalListAttempts; ++attempt) {
        code = m_facade.GetLocalDeviceList(m_localDevices);
        if (!m_localDevices.empty()) {
            break;
        }
        PrintLine("No local devices found. Waiting for 2000ms...Retrying " + std::to_string(attempt) + " of " +
                  std::to_string(kLocalListAttempts) + "...");
        m_os.SleepFor(kLocalListRetryMs);
    }
    if (code != 0 || m_localDevices.empty()) {
        SetFailedWithCode(r, code);
    } else {
        r.statusText = "Success - Found " + std::to_string(m_localDevices.size()) + " local device(s)";
        r.status = 0;
    }
    RecordResult(std::move(r));
    return code;
}

// --- per-device test cases ------------------------------------------------------------

int CZEMTestCases::TestRemoteDeviceList(size_t index)
{
    CResultProcessor r = BeginDeviceCase(eTestCase::RemoteDeviceList, index);
    r.tableKind = eResultTable::RemoteDevices;
    // Emptied first, so a failed call reports no stale stations.
    m_network.stations.clear();
    const int code = m_facade.GetRemoteDeviceList(Selection(index), m_network);
    SetOutcome(r, code, "Success - Found " + std::to_string(m_network.stations.size()) + " remote device(s)");
    RecordResult(std::move(r));
    return code;
}

int CZEMTestCases::TestGetLocalNMK(size_t index)
{
    CResultProcessor r = BeginDeviceCase(eTestCase::GetLocalNMK, index);
    m_network.stations.clear();
    // Zeroed before each read: nothing of an earlier device or read survives a failure.
    WipeNetworkKey();
    const int code = m_facade.GetNetworkName(Selection(index), m_networkKey);
    if (code == 0) {
        m_networkKeyOf = index;
    } else {
        WipeNetworkKey();
    }
    Judge(r, code, index, false);
    RecordResult(std::move(r));
    return code;
}

int CZEMTestCases::TestSetLocalNMK(size_t index)
{
    CResultProcessor r = BeginDeviceCase(eTestCase::SetLocalNMK, index);
    m_network.stations.clear();
    if (m_networkKeyOf != index) {
        // No key was read from this device: writing one would cut it off its network.
        SetFailedWithCode(r, -1);
        RecordResult(std::move(r));
        return -1;
    }
    const int code = m_facade.SetNetworkName(Selection(index), m_networkKey);
    WipeNetworkKey();
    Judge(r, code, index, true);
    RecordResult(std::move(r));
    return code;
}

int CZEMTestCases::TestFactoryDefaults(size_t index)
{
    return DeviceCase(eTestCase::FactoryDefaults, index, true,
                      [this](const sDeviceSelection& s) { return m_facade.FactoryDefaults(s); });
}

int CZEMTestCases::TestUpgradeFirmware(size_t index)
{
    const std::string key = GetDeviceTypeKey(m_localDevices.at(index).deviceId);
    return DeviceCase(eTestCase::UpgradeFirmware, index, true, [&](const sDeviceSelection& s) -> std::optional<int> {
        if (key.empty()) {
            return std::nullopt; // no files for this chip: nothing is recorded
        }
        return m_facade.UpgradeLocalDevice(s, m_os.ReadTestSetting("Firmware", key.c_str()),
                                           m_os.ReadTestSetting("PIB", key.c_str()));
    });
}

int CZEMTestCases::TestSetMulticastAddress(size_t index)
{
    CResultProcessor r = BeginDeviceCase(eTestCase::SetMulticastAddress, index);
    const int code = m_facade.SetMulticastAddress(Selection(index), kMulticastGroups);
    if (code == kMulticastUnsupported) {
        r.statusText = "Success - PIB read is successful but the device does not support this feature.";
        r.status = 0;
    } else if (code == kMulticastAlreadySet) {
        r.statusText = "Success - PIB read is successful the multicast address is already set.";
        r.status = 0;
    } else {
        Judge(r, code, index, true);
    }
    RecordResult(std::move(r));
    return code;
}

int CZEMTestCases::TestResetDevice(size_t index)
{
    return DeviceCase(eTestCase::ResetDevice, index, true,
                      [this](const sDeviceSelection& s) { return m_facade.ResetDevice(s); });
}

int CZEMTestCases::TestSetTOS(size_t index)
{
    return SetPriority(eTestCase::SetTOS, index, kTosPayload);
}

int CZEMTestCases::TestSetVLAN(size_t index)
{
    return SetPriority(eTestCase::SetVLAN, index, kVlanPayload);
}

int CZEMTestCases::SetPriority(eTestCase id, size_t index, uint8_t which)
{
    return DeviceCase(id, index, false, [&](const sDeviceSelection& s) {
        const int code = m_facade.SetDeviceProperty(s, PriorityRecord(which));
        if (code == 0) {
            m_os.SleepFor(kPropertySettleMs); // no restart, but time to take the setting
        }
        return code;
    });
}

int CZEMTestCases::TestSetInvalidLocalNMK(size_t index, bool shortName)
{
    CResultProcessor r =
        BeginDeviceCase(shortName ? eTestCase::SetShortLocalNMK : eTestCase::SetLongLocalNMK, index);
    m_network.stations.clear();
    const int code = m_facade.SetLocalNMK(Selection(index), shortName ? ShortNetworkName() : LongNetworkName());
    if (code == kNameLengthRefused) {
        r.statusText = kSuccessDot;
        r.status = 0;
    } else {
        // The device took a name it must refuse: wait for it as after any new key.
        SetFailedWithCode(r, code);
        if (code == 0) {
            WaitForDeviceRestart(m_localDevices.at(index).deviceMac);
        }
    }
    RecordResult(std::move(r));
    return code;
}

int CZEMTestCases::TestUpgradeInvalidFW(size_t index)
{
    return TestUpgradeInvalid(index, eTestCase::UpgradeInvalidFW, true, false);
}

int CZEMTestCases::TestUpgradeInvalidPIB(size_t index)
{
    return TestUpgradeInvalid(index, eTestCase::UpgradeInvalidPIB, false, true);
}

int CZEMTestCases::TestUpgradeInvalidPIBAndFW(size_t index)
{
    return TestUpgradeInvalid(index, eTestCase::UpgradeInvalidPIBAndFW, true, true);
}

int CZEMTestCases::TestUpgradeInvalid(size_t index, eTestCase id, bool spoilFirmware, bool spoilPib)
{
    CResultProcessor r = BeginDeviceCase(id, index);
    const std::string key = GetDeviceTypeKey(m_localDevices.at(index).deviceId);
    if (key.empty()) {
        SetFailedWithCode(r, -1);
    } else {
        std::string firmware = m_os.ReadTestSetting("Firmware", key.c_str());
        std::string pib = m_os.ReadTestSetting("PIB", key.c_str());
        if (spoilFirmware) {
            firmware += kDummy;
        }
        if (spoilPib) {
            pib += kDummy;
        }
        UpgradeExpectingFailure(firmware, pib, index, r);
    }
    RecordResult(std::move(r));
    return -1;
}

void CZEMTestCases::UpgradeExpectingFailure(const std::string& firmwarePath, const std::string& pibPath,
                                            size_t index, CResultProcessor& result)
{
    const int code = m_facade.UpgradeLocalDevice(Selection(index), firmwarePath, pibPath);
    if (code != 0) {
        result.statusText = kSuccessDot;
        result.status = 0;
        return;
    }
    // The device took images that do not exist.
    WaitForDeviceRestart(m_localDevices.at(index).deviceMac);
    SetFailedWithCode(result, 0);
}
