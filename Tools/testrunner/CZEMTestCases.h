#pragma once
// The test runner's suite: starts the device server, runs the fixed sequence
// of test cases through the device-logic facade against every local device,
// prints each one's progress on the console and writes the HTML report.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CResultProcessor.h"
#include "TestCaseTexts.h"
#include "platform/SharedRecords.h"

class CBaseLogicFacade;
class CBaseOSCalls;
struct sServerReason;

// The pacing of a run, part of its behaviour (milliseconds).
inline constexpr uint32_t kServerAttemptPauseMs = 1000;  // before each start of the device server
inline constexpr uint32_t kServerStartWaitMs = 2000;     // after it, before connecting
inline constexpr uint32_t kServerLaunchWaitMs = 2000;    // after the start loop
inline constexpr uint32_t kDevicesReadyWaitMs = 500;     // before the local device list
inline constexpr uint32_t kLocalListRetryMs = 2000;
inline constexpr uint32_t kAfterFactoryDefaultsMs = 2000;
inline constexpr uint32_t kPropertySettleMs = 2000;      // after a TOS or VLAN write
inline constexpr uint32_t kRestartFirstWaitMs = 10000;
inline constexpr uint32_t kRestartPollWaitMs = 500;
inline constexpr uint32_t kRestartPassWaitMs = 2000;
inline constexpr int kServerAttempts = 4;
inline constexpr int kLocalListAttempts = 5;
inline constexpr int kRestartPasses = 16;
inline constexpr int kAPPollIntervalMs = 2000;

class CZEMTestCases {
public:
    // Console lines go to `console`, each ending in CR LF.
    CZEMTestCases(CBaseLogicFacade& facade, CBaseOSCalls& os, std::ostream& console);
    virtual ~CZEMTestCases();
    CZEMTestCases(const CZEMTestCases&) = delete;
    CZEMTestCases& operator=(const CZEMTestCases&) = delete;

    // The whole run: device server, suite-level cases, fourteen cases per
    // local device, then the report. Nothing stops it.
    void RunTests();

    // 0 when the engines came up in one of four attempts, else 1.
    int StartDeviceServer();
    // A console line, `lead` then the reason and where it came from (the
    // server's log, or its standard error), unless there is none.
    void ReportDeviceServerProblem(const std::string& lead, const sServerReason& reason);
    // 0 when the device answered again as a local device, 1 when it did not.
    int WaitForDeviceRestart(const _MacAddress& deviceMac);
    // Builds and writes the report; true when written.
    bool GenerateReport();

    // --- suite-level test cases ---------------------------------------------------
    int TestInitializeAllEngines(int attempt);
    int TestGetNICList();
    int TestListenOnNICs();
    int TestPollForLocalDevice();
    int TestPollForAPDevice();
    int TestLocalDeviceList();

    // --- per-device test cases (index into the local device list) -----------------
    int TestRemoteDeviceList(size_t index);
    int TestGetLocalNMK(size_t index);
    int TestSetLocalNMK(size_t index);
    int TestFactoryDefaults(size_t index);
    int TestUpgradeFirmware(size_t index);
    int TestSetMulticastAddress(size_t index);
    int TestResetDevice(size_t index);
    int TestSetTOS(size_t index);
    int TestSetVLAN(size_t index);
    int TestSetInvalidLocalNMK(size_t index, bool shortName);
    int TestUpgradeInvalidFW(size_t index);
    int TestUpgradeInvalidPIB(size_t index);
    int TestUpgradeInvalidPIBAndFW(size_t index);

    // Status text "Failed with Error code: <code>", status 1.
    static void SetFailedWithCode(CResultProcessor& result, int code);
    // Prints the status, sets the stop time and keeps a copy.
    void RecordResult(CResultProcessor result);

    const std::vector<CResultProcessor>& Results() const { return m_results; }
    const std::vector<sDeviceInfo>& LocalDevices() const { return m_localDevices; }
    const sNetworkInfo& Network() const { return m_network; }
    // Where the last report went (empty before one was written or tried).
    const std::string& ReportPath() const { return m_reportPath; }

private:
    void PrintLine(const std::string& text);
    std::vector<_MacAddress> NicMacs() const;
    sDeviceSelection Selection(size_t index) const;
    // The common start of a test case: a fresh result with its texts, the
    // start time and the two console header lines.
    CResultProcessor BeginSuiteCase(eTestCase id);
    CResultProcessor BeginDeviceCase(eTestCase id, size_t index);
    CResultProcessor Begin(eTestCase id, std::string description, std::string localMac, std::string nicMac,
                           std::string firmware);
    // 0: `successText`, status 0; else failed with the code.
    static void SetOutcome(CResultProcessor& result, int code, const std::string& successText);
    // 0: "Success.", status 0, then the restart wait when asked; else failed.
    void Judge(CResultProcessor& result, int code, size_t index, bool waitForRestart);
    // The facade call of a per-device case; nothing when the case ends unrecorded.
    using DeviceCall = std::function<std::optional<int>(const sDeviceSelection&)>;
    // A case judged by Judge: its header, the call, the result recorded.
    int DeviceCase(eTestCase id, size_t index, bool waitForRestart, const DeviceCall& call);
    // "Set TOS" and "Set VLAN": payload byte 0 says which.
    int SetPriority(eTestCase id, size_t index, uint8_t which);
    // The negative upgrades: "Dummy" after the firmware path, the PIB path or both.
    int TestUpgradeInvalid(size_t index, eTestCase id, bool spoilFirmware, bool spoilPib);
    void UpgradeExpectingFailure(const std::string& firmwarePath, const std::string& pibPath, size_t index,
                                 CResultProcessor& result);
    void WipeNetworkKey();

    CBaseLogicFacade& m_facade;
    CBaseOSCalls& m_os;
    std::ostream& m_console;

    std::vector<CResultProcessor> m_results;
    std::vector<sNICInfo> m_nics;
    std::vector<sDeviceInfo> m_localDevices;
    sNetworkInfo m_network;
    std::array<uint8_t, 16> m_networkKey{};
    // The device whose key m_networkKey holds, read by "Get Local NMK"; none
    // after a failed read, so "Set Local NMK" never writes a stale key.
    std::optional<size_t> m_networkKeyOf;
    std::string m_reportPath;
};
