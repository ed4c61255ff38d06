#pragma once
// The main program put together: the document, the worker, the device-
// server launcher and the main window over the core, started and stopped
// in the program's order. The device logic, the history, the log and the
// poll locks come from the caller (the process-wide ones in the program).

#include <memory>
#include <optional>
#include <string>

#include "CQtUiBridge.h"
#include "IFileChooser.h"
#include "IPrompt.h"
#include "IRequestPoster.h"
#include "IUrlOpener.h"
#include "OEMPrefs.h"
#include "core/CDeviceServerLauncher.h"
#include "core/CUIPrompter.h"
#include "core/CZEMDoc.h"

class CDeviceHistory;
class CMainFrame;
class CUIThread;
class CWinLog;
class CZEMApp;
class IDeviceLogic;

struct sShellOptions
{
    std::string programFolder;  // the device server, logo and notices; empty: the program's own
    sLauncherTimings launcher;
    sProgramStarter starter;
    sDocTimings doc;
};

// The box shown when libpcap is missing or too old.
inline constexpr const char* kPcapMissingText =
    "This application requires libpcap version 1.0 or greater. Please install this software prior to invoke "
    "this application. (Debian package libpcap0.8)";

class CZEMShell
{
public:
    CZEMShell(IDeviceLogic& logic, CDeviceHistory& history, CWinLog& log, CZEMApp& app,
              sShellOptions options = {});
    // Stops what still runs, then the window goes before the document.
    ~CZEMShell();
    CZEMShell(const CZEMShell&) = delete;
    CZEMShell& operator=(const CZEMShell&) = delete;

    // libpcap 1.0 or later is installed, from its version text (nothing:
    // no libpcap loads); otherwise the box that says so, before any window.
    static bool CheckPcap(const std::optional<std::string>& versionText, IPrompt& prompt);

    // The document, the main window with the launcher, worker, timers, tree
    // and map page, shown. The caller has started the core (data folder,
    // vendor list, log) before it made the history, so its first read is logged.
    void InitInstance(const sOEMPrefs& prefs);
    // The closing line of the log.
    void ExitInstance();

    [[nodiscard]] CMainFrame* MainFrame() const { return m_frame.get(); }
    [[nodiscard]] CZEMDoc* Doc() const { return m_doc.get(); }
    [[nodiscard]] CUIThread* Worker() const { return m_worker.get(); }
    [[nodiscard]] CDeviceServerLauncher* Launcher() const { return m_launcher.get(); }

private:
    // Tells access-point polling and the worker to end, waiting for neither:
    // what the window's close does, so the window goes at once even while a
    // request waits on a device or an access point. Once.
    void RequestStopWork();
    // RequestStopWork where the window has not, then waits for the worker
    // and stops the launcher; once.
    void StopWork();

    IDeviceLogic& m_logic;
    CDeviceHistory& m_history;
    CWinLog& m_log;
    CZEMApp& m_app;
    sShellOptions m_options;

    CQtUiBridge m_bridge;
    CUIPrompter m_prompter{m_bridge};
    CMessageBoxPrompt m_prompt;
    CFileDialogChooser m_files;
    CDesktopUrlOpener m_urls;
    std::unique_ptr<CZEMDoc> m_doc;
    std::unique_ptr<CUIThread> m_worker;
    std::unique_ptr<CWorkerPoster> m_poster;
    std::unique_ptr<CDeviceServerLauncher> m_launcher;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_stopRequested = false;
    bool m_workStopped = false;
};
