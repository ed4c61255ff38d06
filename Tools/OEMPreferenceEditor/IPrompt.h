#pragma once
// The message boxes of the editor behind an interface, so tests record the
// text, caption and icon instead of opening a modal box.

#include <QMessageBox>
#include <QString>

class IPrompt
{
public:
    virtual ~IPrompt() = default;
    // A box with an OK button; NoIcon for a plain one.
    virtual void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon) = 0;
};

// The real boxes, owned by the given window.
class CMessageBoxPrompt : public IPrompt
{
public:
    explicit CMessageBoxPrompt(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon) override
    {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, m_owner);
        box.exec();
    }

private:
    QWidget* m_owner;
};
