#include "CMainFrame.h"

#include <QCloseEvent>
#include <QMessageBox>

#include "BoxIcons.h"
#include "COptionsView.h"
#include "widgets/CStaticSplitter.h"
#include "dialogs/DialogTexts.h"
#include "IRequestPoster.h"
#include "pages/PageFactory.h"
#include "core/CReportOutput.h"
#include "core/CUtilities.h"
#include "core/CWinLog.h"
#include "core/CZEMDoc.h"

CMainFrame::CMainFrame(const sPageContext& context, std::function<void()> stopWork, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ctx(context),
      m_stopWork(std::move(stopWork))
{
    m_ctx.timers = this;
    m_ctx.reports = this;
    m_diagnosticsPath = CUtilities::GetDiagnosticsFilePath();
    setObjectName("mainFrame");
    setFixedSize(kFrameWidth, kFrameHeight);
    // The OEM name comes with the first refresh.
    setWindowTitle(QString());
    connect(&m_scanTimer, &QTimer::timeout, this, [this] { OnTimer(kScanTimer); });
    connect(&m_apPollTimer, &QTimer::timeout, this, [this] { OnTimer(kAPPollTimer); });
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnCreate()
{
    m_ctx.log.Log(3, "---In CMainFrame::OnCreate---");
    m_splitter = new CStaticSplitter(this);
    m_tree = new COptionsView(m_ctx.log, [this](ePage page) { SwitchView(page); });
    m_tree->setObjectName("tree");
    CPageView* page = CreatePage(ePage::Map, m_ctx);
    m_splitter->CreateStatic(m_tree, page, kTreeWidth);
    setCentralWidget(m_splitter);
    RestartTimer(kScanTimer, 2000);
    RestartTimer(kAPPollTimer, 2000);
    m_tree->OnInitialUpdate(m_ctx.doc.IsAPManagement());
    page->OnInitialUpdate();
    m_ctx.log.Log(3, "---Out CMainFrame::OnCreate---");
}

QTimer& CMainFrame::Timer(int id)
{
    return id == kScanTimer ? m_scanTimer : m_apPollTimer;
}

void CMainFrame::RestartTimer(int id, int intervalMs)
{
    QTimer& timer = Timer(id);
    timer.stop();
    timer.start(intervalMs);
}

void CMainFrame::StopTimer(int id)
{
    Timer(id).stop();
}

bool CMainFrame::IsTimerActive(int id) const
{
    return const_cast<CMainFrame*>(this)->Timer(id).isActive();
}

int CMainFrame::TimerInterval(int id) const
{
    return const_cast<CMainFrame*>(this)->Timer(id).interval();
}

void CMainFrame::OnTimer(int id)
{
    if (id == kScanTimer) {
        if (m_ctx.doc.IsAutoScan()) {
            m_ctx.poster.Post(ui::Scan{});
        } else {
            StopTimer(kScanTimer);
        }
    } else if (id == kAPPollTimer) {
        m_ctx.poster.Post(ui::PollAPDevices{});
    }
}

bool CMainFrame::SwitchView(ePage kind)
{
    if (m_splitter == nullptr) {
        return false;
    }
    return m_splitter->ReplaceView(kind, [this, kind] { return CreatePage(kind, m_ctx); });
}

CPageView* CMainFrame::Page() const
{
    return m_splitter != nullptr ? m_splitter->Page() : nullptr;
}

void CMainFrame::OnRefreshViews()
{
    if (CPageView* page = Page()) {
        page->OnUpdate();
    }
    UpdateTitle();
}

void CMainFrame::OnStatusText(const QString& text)
{
    if (CPageView* page = Page()) {
        page->OnStatusText(text);
    }
}

void CMainFrame::OnAPConfigReady()
{
    if (CPageView* page = Page()) {
        page->OnAPConfigReady();
    }
}

void CMainFrame::UpdateTitle()
{
    if (m_titleSet) {
        return;
    }
    m_titleSet = true;
    setWindowTitle(QString::fromStdU16String(std::u16string(OEMTextView(m_ctx.doc.Prefs().appName))));
}

void CMainFrame::ShowBox(const sMessageBox& box, std::shared_ptr<CBoxAnswer> answer)
{
    // A box a worker asked for just before the window closed is answered
    // "No" unseen: shown, it would keep the program from ending.
    if (m_closed) {
        answer->Answer(false);
        return;
    }
    const QString caption = box.caption.empty() ? QString(kProgramName) : QString::fromStdString(box.caption);
    auto* message = new QMessageBox(IconOf(box.icon), caption, QString::fromStdString(box.text),
                                    box.yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    // The server's words and the paths and names in a box show as they are, never as markup.
    message->setTextFormat(Qt::PlainText);
    message->setAttribute(Qt::WA_DeleteOnClose);
    connect(message, &QMessageBox::finished, this, [answer](int result) {
        answer->Answer(result == QMessageBox::Yes || result == QMessageBox::Ok);
    });
    // A box closed with the window answers "No".
    QObject::connect(message, &QObject::destroyed, [answer] { answer->Answer(false); });
    message->open();
}

void CMainFrame::SetReportOutput(IReportDialogs& dialogs, sPrintCommands commands, std::string diagnosticsPath)
{
    m_dialogs = &dialogs;
    m_printCommands = std::move(commands);
    m_diagnosticsPath = std::move(diagnosticsPath);
}

int CMainFrame::OnSaveReport(const QString& report)
{
    CReportOutput output(*m_dialogs, m_diagnosticsPath, CReportPrinter(m_printCommands), &m_ctx.log);
    return output.SaveReport(report.toStdString());
}

int CMainFrame::OnPrintReport(const QString& report)
{
    CReportOutput output(*m_dialogs, m_diagnosticsPath, CReportPrinter(m_printCommands), &m_ctx.log);
    return output.PrintReport(report.toStdString());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        StopTimer(kScanTimer);
        StopTimer(kAPPollTimer);
        if (m_stopWork) {
            m_stopWork();
        }
    }
    event->accept();
}
