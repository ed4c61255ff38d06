#include "DeviceDialogLayout.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "IPrompt.h"

void LayOutDeviceDialog(QDialog& dialog, std::initializer_list<std::pair<const char*, QWidget*>> rows,
                        const char* help)
{
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    for (const auto& [label, widget] : rows) {
        form->addRow(label, widget);
    }
    layout->addLayout(form);
    if (help != nullptr) {
        auto* text = new QLabel(help);
        text->setObjectName("help");
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(360);
}

bool CheckDialogTarget(QDialog& dialog, IPrompt& prompt, const sDialogTarget& target)
{
    if (!target.listed || target.listed()) {
        return true;
    }
    prompt.ShowMessage(target.goneText, target.caption, QMessageBox::Warning);
    dialog.reject();
    return false;
}
