#include "CUIThread.h"

#include <cstdlib>
#include <iterator>

#include "CUIPrompter.h"
#include "CWinLog.h"
#include "CZEMApp.h"
#include "CZEMDoc.h"

namespace {

using Op = eUIOperation;
constexpr auto kInfo = eBoxIcon::Information;
constexpr auto kError = eBoxIcon::Error;
constexpr int kOther = 0x7FFFFFFF;  // the row for every code not listed

// The result boxes: per operation, rows for listed codes, then its "other" row.
struct sResultRow
{
    Op operation;
    int code;
    const char* text;  // nullptr: no box
    const char* caption;
    eBoxIcon icon;
    bool refreshNetwork;
};

constexpr sResultRow kResultRows[] = {
    {Op::SetLocalNetworkName, 0, "Successfully set local device network name. Please wait for the device to reboot.",
     "Success", kInfo, true},
    {Op::SetLocalNetworkName, 14, "Network name should have a minimum length of 4 and a maximum length of 24.",
     "Process Failed.", kError, false},
    {Op::SetLocalNetworkName, 12, "Invalid network name.", "Process Failed.", kError, false},
    {Op::SetLocalNetworkName, kOther, "Failed to set local device network name.", "Process Failed.", kError, false},

    {Op::SetAllNetworkName, 0,
     "Successfully set local and remote device network name. Please wait for the device(s) to reboot.",
     "Set All Devices", kInfo, true},
    {Op::SetAllNetworkName, 14, "Network name should have a minimum length of 4 and a maximum length of 24.",
     "Set All Devices", kError, false},
    {Op::SetAllNetworkName, 12, "Invalid network name.", "Set All Devices", kError, false},
    {Op::SetAllNetworkName, kOther, "Failed to set local device network name.", "Set All Devices", kError, false},

    {Op::UpgradeFirmware, 0, "Upgrade success. Please wait for the device to reboot.", "Success", kInfo, false},
    {Op::UpgradeFirmware, 19, "User operation cancelled.", "Cancelled.", kInfo, false},
    {Op::UpgradeFirmware, 49, "Invalid PIB checksum.", "Process Failed.", kError, false},
    {Op::UpgradeFirmware, 50, "Invalid Firmware NVM checksum.", "Process Failed.", kError, false},
    {Op::UpgradeFirmware, 52, "Uploaded Firmware/PIB does not match with selected Device.", "Process Failed.", kError,
     false},
    {Op::UpgradeFirmware, kOther, "Could not upgrade firmware.", "Process Failed.", kError, false},

    {Op::EnterPassword, 0, "Password verified.", "Enter Password", kInfo, true},
    {Op::EnterPassword, 11, "Invalid password.", "Enter Password", kError, false},
    {Op::EnterPassword, 10, "Could not verify or invalid password.", "Enter Password", kError, false},
    {Op::EnterPassword, 25, "Could not verify or invalid password.", "Enter Password", kError, false},
    {Op::EnterPassword, kOther, "Error occurred while verifying password.", "Enter Password", kError, false},

    {Op::AddDevice, 0, "Device added.", "Add Device To Network", kInfo, true},
    {Op::AddDevice, 11, "No device with the given password found outside the network.", "Add Device To Network",
     kError, false},
    {Op::AddDevice, 10, "Could not add the device to the network.", "Add Device To Network", kError, false},
    {Op::AddDevice, 25, "Could not add the device to the network.", "Add Device To Network", kError, false},
    {Op::AddDevice, kOther, "Error occurred while adding device to network.", "Add Device To Network", kError, false},

    {Op::SetMulticast, 0, "Multicast addresses set successfully. Please wait for the device to restart.",
     "Set Multicast Address", kInfo, false},
    {Op::SetMulticast, 26, "This device does not support this update multicast settings option.",
     "Set Multicast Address", kInfo, false},
    {Op::SetMulticast, 29, "Multicast addresses are already set in the device.", "Set Multicast Address", kInfo,
     false},
    {Op::SetMulticast, kOther, "Error occurred while setting the multicast address.", "Set Multicast Address", kError,
     false},

    {Op::ResetDevice, 0, "Device reset successful.", "Reset Device", kInfo, false},
    {Op::ResetDevice, kOther, "Device reset failed.", "Reset Device", kError, false},

    {Op::FactoryDefaults, 0, "Reset to factory defaults successful. Please wait for the device to reset...",
     "Factory Defaults", kInfo, false},
    {Op::FactoryDefaults, kOther, "Reset to factory defaults failed.", "Factory Defaults", kError, false},

    {Op::SetVLANTags, 0, "VLAN set successfully. Please wait for the device to reset.", "Set VLAN", kInfo, false},
    {Op::SetVLANTags, kOther, "Set VLAN failed.", "Set VLAN", kError, false},

    {Op::SetTOSBits, 0, "TOS set successfully. Please wait for the device to reset.", "Set TOS", kInfo, false},
    {Op::SetTOSBits, kOther, "Set TOS failed.", "Set TOS", kError, false},

    {Op::SetNNIConfig, 0, "NNI Configuration updated successfully. Please wait for the device to reset.", "Set SIR",
     kInfo, false},
    {Op::SetNNIConfig, -2, "The SIR Value should be between (1) to (63). Please select the proper value", "Set SIR",
     kInfo, false},
    {Op::SetNNIConfig, -3, "The Selected Device does not Support NNI feature.", "Set SIR", kInfo, false},
    {Op::SetNNIConfig, kOther, "Setting NNI Configuration failed.", "Set SIR", kError, false},

    {Op::ReadAPConfig, 0, nullptr, nullptr, kInfo, false},
    {Op::ReadAPConfig, kOther, "Failed to get AP Config data.", "Access Point", kError, false},

    {Op::SaveAPConfig, 0, "AP Config data set successfully.", "Access Point", kInfo, false},
    {Op::SaveAPConfig, kOther, "Failed to set AP Config data.", "Access Point", kError, false},
};

// A page's number text: its leading decimal number, 0 for an empty slot.
int NumberOf(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

sResultOutcome CUIThread::ResultOutcome(eUIOperation operation, int result)
{
    const sResultRow* match = nullptr;
    for (const sResultRow& row : kResultRows) {
        if (row.operation == operation && (row.code == result || row.code == kOther)) {
            match = &row;
            break;
        }
    }
    sResultOutcome outcome;
    if (match != nullptr && match->text != nullptr) {
        outcome.box = sMessageBox{match->text, match->caption, match->icon, false};
        outcome.refreshNetwork = match->refreshNetwork;
    }
    return outcome;
}

// One handler per request; each runs on the worker.
struct CUIThread::sHandler
{
    CUIThread& t;

    void operator()(const ui::SetLocalNetworkName& r) { t.Conclude(Op::SetLocalNetworkName, t.m_doc.SetLocalNMK(r.networkName)); }
    void operator()(const ui::SetAllNetworkName& r)
    {
        t.Conclude(Op::SetAllNetworkName, t.m_doc.SetLocalAndRemoteNMK(r.networkName));
    }
    void operator()(const ui::UpgradeFirmware& r)
    {
        t.Conclude(Op::UpgradeFirmware, t.m_doc.UpgradeLocalDevice(r.firmwarePath, r.pibPath));
    }
    void operator()(const ui::EnterPassword& r) { t.Conclude(Op::EnterPassword, t.m_doc.EnterPassword(r.remoteMac, r.password)); }
    void operator()(const ui::AddDevice& r) { t.Conclude(Op::AddDevice, t.m_doc.AddDevice(r.password, r.deviceName)); }
    void operator()(const ui::SetMulticast&) { t.Conclude(Op::SetMulticast, t.m_doc.SetMulticastAddress()); }
    void operator()(const ui::ResetDevice&) { t.Conclude(Op::ResetDevice, t.m_doc.ResetDevice()); }
    void operator()(const ui::FactoryDefaults&) { t.Conclude(Op::FactoryDefaults, t.m_doc.FactoryDefaults()); }
    void operator()(const ui::Scan& r) { t.Scan(r.poll); }
    void operator()(const ui::SetVLANTags&) { t.Conclude(Op::SetVLANTags, t.m_doc.SetVLANTags()); }
    void operator()(const ui::SetTOSBits&) { t.Conclude(Op::SetTOSBits, t.m_doc.SetTOSBits()); }
    void operator()(const ui::ReadAPConfig&) { t.OnReadAPConfig(); }
    void operator()(const ui::SaveAPConfig& r) { t.OnSaveAPConfig(r); }
    void operator()(const ui::PollAPDevices&) {}  // goes to the access-point worker
    void operator()(const ui::SetNNIConfig& r) { t.OnSetNNIConfig(r); }
};

CUIThread::CUIThread(CZEMDoc& doc, CZEMApp& app, IUiBridge& bridge, CUIPrompter& prompter, CWinLog& log)
    : m_doc(doc), m_app(app), m_bridge(bridge), m_prompter(prompter), m_log(log)
{
}

CUIThread::~CUIThread()
{
    Stop();
}

void CUIThread::Start()
{
    std::lock_guard guard(m_lock);
    if (m_worker.joinable() || m_stopping) {
        return;
    }
    m_worker = std::thread([this] { RunRequests(); });
    m_apWorker = std::thread([this] { RunAPPolls(); });
}

void CUIThread::Post(UIRequest request)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopping) {
            return;
        }
        if (std::holds_alternative<ui::PollAPDevices>(request)) {
            m_apPollQueued = true;  // a second one waiting would find nothing new
        } else if (std::holds_alternative<ui::Scan>(request)) {
            if (m_scanQueued) {
                return;
            }
            m_scanQueued = true;
            m_queue.push_back(std::move(request));
        } else {
            m_queue.push_back(std::move(request));
        }
    }
    m_wake.notify_all();
}

void CUIThread::RequestStop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_queue.clear();
        m_scanQueued = false;
        m_apPollQueued = false;
    }
    m_prompter.Cancel();
    m_wake.notify_all();
}

void CUIThread::Stop()
{
    RequestStop();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_apWorker.joinable()) {
        m_apWorker.join();
    }
    m_idle.notify_all();
}

void CUIThread::WaitUntilIdle()
{
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] {
        return m_stopping || (m_queue.empty() && !m_running && !m_apPollQueued && !m_apRunning);
    });
}

bool CUIThread::Stopping() const
{
    std::lock_guard guard(m_lock);
    return m_stopping;
}

void CUIThread::RunRequests()
{
    for (;;) {
        UIRequest request;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                break;
            }
            request = std::move(m_queue.front());
            m_queue.pop_front();
            if (std::holds_alternative<ui::Scan>(request)) {
                m_scanQueued = false;  // a scan posted from now on runs after this one
            }
            m_running = true;
        }
        std::visit(sHandler{*this}, request);
        {
            std::lock_guard guard(m_lock);
            m_running = false;
        }
        m_idle.notify_all();
    }
}

void CUIThread::RunAPPolls()
{
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || m_apPollQueued; });
            if (m_stopping) {
                break;
            }
            m_apPollQueued = false;
            m_apRunning = true;
        }
        GetLocalAndRemoteAPDevices();
        {
            std::lock_guard guard(m_lock);
            m_apRunning = false;
        }
        m_idle.notify_all();
    }
}

void CUIThread::Conclude(eUIOperation operation, int result)
{
    const sResultOutcome outcome = ResultOutcome(operation, result);
    if (outcome.box) {
        m_prompter.Show(*outcome.box);
    }
    if (outcome.refreshNetwork && !Stopping()) {
        m_doc.ClearRemoteDeviceList();
        Scan();
    }
}

void CUIThread::Scan(bool poll)
{
    if (poll) {
        m_doc.SinglePoll();  // a refused poll still lets the lists be read
    }
    PollPLCDevices();
}

int CUIThread::PollPLCDevices()
{
    if (!m_app.TryLockPLC()) {
        return 1;
    }
    int result = m_doc.GetLocalDeviceList();
    if (result == 0) {
        result = m_doc.GetNetworkworkName();
    }
    if (result == 0) {
        m_bridge.RefreshViews();
        result = m_doc.GetRemoteDeviceList();
    }
    if (result == 0) {
        result = m_doc.GetNNIConfig();
    }
    if (result == 0) {
        m_bridge.RefreshViews();
    }
    m_app.UnlockPLC();
    return result;
}

void CUIThread::OnSetNNIConfig(const ui::SetNNIConfig& request)
{
    const int enable = NumberOf(request.enable);
    const int sir = NumberOf(request.sir);
    if (enable == 0 &&
        !m_prompter.Show({"Do you Want to disable Target Isolation Support ?", "NNI Settings", eBoxIcon::Question,
                          true})) {
        if (!Stopping()) {
            Scan();
        }
        m_doc.SetNNIUpdated();
        return;
    }
    Conclude(Op::SetNNIConfig, m_doc.SetNNIConfig(enable, sir));
    if (!Stopping()) {
        Scan();
    }
    // The advanced page shows what was asked for, not what the scan read.
    m_doc.SetNNIFields(enable, sir);
    m_doc.SetNNIUpdated();
}

void CUIThread::OnReadAPConfig()
{
    if (!m_doc.TryBeginAPConfig()) {
        return;
    }
    m_bridge.RefreshViews();
    m_doc.SetStatusText("Reading config data...");
    const int result = m_doc.GetTelnetSocketDataFrmDevice();
    m_doc.EndAPConfig();
    m_bridge.RefreshViews();
    m_bridge.APConfigReady();
    Conclude(Op::ReadAPConfig, result);
}

void CUIThread::OnSaveAPConfig(const ui::SaveAPConfig& request)
{
    if (!m_doc.TryBeginAPConfig()) {
        return;  // a read or write runs: this one is dropped, as before
    }
    m_doc.SetStatusText("Saving config data...");
    m_bridge.RefreshViews();
    const int result = m_doc.SetAPConfigData({request.ssid, request.passPhrase, request.authType});
    m_doc.EndAPConfig();
    m_bridge.RefreshViews();
    Conclude(Op::SaveAPConfig, result);
}

void CUIThread::GetLocalAndRemoteAPDevices()
{
    if (!m_app.TryLockAP()) {
        return;  // another poll, here or in another running copy, holds it
    }
    m_log.Log(2, "GetLocalAndRemoteAPDevices - Before Process");
    m_doc.GetLocalAPDeviceList();
    m_log.Log(3, "GetLocalAndRemoteAPDevices - Completed DOC call");
    m_bridge.RefreshViews();
    m_log.Log(3, "GetLocalAndRemoteAPDevices - Completed UI Update");
    m_app.UnlockAP();
}
