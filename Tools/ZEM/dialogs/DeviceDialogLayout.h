#pragma once
// What the three device dialogs share: the layout (labelled rows, an
// optional help text, OK (default) and Cancel) and the look at the device
// they act on once OK is pressed.

#include <functional>
#include <initializer_list>
#include <utility>

#include <QString>

class IPrompt;
class QDialog;
class QWidget;

// The device a dialog was opened for. The lists refill while it is open, so
// OK looks again: a device no longer listed gets nothing.
struct sDialogTarget
{
    std::function<bool()> listed;  // empty: always acted on
    QString caption;
    QString goneText;
};

// True when the target is still listed; otherwise the box that says so, and
// the dialog closes as cancelled.
[[nodiscard]] bool CheckDialogTarget(QDialog& dialog, IPrompt& prompt, const sDialogTarget& target);

void LayOutDeviceDialog(QDialog& dialog, std::initializer_list<std::pair<const char*, QWidget*>> rows,
                        const char* help);
