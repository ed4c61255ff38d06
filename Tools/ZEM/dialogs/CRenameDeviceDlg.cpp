#include "CRenameDeviceDlg.h"

#include <QLineEdit>

#include "widgets/CNameEdit.h"
#include "DeviceDialogLayout.h"
#include "DialogTexts.h"
#include "IPrompt.h"
#include "core/CDeviceHistory.h"

CRenameDeviceDlg::CRenameDeviceDlg(CDeviceHistory& history, IPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_history(history), m_prompt(prompt), m_current(new QLineEdit), m_new(new CNameEdit)
{
    setWindowTitle("Rename Device");
    m_current->setObjectName("currentName");
    m_current->setReadOnly(true);
    m_new->setObjectName("newName");
    LayOutDeviceDialog(*this, {{"Current Name:", m_current}, {"New Name:", m_new}}, nullptr);
    connect(m_new, &CNameEdit::Full, this, [this] {
        m_prompt.ShowMessage(kNameTooLongText, kProgramName, QMessageBox::Warning);
    });
    m_new->setFocus();
}

void CRenameDeviceDlg::SetCurrentName(const QString& name)
{
    m_currentName = name;
    m_current->setText(name);
}

void CRenameDeviceDlg::accept()
{
    m_newName = m_new->text().trimmed();
    if (m_newName.compare(m_currentName, Qt::CaseInsensitive) == 0) {
        m_prompt.ShowMessage("Old name and new name cannot be the same.", kInvalidNameCaption,
                             QMessageBox::Critical);
        return;
    }
    if (m_newName.isEmpty()) {
        m_prompt.ShowMessage(kEmptyNameText, kInvalidNameCaption, QMessageBox::Critical);
        return;
    }
    if (m_history.IsNameUsed(m_newName.toStdString())) {
        m_prompt.ShowMessage(kNameUsedText, kInvalidNameCaption, QMessageBox::Warning);
        return;
    }
    if (!CheckDialogTarget(*this, m_prompt, m_target)) {
        m_newName.clear();
        return;
    }
    m_history.SetDeviceName(m_mac.toStdString(), m_newName.toStdString());
    m_history.Save();
    QDialog::accept();
}
