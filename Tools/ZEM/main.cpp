// ZEM, the desktop program for the powerline adapters of this computer.

#include <cstring>
#include <string>

#include <QApplication>

#include "CEndSignalWatcher.h"
#include "CMainFrame.h"
#include "CZEMShell.h"
#include "QtDisplayCheck.h"
#include "dialogs/DialogTexts.h"
#include "core/CDeviceHistory.h"
#include "core/CDeviceLogicForwarder.h"
#include "core/CWinLog.h"
#include "core/CZEMApp.h"
#include "devicelogic/logic/CZEMLogicWrapper.h"
#include "platform/PcapVersion.h"

namespace {

// The program's end as its window's close does it, from whatever event loop
// runs: the main window closes (its close stops the work), then the rest (an
// open box or dialog), and every loop returns, a box's and the main one, so
// the stop steps after the main loop follow. Before the main loop runs it
// only closes the windows; the caller then does not enter it.
void EndAsClosed(int signal)
{
    const char* name = sigabbrev_np(signal);
    CWinLog::GetInstance().Log(0, "Closing on SIG" + std::string(name != nullptr ? name : "?") +
                                      ", as when the window is closed");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* frame = qobject_cast<CMainFrame*>(window)) {
            frame->close();
        }
    }
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

} // namespace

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
    // SIGTERM, SIGHUP (a logout, a kill) and SIGINT (Ctrl+C in the terminal
    // that started it) end it as a closed window does. Kept taken to the
    // process's end, past this watcher: the pipes go only as the program
    // exits, and a second signal must not cut that short.
    CEndSignalWatcher endSignals(EndAsClosed, CEndSignalWatcher::eAfter::Taken);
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
        // A signal taken before the main loop ran closed the window: that
        // loop would wait for nothing.
        code = endSignals.Ended() ? 0 : QApplication::exec();
        shell.ExitInstance();
    }
    CZEMLogicWrapper::GetInstance().Shutdown();
    return code;
}
