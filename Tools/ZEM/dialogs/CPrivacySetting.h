#pragma once
// The "Privacy Setting" dialog: a private network name (at most 24
// characters) and how it would be applied. Its buttons do nothing and
// nothing in the program opens it.

#include <array>
#include <cstdint>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

inline constexpr int kNetworkNameMax = 24;

class CPrivacySetting : public QDialog
{
    Q_OBJECT

public:
    explicit CPrivacySetting(QWidget* parent = nullptr);

    void SetNetworkName(const QString& name) { m_name = name; }
    [[nodiscard]] QString GetNetworkName() const { return m_name; }
    void SetKey(const std::array<uint8_t, 16>& key) { m_key = key; }
    [[nodiscard]] std::array<uint8_t, 16> GetKey() const { return m_key; }
    [[nodiscard]] QString ReadNameEdit() const;

    // The edit shows the stored name.
    void OnInitDialog();
    // The edit, the three buttons and the dialog together.
    void EnableControls(bool enable);

protected:
    // Closing keeps the edit's text as the name.
    void done(int result) override;

private:
    QLineEdit* m_nameEdit;         // 1012
    QPushButton* m_useDefault;     // 1013
    QPushButton* m_setLocal;       // 1014
    QPushButton* m_setAll;         // 1015
    QString m_name;
    std::array<uint8_t, 16> m_key{};  // secret
};
