// Vestory, the OEM preference editor.

#include <QApplication>

#include "CVestoryApp.h"
#include "platform/Display.h"

int main(int argc, char** argv)
{
    // Without a display Qt aborts; say what is missing instead.
    if (!CheckDisplay("Vestory")) {
        return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Vestory");
    CVestoryApp app;
    app.InitInstance();
    return QApplication::exec();
}
