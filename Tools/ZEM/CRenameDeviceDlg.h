#pragma once
// "Rename Device": a new name for a remote device, stored in the device
// history and saved.

#include <QDialog>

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
    [[nodiscard]] const QString& GetNewName() const { return m_newName; }

    void accept() override;

private:
    CDeviceHistory& m_history;
    IPrompt& m_prompt;
    QString m_mac;
    QString m_currentName;
    QString m_newName;
    QLineEdit* m_current;   // 1028
    CNameEdit* m_new;       // 1029
};
