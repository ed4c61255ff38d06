#include "CReportOutput.h"

#include <sys/stat.h>

#include "CUtilities.h"
#include "CWinLog.h"

CReportOutput::CReportOutput(IReportDialogs& dialogs, std::string diagnosticsPath, CReportPrinter printer,
                             CWinLog* log)
    : m_dialogs(dialogs), m_diagnosticsPath(std::move(diagnosticsPath)), m_printer(std::move(printer)), m_log(log)
{
}

void CReportOutput::Log(const std::string& text)
{
    if (m_log != nullptr) {
        m_log->Log(0, text);
    }
}

int CReportOutput::SaveReport(const std::string& report)
{
    const std::optional<std::string> path = m_dialogs.ChooseReportFile();
    if (!path || path->empty()) {
        return -1;
    }
    struct stat existing {};
    if (::lstat(path->c_str(), &existing) == 0 && !m_dialogs.Ask(kOverwriteBox)) {
        return 1;
    }
    if (!CUtilities::WriteTextFile(report, *path)) {
        Log("Diagnostic report could not be written to " + *path);
        m_dialogs.Show(kCannotCreateBox);
        return -1;
    }
    return 0;
}

int CReportOutput::PrintReport(const std::string& report)
{
    if (m_diagnosticsPath.empty() || !CUtilities::WriteTextFile(report, m_diagnosticsPath)) {
        Log("Diagnostic report could not be written to " + m_diagnosticsPath);
        m_dialogs.Show(kPrintErrorBox);
        return -1;
    }
    const sPrintResult printed = m_printer.Print(m_diagnosticsPath);
    switch (printed.outcome) {
    case ePrintOutcome::Printed:
        return 0;
    case ePrintOutcome::NoPrinter:
        Log("Diagnostic report not printed: " + printed.detail);
        m_dialogs.Show(kNoPrinterBox);
        return 0;
    case ePrintOutcome::Failed:
        break;
    }
    Log("Diagnostic report not printed: " + printed.detail);
    m_dialogs.Show(kPrintErrorBox);
    return -1;
}
