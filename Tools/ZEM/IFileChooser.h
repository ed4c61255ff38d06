#pragma once
// The file-open dialog behind an interface, so widget tests answer it.

#include <optional>

#include <QFileDialog>
#include <QString>

class IFileChooser
{
public:
    virtual ~IFileChooser() = default;
    // The full path of an existing file the user chose; nothing on Cancel.
    virtual std::optional<QString> OpenFile(const QString& title, const QString& filter) = 0;
};

// The real dialog, owned by the given window.
class CFileDialogChooser : public IFileChooser
{
public:
    explicit CFileDialogChooser(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    std::optional<QString> OpenFile(const QString& title, const QString& filter) override
    {
        const QString path = QFileDialog::getOpenFileName(m_owner, title, QString(), filter);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    }

private:
    QWidget* m_owner;
};
