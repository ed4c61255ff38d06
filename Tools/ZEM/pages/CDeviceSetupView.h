#pragma once
// The "Device Setup" page: a private network name for the selected local
// device or for every device whose password was entered, and the selected
// device's multicast groups.

#include "CPageView.h"

class CLocalDeviceCombo;
class QLineEdit;
class QPushButton;

class CDeviceSetupView : public CPageView
{
    Q_OBJECT

public:
    explicit CDeviceSetupView(const sPageContext& context, QWidget* parent = nullptr);
    ~CDeviceSetupView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override { RefreshSetupView(); }
    void RefreshSetupView();

    void OnUseDefault();
    void OnSetLocalDevice();
    void OnSetRemoteDevices();
    void OnSetMulticast();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateControls();
    void OnSelectDevice();

    CLocalDeviceCombo* m_combo;    // 1057
    QLineEdit* m_name;             // 1036
    QPushButton* m_useDefault;     // 1049
    QPushButton* m_setLocal;       // 1050
    QPushButton* m_setRemote;      // 1051
    QPushButton* m_setMulticast;   // 1052
    bool m_refreshName = true;     // clear once the name edit had the focus
};
