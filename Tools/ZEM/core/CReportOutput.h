#pragma once
// The main window's report handlers without their widgets: saving the
// diagnostic report where the user chooses, and printing it through the
// data folder's "Diagnostics.txt".

#include <optional>
#include <string>

#include "CReportPrinter.h"
#include "IUiBridge.h"

class CWinLog;

// The boxes and the save dialog, shown on the GUI thread.
class IReportDialogs
{
public:
    virtual ~IReportDialogs() = default;
    // The save dialog: the chosen file (it need not exist), none on Cancel.
    virtual std::optional<std::string> ChooseReportFile() = 0;
    // A box with OK.
    virtual void Show(const sMessageBox& box) = 0;
    // A box with Yes and No, No the default button; true for Yes.
    virtual bool Ask(const sMessageBox& box) = 0;
};

inline const sMessageBox kOverwriteBox{"File already exists. Do you want to overwrite?", "File exists",
                                       eBoxIcon::Warning, true};
inline const sMessageBox kCannotCreateBox{"Cannot create a file.", "Error", eBoxIcon::None, false};
inline const sMessageBox kPrintErrorBox{"Error in printing.", "Error", eBoxIcon::None, false};
inline const sMessageBox kNoPrinterBox{"No Printer found.", "Attention", eBoxIcon::Warning, false};

class CReportOutput
{
public:
    // `diagnosticsPath` is where a printed report is written first; `log`
    // (may be null) gets a line for each failure.
    CReportOutput(IReportDialogs& dialogs, std::string diagnosticsPath, CReportPrinter printer, CWinLog* log);

    // -1 cancelled or not written, 1 an existing file kept, 0 saved.
    int SaveReport(const std::string& report);
    // -1 not written or not printed, 0 handed to the printer or no printer.
    int PrintReport(const std::string& report);

private:
    void Log(const std::string& text);

    IReportDialogs& m_dialogs;
    const std::string m_diagnosticsPath;
    const CReportPrinter m_printer;
    CWinLog* m_log;
};
