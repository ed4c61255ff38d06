#pragma once
// The "Advanced" page: firmware upgrade, reset, factory defaults, the VLAN
// and TOS priorities and the NNI settings of the selected local device.

#include "CPageView.h"

class CLocalDeviceCombo;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CAdvancedView : public CPageView
{
    Q_OBJECT

public:
    explicit CAdvancedView(const sPageContext& context, QWidget* parent = nullptr);
    ~CAdvancedView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override { RefreshAdvancedView(); }
    void RefreshAdvancedView();

    void OnUpgrade();
    void OnTargetIsolation();
    void OnSetSIR();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateControls();
    void OnSelectDevice();

    CLocalDeviceCombo* m_combo;      // 1057
    QPushButton* m_upgrade;          // 1055
    QPushButton* m_reset;            // 1053
    QPushButton* m_factory;          // 1054
    QPushButton* m_vlan;             // 1019
    QPushButton* m_tos;              // 1060
    QCheckBox* m_isolation;          // 1083
    QLineEdit* m_sir;                // 1036
    QPushButton* m_setSir;           // 1018
};
