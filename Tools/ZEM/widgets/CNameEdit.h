#pragma once
// A device-name edit of at most 259 characters; a key typed into a full
// edit reports it.

#include <QLineEdit>

inline constexpr int kDeviceNameMax = 259;

class CNameEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CNameEdit(QWidget* parent = nullptr);

signals:
    // A character was typed while the edit held its maximum.
    void Full();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
