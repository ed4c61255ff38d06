// ZEM, the desktop program for the powerline adapters of this computer.

#include <QApplication>

#include "CZEMShell.h"
#include "QtDisplayCheck.h"
#include "dialogs/DialogTexts.h"
#include "core/CDeviceHistory.h"
#include "core/CDeviceLogicForwarder.h"
#include "core/CWinLog.h"
#include "core/CZEMApp.h"
#include "devicelogic/logic/CZEMLogicWrapper.h"
#include "platform/PcapVersion.h"

int main(int argc, char** argv)
{
    // Where Qt could start no platform it would abort; say why instead.
    if (!CheckQtDisplay(kProgramName, "Without one, the console test runner Quillon reaches the same devices.", argc,
                        argv)) {
        return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(kProgramName);
    QApplication::setStyle("Fusion");
    // The capture library is read through the loader, so ZEM links none.
    CMessageBoxPrompt noWindowYet;
    if (!CZEMShell::CheckPcap(ReadPcapLibVersion(), noWindowYet)) {
        return 1;
    }

    CZEMApp app;
    CDeviceLogicForwarder logic;
    // The log, then the history's first read, so a damaged history is reported.
    CDeviceHistory& history = app.StartCore(CWinLog::GetInstance());
    int code = 0;
    {
        CZEMShell shell(logic, history, CWinLog::GetInstance(), app);
        shell.InitInstance(CZEMDoc::LoadOEMPrefs());
        code = QApplication::exec();
        shell.ExitInstance();
    }
    CZEMLogicWrapper::GetInstance().Shutdown();
    return code;
}
