#pragma once
// The main window's report handlers, as the diagnostics page and dialog
// reach them: the page builds the report, the window saves or prints it.

#include <QString>

class IReportHandlers
{
public:
    virtual ~IReportHandlers() = default;
    // 0 written, 1 an existing file kept, -1 cancelled or failed.
    virtual int OnSaveReport(const QString& report) = 0;
    // 0 handed to the printer (or no printer to hand it to), -1 failed.
    virtual int OnPrintReport(const QString& report) = 0;
};
