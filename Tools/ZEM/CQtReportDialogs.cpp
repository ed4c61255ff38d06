#include "CQtReportDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include "BoxIcons.h"

QString CQtReportDialogs::StartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists() && desktop != QDir::homePath()) {
        return desktop;
    }
    return QDir::homePath();
}

std::unique_ptr<QFileDialog> CQtReportDialogs::MakeSaveDialog() const
{
    auto dialog = std::make_unique<QFileDialog>(m_owner, "Select Diagnostic Information File Path", StartFolder(),
                                                "Diagnostic Information (*.txt)");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);  // a new file too
    dialog->setDefaultSuffix("txt");
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    return dialog;
}

std::optional<std::string> CQtReportDialogs::ChooseReportFile()
{
    const std::unique_ptr<QFileDialog> dialog = MakeSaveDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog->selectedFiles().front()).toStdString();
}

std::unique_ptr<QMessageBox> CQtReportDialogs::MakeBox(const sMessageBox& box) const
{
    auto message = std::make_unique<QMessageBox>(IconOf(box.icon), QString::fromStdString(box.caption),
                                                 QString::fromStdString(box.text),
                                                 box.yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                                                 m_owner);
    // Paths and causes show as they are, never as markup.
    message->setTextFormat(Qt::PlainText);
    if (box.yesNo) {
        message->setDefaultButton(QMessageBox::No);
    }
    return message;
}

void CQtReportDialogs::Show(const sMessageBox& box)
{
    MakeBox(box)->exec();
}

bool CQtReportDialogs::Ask(const sMessageBox& box)
{
    return MakeBox(box)->exec() == QMessageBox::Yes;
}
