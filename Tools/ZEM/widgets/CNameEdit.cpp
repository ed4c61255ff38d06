#include "CNameEdit.h"

#include <QKeyEvent>

CNameEdit::CNameEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(kDeviceNameMax);
}

void CNameEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.front().isPrint();
    if (printable && !hasSelectedText() && this->text().size() >= maxLength()) {
        emit Full();
    }
    QLineEdit::keyPressEvent(event);
}
