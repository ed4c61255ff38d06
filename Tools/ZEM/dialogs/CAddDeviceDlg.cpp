#include "CAddDeviceDlg.h"

#include "widgets/CDakEdit.h"
#include "widgets/CNameEdit.h"
#include "DeviceDialogLayout.h"
#include "DialogTexts.h"
#include "IPrompt.h"
#include "IRequestPoster.h"
#include "core/CDeviceHistory.h"

CAddDeviceDlg::CAddDeviceDlg(CDeviceHistory& history, IPrompt& prompt, IRequestPoster& poster, QWidget* parent)
    : QDialog(parent), m_history(history), m_prompt(prompt), m_poster(poster), m_name(new CNameEdit),
      m_password(new CDakEdit)
{
    setWindowTitle("Add Device To Network");
    m_name->setObjectName("name");
    m_password->setObjectName("password");
    LayOutDeviceDialog(*this, {{"Device:", m_name}, {"Password:", m_password}}, kDakHelpText);
    connect(m_name, &CNameEdit::Full, this, [this] {
        m_prompt.ShowMessage(kNameTooLongText, kProgramName, QMessageBox::Warning);
    });
    m_password->clear();
    m_name->setFocus();
}

void CAddDeviceDlg::accept()
{
    const QString name = m_name->text().trimmed();
    const QString typed = m_password->Typed();
    if (name.isEmpty()) {
        m_prompt.ShowMessage(kEmptyNameText, kInvalidNameCaption, QMessageBox::Critical);
        return;
    }
    if (m_history.IsNameUsed(name.toStdString())) {
        m_prompt.ShowMessage(kNameUsedText, kInvalidNameCaption, QMessageBox::Warning);
        return;
    }
    if (typed.size() != 16) {
        m_prompt.ShowMessage(kInvalidDakText, "Error", QMessageBox::Critical);
        return;
    }
    if (!CheckDialogTarget(*this, m_prompt, m_target)) {
        return;
    }
    m_poster.Post(ui::AddDevice{name.toStdString(), CDakEdit::Dashed(typed).toStdString()});
    QDialog::accept();
}
