#include "CDiagView.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "widgets/CListCtrlEx.h"
#include "IPrompt.h"
#include "IReportHandlers.h"
#include "widgets/PageWidgets.h"
#include "Utf16Text.h"
#include "core/CDeviceHistory.h"
#include "core/CDiagReport.h"
#include "core/CUtilities.h"
#include "core/CZEMDoc.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The edit shows line feeds; the report keeps CR LF.
QString EditText(const std::string& text)
{
    QString shown = Q(text);
    shown.remove(QLatin1Char('\r'));
    return shown;
}

// Headings are read back at most this long.
constexpr qsizetype kHeadingMax = 256;

// The parts of a format from the core, for the list to measure.
CListCtrlEx::TextParts Parts(const std::vector<std::vector<std::string>>& parts)
{
    CListCtrlEx::TextParts choices;
    for (const std::vector<std::string>& part : parts) {
        QStringList& texts = choices.emplace_back();
        for (const std::string& text : part) {
            texts << Q(text);
        }
    }
    return choices;
}

} // namespace

CDiagView::CDiagView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::Detailed, context, parent),
      m_hostInfo(new QPlainTextEdit),
      m_history(new CListCtrlEx),
      m_delete(PageButton("Delete", "delete")),
      m_save(PageButton("Save Report", "saveReport")),
      m_print(PageButton("Print Report", "printReport")),
      m_activeOnly(new QCheckBox("Show Active Device(s) Only"))
{
    m_hostInfo->setObjectName("hostInfo");
    m_hostInfo->setReadOnly(true);
    m_history->setObjectName("history");
    m_activeOnly->setObjectName("activeOnly");
    m_activeOnly->setLayoutDirection(Qt::RightToLeft);  // the text left of the box

    auto* system = new QGroupBox("System Imformation");
    auto* systemLayout = new QVBoxLayout(system);
    systemLayout->addWidget(m_hostInfo);

    auto* log = new QGroupBox("Remote Device History (Log)");
    auto* logLayout = new QVBoxLayout(log);
    logLayout->addWidget(m_history);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addWidget(m_save);
    buttons->addWidget(m_print);
    buttons->addStretch();
    buttons->addWidget(m_activeOnly);
    logLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(system, 110);
    layout->addWidget(log, 158);
    layout->addWidget(MakeStatusLabel());

    connect(m_delete, &QPushButton::clicked, this, &CDiagView::OnDelete);
    connect(m_save, &QPushButton::clicked, this, &CDiagView::OnSaveReport);
    connect(m_print, &QPushButton::clicked, this, &CDiagView::OnPrintReport);
    connect(m_activeOnly, &QCheckBox::clicked, this, &CDiagView::OnShowActiveOnly);
    connect(m_history, &QTableWidget::itemSelectionChanged, this, &CDiagView::OnSelectionChanged);
    m_history->viewport()->installEventFilter(this);
}

CDiagView::~CDiagView()
{
    DetachChildren();
}

void CDiagView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    m_facts = CHostInfo::ReadHostFacts(sHostFactSources::System());
    m_activeOnly->setChecked(m_ctx.doc.GetShowOnlyActive() == 1);
    RefreshAll();
}

void CDiagView::RefreshAll()
{
    BuildHostInfo();
    InitColumns();
    RefreshHistoryList();
}

void CDiagView::BuildHostInfo()
{
    // The interfaces of the last scan, copied under the document's lock: the
    // device logic is asked only by the worker.
    const std::string appName = Utf16ToUtf8(OEMTextView(m_ctx.doc.Prefs().appName));
    std::string text = CHostInfo::BuildHostInfo(eHostInfoForm::Page, appName, m_facts, m_ctx.doc.CopyNICList(),
                                                [this](const std::string& mac) {
                                                    return m_ctx.doc.GetLocalDeviceSummary(mac);
                                                });
    if (text != m_hostText) {
        m_hostText = std::move(text);
        m_hostInfo->setPlainText(EditText(m_hostText));
    }
}

void CDiagView::InitColumns()
{
    if (m_history->columnCount() != 0) {
        return;
    }
    std::array<int, 9> widths{};
    for (size_t column = 0; column < widths.size(); ++column) {
        widths[column] = kHistoryColumns[column].width;
    }
    InsertHistoryColumns(*m_history, widths, m_ctx.doc.Prefs().timeFormatAMPM != 0);
}

void CDiagView::InsertHistoryColumns(CListCtrlEx& list, const std::array<int, 9>& widths, bool twelveHourTime)
{
    // The texts the program writes, the widest its formats give; the list
    // scrolls sideways, so a column only widens where its heading or these
    // would be cut.
    const QStringList rates = list.WidestNumberTexts(kMaxStationRate);
    const std::array<QStringList, kHistoryColumnCount> texts = {{
        {},
        {list.WidestMacText()},
        {Q(std::string(kMaskedSecret)), Q(std::string(kNoPasswordPlaceholder))},
        rates,
        rates,
        {Q(std::string(kUnknownNetworkName))},
        {list.WidestText(Parts(CDiagReport::LastSeenParts(twelveHourTime)))},
        {Q(std::string(kDefaultVendor))},
        {},
    }};
    for (size_t column = 0; column < kHistoryColumns.size(); ++column) {
        const std::string_view view = kHistoryColumns[column].heading;
        const QString heading = QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
        list.InsertColumn(heading, std::max(widths[column], list.FitWidth(heading, texts[column])), Qt::AlignCenter);
    }
}

void CDiagView::RefreshHistoryList()
{
    const sNetworkInfo network = m_ctx.doc.CopyRemoteDeviceList();
    m_ctx.doc.SyncDeviceHistory(network);
    std::set<std::string> active;
    for (const sRemoteDeviceInfo& station : network.stations) {
        active.insert(CUtilities::FormatMac(station.stationMac));
    }

    const QSignalBlocker blocker(m_history);
    m_history->setUpdatesEnabled(false);
    std::map<QString, int> rows;
    for (int row = 0; row < m_history->rowCount();) {
        const QString mac = m_history->GetItemText(row, kHistoryMacColumn);
        if (mac.isEmpty()) {
            m_history->DeleteItem(row);
            continue;
        }
        rows[mac] = row++;
    }

    const bool activeOnly = m_ctx.doc.GetShowOnlyActive() != 0;
    const bool twelveHour = m_ctx.doc.Prefs().timeFormatAMPM != 0;
    const QString selected = Q(m_ctx.doc.GetSelectedHistoryMac());
    bool found = false;
    for (const auto& [key, record] : m_ctx.history.GetHistoryMap()) {
        const QString mac = Q(key);
        if (activeOnly && !active.contains(key)) {
            DeleteRowByMac(mac);
            rows.erase(mac);
            continue;
        }
        int row = -1;
        if (rows.contains(mac)) {
            row = FindRowByMac(mac);
            if (row < 0) {
                continue;
            }
        } else {
            row = m_history->rowCount();
            m_history->InsertItem(row);
        }
        const HistoryRowTexts cells = CDiagReport::RowTexts(record, twelveHour);
        for (size_t column = 0; column < cells.size(); ++column) {
            m_history->SetItemText(row, static_cast<int>(column), Q(cells[column]));
        }
        if (!selected.isEmpty() && mac == selected) {
            m_history->SelectItem(row);
            found = true;
        }
    }
    if (!found) {
        m_ctx.doc.SetSelectedHistoryMac({});
        m_history->clearSelection();
    }
    m_history->setUpdatesEnabled(true);
}

std::string CDiagView::BuildReport() const
{
    sReportHead head;
    head.copyright = Utf16ToUtf8(OEMTextView(m_ctx.doc.Prefs().copyright));
    head.dateText = CUtilities::FormatDateTime();
    head.hostText = m_hostText;
    std::vector<std::string> headings;
    for (int column = 0; column < m_history->columnCount(); ++column) {
        const QTableWidgetItem* header = m_history->horizontalHeaderItem(column);
        headings.push_back((header != nullptr ? header->text() : QString()).left(kHeadingMax).toStdString());
    }
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < m_history->rowCount(); ++row) {
        std::vector<std::string>& cells = rows.emplace_back();
        for (int column = 0; column < m_history->columnCount(); ++column) {
            cells.push_back(m_history->GetItemText(row, column).toStdString());
        }
    }
    return CDiagReport::BuildReport(head, headings, rows);
}

void CDiagView::OnDelete()
{
    DeleteSelectedEntry(*m_history, m_ctx.history, m_ctx.prompt);
}

void CDiagView::DeleteSelectedEntry(CListCtrlEx& list, CDeviceHistory& history, IPrompt& prompt)
{
    const int row = list.GetSelectionMark();
    if (row < 0) {
        prompt.ShowMessage("Please select an entry.", "Diagnostics", QMessageBox::Information);
        return;
    }
    history.Remove(list.GetItemText(row, kHistoryMacColumn).toStdString());
    const QSignalBlocker blocker(&list);
    list.DeleteItem(row);
}

void CDiagView::OnSaveReport()
{
    if (m_ctx.reports != nullptr) {
        m_ctx.reports->OnSaveReport(Q(BuildReport()));
    }
}

void CDiagView::OnPrintReport()
{
    if (m_ctx.reports != nullptr) {
        m_ctx.reports->OnPrintReport(Q(BuildReport()));
    }
}

void CDiagView::OnShowActiveOnly()
{
    // In memory only: the OEM file is not written.
    m_ctx.doc.SetShowOnlyActive(m_activeOnly->isChecked() ? 1 : 0);
    RefreshAll();
}

int CDiagView::FindRowByMac(const QString& mac) const
{
    return m_history->FindItem(kHistoryMacColumn, mac);
}

void CDiagView::DeleteRowByMac(const QString& mac)
{
    const int row = FindRowByMac(mac);
    if (row >= 0) {
        m_history->DeleteItem(row);
    }
}

void CDiagView::OnSelectionChanged()
{
    const int row = m_history->GetSelectionMark();
    m_ctx.doc.SetSelectedHistoryMac(row < 0 ? std::string()
                                            : m_history->GetItemText(row, kHistoryMacColumn).toStdString());
}

bool CDiagView::eventFilter(QObject* watched, QEvent* event)
{
    // A click below the rows empties the selection.
    if (watched == m_history->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!m_history->indexAt(press->position().toPoint()).isValid()) {
            m_history->clearSelection();
            m_ctx.doc.SetSelectedHistoryMac({});
        }
    }
    return CPageView::eventFilter(watched, event);
}
