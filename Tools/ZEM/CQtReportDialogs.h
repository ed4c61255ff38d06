#pragma once
// The report's save dialog and boxes as Qt shows them, owned by the main
// window: the dialog opens on the desktop (else the home folder) and asks
// nothing itself, so the "File exists" question is the only one.

#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "core/CReportOutput.h"

class QFileDialog;
class QMessageBox;
class QWidget;

class CQtReportDialogs : public IReportDialogs
{
public:
    explicit CQtReportDialogs(QWidget* owner) : m_owner(owner) {}

    std::optional<std::string> ChooseReportFile() override;
    void Show(const sMessageBox& box) override;
    bool Ask(const sMessageBox& box) override;

    // The dialog and boxes as they are shown (tests look at them unshown).
    [[nodiscard]] std::unique_ptr<QFileDialog> MakeSaveDialog() const;
    [[nodiscard]] std::unique_ptr<QMessageBox> MakeBox(const sMessageBox& box) const;
    // The desktop folder when there is one, else the home folder.
    static QString StartFolder();

private:
    QWidget* m_owner;
};
