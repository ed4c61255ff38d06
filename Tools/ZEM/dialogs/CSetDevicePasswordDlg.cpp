#include "CSetDevicePasswordDlg.h"

#include <QLineEdit>

#include "widgets/CDakEdit.h"
#include "DeviceDialogLayout.h"
#include "DialogTexts.h"
#include "IPrompt.h"

CSetDevicePasswordDlg::CSetDevicePasswordDlg(IPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_prompt(prompt), m_device(new QLineEdit), m_password(new CDakEdit)
{
    setWindowTitle("Set Device Password");
    m_device->setObjectName("device");
    m_device->setReadOnly(true);
    m_password->setObjectName("password");
    LayOutDeviceDialog(*this, {{"Device:", m_device}, {"Password:", m_password}}, kDakHelpText);
    m_password->clear();
    m_password->setFocus();
}

void CSetDevicePasswordDlg::SetDeviceName(const QString& name)
{
    m_device->setText(name);
}

void CSetDevicePasswordDlg::accept()
{
    const QString typed = m_password->Typed();
    if (typed.size() != 16) {
        m_prompt.ShowMessage(kInvalidDakText, "Error", QMessageBox::Critical);
        return;
    }
    if (!CheckDialogTarget(*this, m_prompt, m_target)) {
        return;
    }
    m_passwordText = CDakEdit::Dashed(typed);
    QDialog::accept();
}
