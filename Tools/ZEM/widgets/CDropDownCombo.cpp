#include "CDropDownCombo.h"

#include <QSignalBlocker>

CDropDownCombo::CDropDownCombo(QWidget* parent) : QComboBox(parent)
{
}

void CDropDownCombo::Refill(const std::vector<std::string>& lines, int selected)
{
    const QSignalBlocker blocker(this);
    clear();
    for (const std::string& line : lines) {
        addItem(QString::fromStdString(line));
    }
    setCurrentIndex(selected);
}

void CDropDownCombo::showPopup()
{
    emit PopupShown();
    QComboBox::showPopup();
}

void CDropDownCombo::hidePopup()
{
    QComboBox::hidePopup();
    emit PopupHidden();
}
