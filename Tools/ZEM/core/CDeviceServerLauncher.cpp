#include "CDeviceServerLauncher.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "CUtilities.h"
#include "CWinLog.h"
#include "CZEMApp.h"
#include "CZEMDoc.h"
#include "IDeviceLogic.h"
#include "IUiBridge.h"
#include "platform/COSCalls.h"

sProgramStarter WithRealSteps(sProgramStarter starter)
{
    if (!starter.isFile) {
        starter.isFile = [](const std::string& path) {
            std::error_code ec;
            return std::filesystem::is_regular_file(path, ec);
        };
    }
    if (!starter.judge) {
        starter.judge = [](const std::string& path) { return WhoElseCanChange(path, ::geteuid()); };
    }
    if (!starter.start) {
        starter.start = [](const std::string& path) { return COSCalls::StartProgram(path); };
    }
    if (!starter.startReason) {
        starter.startReason = [] { return COSCalls::GetInstance().GetStartReason(); };
    }
    if (!starter.noInterfaceReason) {
        starter.noInterfaceReason = [] { return COSCalls::GetInstance().GetNoInterfaceReason(); };
    }
    return starter;
}

CDeviceServerLauncher::CDeviceServerLauncher(IDeviceLogic& logic, CZEMApp& app, CZEMDoc& doc, IUiBridge& bridge,
                                             CWinLog& log, std::string exeFolder, std::function<void()> closeWindow,
                                             std::function<void()> onReady, sLauncherTimings timings,
                                             sProgramStarter starter)
    : m_logic(logic),
      m_app(app),
      m_doc(doc),
      m_log(log),
      m_bridge(bridge),
      m_prompter(bridge),
      m_exeFolder(std::move(exeFolder)),
      m_closeWindow(std::move(closeWindow)),
      m_onReady(std::move(onReady)),
      m_timings(timings),
      m_starter(WithRealSteps(std::move(starter)))
{
}

CDeviceServerLauncher::~CDeviceServerLauncher()
{
    Stop();
}

void CDeviceServerLauncher::Start()
{
    std::lock_guard guard(m_lock);
    if (m_thread.joinable() || m_stopping) {
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

void CDeviceServerLauncher::RequestRelaunch()
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopping) {
            return;
        }
        m_relaunchWanted = true;
    }
    m_wake.notify_all();
}

void CDeviceServerLauncher::Stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_prompter.Cancel();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

bool CDeviceServerLauncher::Stopping() const
{
    std::lock_guard guard(m_lock);
    return m_stopping;
}

bool CDeviceServerLauncher::Wait(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_lock);
    return !m_wake.wait_for(lock, time, [this] { return m_stopping; });
}

void CDeviceServerLauncher::Run()
{
    LaunchDeviceServer();
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || m_relaunchWanted; });
            if (m_stopping) {
                return;
            }
            // Losses reported from here on ask for the launch after this one.
            m_relaunchWanted = false;
        }
        // The ready flag stays as it is: scans asked for meanwhile fail in
        // the device logic until the server is back.
        LaunchDeviceServer();
    }
}

std::vector<std::string> CDeviceServerLauncher::Candidates(const std::string& exeFolder)
{
    // An unknown folder must not turn into a search of "/".
    if (exeFolder.empty()) {
        return {};
    }
    std::vector<std::string> candidates;
    const std::string common = CUtilities::GetCommonFolder(exeFolder);
    if (!common.empty()) {
        candidates.push_back(common + "/" + kDeviceServerFile);
    }
    candidates.push_back(exeFolder + "/" + kDeviceServerFile);
    return candidates;
}

bool CDeviceServerLauncher::LaunchDeviceServerProgram()
{
    m_programFound = false;
    m_missing.clear();
    m_passedOver.clear();
    for (const std::string& path : Candidates(m_exeFolder)) {
        if (!m_starter.isFile(path)) {
            m_missing.push_back(path);
            continue;
        }
        // Another user's program would run as us, and its words would be
        // shown as the server's.
        if (const sPathChanger changer = m_starter.judge(path); changer.who != sPathChanger::eWho::Nobody) {
            m_passedOver.push_back(CDeviceServerStart::NotStartedReason(path, changer));
            m_log.Log(0, m_passedOver.back().Shown(" "));
            continue;
        }
        m_programFound = true;
        // Started or not, the connection attempt that follows tells.
        if (m_starter.start(path) <= 32) {
            m_log.Log(0, "Could not start " + path);
        }
        return true;
    }
    std::string text = kServerMissingText;
    for (const sServerReason& passedOver : m_passedOver) {
        text += "\n\n" + passedOver.Shown("\n\n");
    }
    m_prompter.Show({text, kServerMissingCaption, eBoxIcon::Error, false});
    return false;
}

bool CDeviceServerLauncher::LaunchDeviceServer()
{
    for (int attempt = 1; attempt <= m_timings.attempts; ++attempt) {
        if (Stopping()) {
            return false;
        }
        m_doc.SetStatusText(kLaunchingStatus);
        if (!Wait(m_timings.beforeStart)) {
            return false;
        }
        if (!LaunchDeviceServerProgram() || !Wait(m_timings.beforeInit)) {
            continue;
        }
        if (Stopping() || m_logic.InitializeAllEngines() != 0) {
            continue;
        }
        std::vector<_MacAddress> macs;
        for (const sNICInfo& nic : m_logic.GetNICList()) {
            macs.push_back(nic.nicMac);
        }
        m_logic.ListenOnNICs(macs);
        m_logic.SinglePoll(macs);
        m_logic.InitializeInterfaceInfo();
        m_app.SetDeviceServerReady(true);
        if (m_onReady && !Stopping()) {
            m_onReady();
        }
        ReportServerProblem();
        return true;
    }
    if (Stopping()) {
        return false;
    }
    // Only the last attempt tells why: each file it passed over, then what
    // its start said, or that there was no program to start. Never a
    // reason from another run.
    std::vector<sServerReason> reasons = m_passedOver;
    reasons.push_back(m_programFound ? m_starter.startReason() : NoProgramReason());
    std::string text = kServerFailedText;
    for (const sServerReason& reason : reasons) {
        if (!reason.Empty()) {
            text += "\n\n" + reason.Shown("\n\n");
        }
    }
    if (text != kServerFailedText) {
        m_log.Log(0, text);
    }
    m_prompter.Show({text, "", eBoxIcon::None, false});
    if (m_closeWindow) {
        m_closeWindow();
    }
    m_app.SetDeviceServerReady(false);
    return false;
}

sServerReason CDeviceServerLauncher::NoProgramReason() const
{
    if (Candidates(m_exeFolder).empty()) {
        return {sServerReason::eFrom::Client, "there is no Halvex: the program's own folder cannot be read", {}};
    }
    std::string places;
    for (const std::string& path : m_missing) {
        places += (places.empty() ? "" : " nor at ") + path;
    }
    if (places.empty()) {
        return {};
    }
    return {sServerReason::eFrom::Client, "there is no Halvex at " + places, {}};
}

void CDeviceServerLauncher::ReportServerProblem()
{
    const sServerReason reason = m_starter.noInterfaceReason();
    if (reason.Empty() || Stopping()) {
        return;
    }
    const std::string text = kServerNoInterfaceText + reason.Shown("\n\n");
    m_log.Log(0, text);
    if (std::exchange(m_problemShown, true)) {
        return;
    }
    m_bridge.ShowBox({text, kServerNoInterfaceCaption, eBoxIcon::Warning, false}, std::make_shared<CBoxAnswer>());
}
