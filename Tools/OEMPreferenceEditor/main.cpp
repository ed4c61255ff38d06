// Vestory, the OEM preference editor.

#include <QApplication>

#include "CVestoryApp.h"

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Vestory");
    CVestoryApp app;
    app.InitInstance();
    return QApplication::exec();
}
