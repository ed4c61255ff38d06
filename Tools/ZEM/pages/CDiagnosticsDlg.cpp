#include "CDiagnosticsDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CDiagView.h"
#include "widgets/CListCtrlEx.h"
#include "IReportHandlers.h"
#include "widgets/PageWidgets.h"
#include "core/CHostInfo.h"
#include "core/CZEMDoc.h"

namespace {
// The dialog's own column widths.
constexpr std::array<int, 9> kDialogWidths = {75, 75, 85, 90, 90, 85, 75, 75, 250};
} // namespace

CDiagnosticsDlg::CDiagnosticsDlg(CZEMDoc& doc, CDeviceHistory& history, IPrompt& prompt, IReportHandlers& reports,
                                 QWidget* parent)
    : QDialog(parent),
      m_doc(doc),
      m_historyRecords(history),
      m_prompt(prompt),
      m_reports(reports),
      m_hostInfo(new QPlainTextEdit),
      m_history(new CListCtrlEx)
{
    setWindowTitle("Diagnostics");
    m_hostInfo->setObjectName("hostInfo");
    m_hostInfo->setReadOnly(true);
    m_history->setObjectName("history");
    QPushButton* remove = PageButton("Delete", "delete");
    QPushButton* save = PageButton("Save Report", "saveReport");
    QPushButton* print = PageButton("Print Report", "printReport");

    auto* system = new QGroupBox("System Imformation");
    (new QVBoxLayout(system))->addWidget(m_hostInfo);
    auto* log = new QGroupBox("Remote Device History (Log)");
    auto* logLayout = new QVBoxLayout(log);
    logLayout->addWidget(m_history);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(save);
    buttons->addWidget(print);
    buttons->addStretch();
    logLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(system);
    layout->addWidget(log);

    connect(remove, &QPushButton::clicked, this, &CDiagnosticsDlg::OnDelete);
    connect(save, &QPushButton::clicked, this, &CDiagnosticsDlg::OnSaveReport);
    connect(print, &QPushButton::clicked, this, &CDiagnosticsDlg::OnPrintReport);
}

void CDiagnosticsDlg::OnInitDialog()
{
    const std::string text = CHostInfo::BuildHostInfo(eHostInfoForm::Dialog, {},
                                                      CHostInfo::ReadHostFacts(sHostFactSources::System()),
                                                      m_doc.CopyNICList(), {});
    m_hostInfo->setPlainText(QString::fromStdString(text).remove(QLatin1Char('\r')));
    if (m_history->columnCount() == 0) {
        CDiagView::InsertHistoryColumns(*m_history, kDialogWidths, m_doc.Prefs().timeFormatAMPM != 0);
    }
}

void CDiagnosticsDlg::OnDelete()
{
    CDiagView::DeleteSelectedEntry(*m_history, m_historyRecords, m_prompt);
}

void CDiagnosticsDlg::OnSaveReport()
{
    m_reports.OnSaveReport(QString());
}

void CDiagnosticsDlg::OnPrintReport()
{
    m_reports.OnPrintReport(QString());
}
