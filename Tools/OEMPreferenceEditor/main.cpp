// Vestory, the OEM preference editor.

#include <QApplication>

#include "CVestoryApp.h"
#include "QtDisplayCheck.h"

int main(int argc, char** argv)
{
    // Where Qt could start no platform it would abort; say why instead.
    if (!CheckQtDisplay("Vestory", {}, argc, argv)) {
        return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Vestory");
    CVestoryApp app;
    app.InitInstance();
    return QApplication::exec();
}
