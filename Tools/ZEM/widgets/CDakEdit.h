#pragma once
// The device-password edit: four groups of four digits or upper-case
// letters shown as "____-____-____-____". Lower-case letters cannot be
// typed; pasted ones become upper case.

#include <QLineEdit>

class CDakEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CDakEdit(QWidget* parent = nullptr);

    // The characters typed so far, without the dashes.
    [[nodiscard]] QString Typed() const;
    // Sixteen characters as four groups joined by dashes.
    static QString Dashed(const QString& typed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
