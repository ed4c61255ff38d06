#pragma once
// The "Detailed View" page: the host information, the device history as a
// list (optionally only the devices of the last scan), and Delete, Save
// Report and Print Report. It never asks the device logic anything: the
// interfaces are the ones the document kept from the last scan.

#include <array>
#include <string>

#include <QString>

#include "CPageView.h"
#include "core/CHostInfo.h"

class CDeviceHistory;
class CListCtrlEx;
class IPrompt;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class CDiagView : public CPageView
{
    Q_OBJECT

public:
    explicit CDiagView(const sPageContext& context, QWidget* parent = nullptr);
    ~CDiagView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override { RefreshAll(); }

    void RefreshAll();
    // The host text into the edit, only when it changed.
    void BuildHostInfo();
    // The nine centred columns, once.
    void InitColumns();
    void RefreshHistoryList();
    // The report of what the page shows now.
    [[nodiscard]] std::string BuildReport() const;

    void OnDelete();
    void OnSaveReport();
    void OnPrintReport();
    void OnShowActiveOnly();

    // The row whose MAC column equals `mac` exactly; -1 for none.
    [[nodiscard]] int FindRowByMac(const QString& mac) const;
    void DeleteRowByMac(const QString& mac);

    [[nodiscard]] CListCtrlEx* HistoryList() const { return m_history; }

    // Delete of the page and of the diagnostics dialog: without a selected
    // row a box; else the row's device leaves the history (saved at once)
    // and the row goes. No question is asked.
    static void DeleteSelectedEntry(CListCtrlEx& list, CDeviceHistory& history, IPrompt& prompt);
    // The nine history columns of `widths`, centred, into an empty list,
    // each at least as wide as its heading and the program's texts (the
    // last-seen time in the 12-hour form or else the 24-hour one).
    static void InsertHistoryColumns(CListCtrlEx& list, const std::array<int, 9>& widths, bool twelveHourTime);
    // The host text as built, with its CR LF line ends.
    [[nodiscard]] const std::string& HostText() const { return m_hostText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The user chose a row (or none): the document's selection follows.
    void OnSelectionChanged();

    QPlainTextEdit* m_hostInfo;  // 1024
    CListCtrlEx* m_history;      // 1022
    QPushButton* m_delete;       // 1019
    QPushButton* m_save;         // 1023
    QPushButton* m_print;        // 1018
    QCheckBox* m_activeOnly;     // 1059
    sHostFacts m_facts;          // read once per page
    std::string m_hostText;      // what the edit shows
};
