#include "CDakEdit.h"

#include <QKeyEvent>

CDakEdit::CDakEdit(QWidget* parent) : QLineEdit(parent)
{
    setInputMask(">NNNN-NNNN-NNNN-NNNN;_");
    clear();
}

QString CDakEdit::Typed() const
{
    QString typed;
    for (const QChar c : displayText()) {
        if (c != '-' && c != '_' && !c.isSpace()) {
            typed += c;
        }
    }
    return typed;
}

QString CDakEdit::Dashed(const QString& typed)
{
    return typed.mid(0, 4) + '-' + typed.mid(4, 4) + '-' + typed.mid(8, 4) + '-' + typed.mid(12, 4);
}

void CDakEdit::keyPressEvent(QKeyEvent* event)
{
    // Only digits and upper-case letters are valid characters.
    for (const QChar c : event->text()) {
        if (c.isLower()) {
            event->ignore();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
