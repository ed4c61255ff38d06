#pragma once
// "Rename Device": a new name for a remote device, stored in the device
// history and saved.

#include <QDialog>

#include "DeviceDialogLayout.h"

class CDeviceHistory;
class CNameEdit;
class IPrompt;
class QLineEdit;

class CRenameDeviceDlg : public QDialog
{
    Q_OBJECT

public:
    CRenameDeviceDlg(CDeviceHistory& history, IPrompt& prompt, QWidget* parent = nullptr);

    void SetMac(const QString& mac) { m_mac = mac; }
    void SetCurrentName(const QString& name);
    // The device being renamed; OK renames nothing once it has left its list.
    void SetTarget(sDialogTarget target) { m_target = std::move(target); }
    [[nodiscard]] const QString& GetNewName() const { return m_newName; }

    void accept() override;

private:
    CDeviceHistory& m_history;
    IPrompt& m_prompt;
    QString m_mac;
    QString m_currentName;
    QString m_newName;
    sDialogTarget m_target;
    QLineEdit* m_current;   // 1028
    CNameEdit* m_new;       // 1029
};
