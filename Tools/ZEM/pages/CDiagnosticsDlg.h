#pragma once
// The older dialog form of the diagnostics page: the host information
// (without the program's name, the interfaces' descriptions and devices),
// an empty history list, Delete, and Save and Print of an empty report
// through the main window's handlers. Nothing in the program opens it.

#include <QDialog>

class CDeviceHistory;
class CListCtrlEx;
class CZEMDoc;
class IPrompt;
class IReportHandlers;
class QPlainTextEdit;

class CDiagnosticsDlg : public QDialog
{
    Q_OBJECT

public:
    CDiagnosticsDlg(CZEMDoc& doc, CDeviceHistory& history, IPrompt& prompt, IReportHandlers& reports,
                    QWidget* parent = nullptr);

    // The host text and the columns.
    void OnInitDialog();
    void OnDelete();
    void OnSaveReport();
    void OnPrintReport();

    [[nodiscard]] CListCtrlEx* HistoryList() const { return m_history; }
    [[nodiscard]] QPlainTextEdit* HostInfo() const { return m_hostInfo; }

private:
    CZEMDoc& m_doc;
    CDeviceHistory& m_historyRecords;
    IPrompt& m_prompt;
    IReportHandlers& m_reports;
    QPlainTextEdit* m_hostInfo;  // 1024
    CListCtrlEx* m_history;      // 1022
};
