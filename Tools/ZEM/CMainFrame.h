#pragma once
// The main window: fixed at 675 x 530 without maximize, menu or tool bar;
// the navigation tree and one page; the scan and access-point poll timers;
// the GUI side of the core's refresh, status, settings-read and box calls.

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QTimer>

#include "pages/CPageView.h"
#include "CQtReportDialogs.h"
#include "IFrameTimers.h"
#include "IReportHandlers.h"
#include "core/CReportPrinter.h"
#include "core/IUiBridge.h"

class COptionsView;
class CStaticSplitter;

inline constexpr int kFrameWidth = 675;
inline constexpr int kFrameHeight = 530;
inline constexpr int kTreeWidth = 150;

class CMainFrame : public QMainWindow, public IFrameTimers, public IReportHandlers
{
    Q_OBJECT

public:
    // `context` serves every page (with this frame's timers);
    // `stopWork` tells access-point polling and the worker to end when the
    // window closes; it waits for neither, so the window goes at once.
    CMainFrame(const sPageContext& context, std::function<void()> stopWork, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The tree and the map page, built; the timers start.
    void OnCreate();

    // --- timers -------------------------------------------------------------------
    void RestartTimer(int id, int intervalMs) override;
    void StopTimer(int id) override;
    [[nodiscard]] bool IsTimerActive(int id) const;
    [[nodiscard]] int TimerInterval(int id) const;
    // What a tick does (the tests tick by hand).
    void OnTimer(int id);

    // --- pages --------------------------------------------------------------------
    // The page of `kind` in the right pane; false when it already shows.
    bool SwitchView(ePage kind);
    [[nodiscard]] CPageView* Page() const;
    [[nodiscard]] COptionsView* Tree() const { return m_tree; }

    // --- the core's calls, on the GUI thread ------------------------------------------
    void OnRefreshViews();
    void OnStatusText(const QString& text);
    void OnAPConfigReady();
    // A box owned by this window; its close answers `answer`.
    void ShowBox(const sMessageBox& box, std::shared_ptr<CBoxAnswer> answer);
    // The title becomes the OEM application name, the first time only.
    void UpdateTitle();

    // --- the diagnostics page's report ------------------------------------------------
    // The save dialog: a file the user names (new or existing, asked before
    // it is replaced). 0 written, 1 not overwritten, -1 cancelled or failed.
    int OnSaveReport(const QString& report) override;
    // "Diagnostics.txt" in the data folder, then the default printer.
    // 0 handed to the printer or no printer, -1 failed.
    int OnPrintReport(const QString& report) override;
    // Where the report handlers ask and print (tests: scripted dialogs,
    // stand-in print commands, a private file); the real ones by default.
    void SetReportOutput(IReportDialogs& dialogs, sPrintCommands commands, std::string diagnosticsPath);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTimer& Timer(int id);

    sPageContext m_ctx;
    std::function<void()> m_stopWork;
    COptionsView* m_tree = nullptr;
    CStaticSplitter* m_splitter = nullptr;
    QTimer m_scanTimer;    // timer 1
    QTimer m_apPollTimer;  // timer 2
    CQtReportDialogs m_reportDialogs{this};
    IReportDialogs* m_dialogs = &m_reportDialogs;
    sPrintCommands m_printCommands;
    std::string m_diagnosticsPath;
    bool m_titleSet = false;
    bool m_closed = false;
};
