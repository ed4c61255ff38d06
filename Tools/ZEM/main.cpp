// ZEM, the desktop program for the powerline adapters of this computer.

#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "CZEMShell.h"
#include "dialogs/DialogTexts.h"
#include "core/CDeviceHistory.h"
#include "core/CDeviceLogicForwarder.h"
#include "core/CWinLog.h"
#include "core/CZEMApp.h"
#include "devicelogic/logic/CZEMLogicWrapper.h"
#include "platform/PcapVersion.h"

namespace {

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fprintf(stderr, "ZEM needs a graphical display (X11 or Wayland). Without one, the console test "
                             "runner Quillon reaches the same devices.\n");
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
