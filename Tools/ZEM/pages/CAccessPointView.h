#pragma once
// The "Map View" page of the wireless network: the settings (SSID,
// authentication type, pass phrase) of one access point behind a powerline
// adapter, read once each time it becomes ready, checked, and saved.

#include <string>
#include <vector>

#include <QString>

#include "CPageView.h"
#include "platform/APRecords.h"

class CDropDownCombo;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// One authentication type: its code (-1: cannot be configured) and the
// pass-phrase lengths it takes.
struct sAuthType
{
    const char* name;
    int code;
    int minLength;
    int maxLength;
};

class CAccessPointView : public CPageView
{
    Q_OBJECT

public:
    explicit CAccessPointView(const sPageContext& context, QWidget* parent = nullptr);
    ~CAccessPointView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override { RefreshAPView(); }
    void OnAPConfigReady() override { ShowSelectedAPConfig(); }
    void RefreshAPView();

    // The table, in combo order.
    static const std::vector<sAuthType>& AuthTypes();
    // The row of a name (letter case ignored); code 11 and lengths 0 when none.
    static sAuthType LookupAuthType(const QString& name);
    // The messages of every failing check, in check order (SSID, pass
    // phrase, type); none when the fields may be saved. `authIndex` -1: no type chosen.
    static std::vector<QString> ValidationFailures(const QString& ssid, const QString& passPhrase, int authIndex);

    bool ValidateFields();
    void OnSave();
    void OnRefresh();

private:
    void FillAuthTypes();
    void ApplyReadable();
    [[nodiscard]] bool SelectedAPReady(const std::vector<sDeviceInfoEx>& aps) const;
    void EnableControls(bool enable, bool ready);
    void UpdateFieldEnabling();
    void ShowSelectedAPConfig();
    void OnSelectAP(int index);
    void OnLinkClicked();

    CDropDownCombo* m_apCombo;     // 1061
    QLineEdit* m_ssid;             // 1036
    QComboBox* m_auth;             // 1064
    QLineEdit* m_passPhrase;       // 1037
    QCheckBox* m_readable;         // 1070
    QPushButton* m_refresh;        // 1065
    QPushButton* m_save;           // 1066
    QPushButton* m_link;           // 1068
    QString m_linkAddress;
    bool m_refreshCombo = true;    // clear while the combo's list is open
    bool m_autoRead = false;
    bool m_readRequested = false;
};
