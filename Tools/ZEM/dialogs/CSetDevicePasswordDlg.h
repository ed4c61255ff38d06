#pragma once
// "Set Device Password": the device password of one remote device; the
// map page posts it.

#include <QDialog>

#include "DeviceDialogLayout.h"

class CDakEdit;
class IPrompt;
class QLineEdit;

class CSetDevicePasswordDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSetDevicePasswordDlg(IPrompt& prompt, QWidget* parent = nullptr);

    // Shown read-only; set before the dialog runs.
    void SetDeviceName(const QString& name);
    // The device the password is for; OK passes nothing on once it has left its list.
    void SetTarget(sDialogTarget target) { m_target = std::move(target); }
    // After OK: four groups of four characters joined by dashes.
    [[nodiscard]] const QString& GetPassword() const { return m_passwordText; }

    void accept() override;

private:
    IPrompt& m_prompt;
    QLineEdit* m_device;    // 1025
    CDakEdit* m_password;   // 1027
    QString m_passwordText;
    sDialogTarget m_target;
};
