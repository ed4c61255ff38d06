#include "CZEMShell.h"

#include "CMainFrame.h"
#include "dialogs/DialogTexts.h"
#include "core/CUIThread.h"
#include "core/CUtilities.h"
#include "core/CWinLog.h"
#include "core/CZEMApp.h"
#include "platform/PcapVersion.h"

CZEMShell::CZEMShell(IDeviceLogic& logic, CDeviceHistory& history, CWinLog& log, CZEMApp& app,
                     sShellOptions options)
    : m_logic(logic), m_history(history), m_log(log), m_app(app), m_options(std::move(options))
{
    if (m_options.programFolder.empty()) {
        m_options.programFolder = CUtilities::GetExeFolder();
    }
}

CZEMShell::~CZEMShell()
{
    StopWork();
    m_bridge.Detach();
    m_frame.reset();
    m_launcher.reset();
    m_worker.reset();
    m_doc.reset();
}

bool CZEMShell::CheckPcap(const std::optional<std::string>& versionText, IPrompt& prompt)
{
    if (versionText && IsPcapVersionSupported(*versionText)) {
        return true;
    }
    prompt.ShowMessage(kPcapMissingText, kProgramName, QMessageBox::Critical);
    return false;
}

void CZEMShell::InitInstance(const sOEMPrefs& prefs)
{
    m_doc = std::make_unique<CZEMDoc>(prefs, m_logic, m_bridge, m_prompter, m_app, m_history, m_log,
                                      m_options.doc);
    m_worker = std::make_unique<CUIThread>(*m_doc, m_app, m_bridge, m_prompter, m_log);
    m_poster = std::make_unique<CWorkerPoster>(*m_worker);

    sPageContext context{*m_doc, m_history, m_log, *m_poster, m_prompt, m_files, m_urls, m_options.programFolder};
    m_frame = std::make_unique<CMainFrame>(context, [this] { RequestStopWork(); });
    m_prompt.SetOwner(m_frame.get());
    m_files.SetOwner(m_frame.get());
    m_bridge.Attach(m_frame.get());

    // The launcher runs while the window is being made. Once connected it
    // asks for a scan that reads what its own poll found.
    m_app.SetDeviceServerReady(false);
    m_launcher = std::make_unique<CDeviceServerLauncher>(
        m_logic, m_app, *m_doc, m_bridge, m_log, m_options.programFolder, [this] { m_bridge.CloseMainWindow(); },
        [this] { m_worker->Post(ui::Scan{.poll = false}); }, m_options.launcher, m_options.starter);
    m_bridge.SetRelaunch([this] { m_launcher->RequestRelaunch(); });
    m_launcher->Start();

    m_worker->Start();
    m_frame->OnCreate();
    m_frame->show();
}

void CZEMShell::ExitInstance()
{
    StopWork();
    m_app.StopCore(m_log);
}

void CZEMShell::RequestStopWork()
{
    if (m_stopRequested || !m_doc) {
        return;
    }
    m_stopRequested = true;
    m_doc->StopPollingForLocalAPDevices();
    m_worker->RequestStop();
}

void CZEMShell::StopWork()
{
    if (m_workStopped || !m_doc) {
        return;
    }
    m_workStopped = true;
    RequestStopWork();  // done already where the window closed first
    m_worker->Stop();
    m_launcher->Stop();
    m_bridge.SetRelaunch({});
}
