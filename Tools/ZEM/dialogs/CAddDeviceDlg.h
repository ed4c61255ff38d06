#pragma once
// "Add Device To Network": a name and a device password, checked, then the
// add-device request goes to the worker.

#include <QDialog>

#include "DeviceDialogLayout.h"

class CDakEdit;
class CDeviceHistory;
class CNameEdit;
class IPrompt;
class IRequestPoster;

class CAddDeviceDlg : public QDialog
{
    Q_OBJECT

public:
    CAddDeviceDlg(CDeviceHistory& history, IPrompt& prompt, IRequestPoster& poster, QWidget* parent = nullptr);

    // The local device the station is added through; OK posts nothing once
    // it is no longer the selected one in its list.
    void SetTarget(sDialogTarget target) { m_target = std::move(target); }
    // OK: the checks, then the request; a refused input keeps the dialog open.
    void accept() override;

private:
    CDeviceHistory& m_history;
    IPrompt& m_prompt;
    IRequestPoster& m_poster;
    CNameEdit* m_name;      // 1031
    CDakEdit* m_password;   // 1030
    sDialogTarget m_target;
};
