#pragma once
// The layout the three device dialogs share: labelled rows, an optional
// help text, OK (default) and Cancel.

#include <initializer_list>
#include <utility>

class QDialog;
class QWidget;

void LayOutDeviceDialog(QDialog& dialog, std::initializer_list<std::pair<const char*, QWidget*>> rows,
                        const char* help);
