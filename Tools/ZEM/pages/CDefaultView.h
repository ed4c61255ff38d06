#pragma once
// The "Map View" page of the powerline network: the local devices and the
// stations the selected one sees, with names, passwords, link quality and
// rates, and the rename, enter-password, add-device and scan actions.

#include <cstdint>
#include <string>
#include <vector>

#include <QStringList>

#include "CPageView.h"
#include "platform/SharedRecords.h"

class CListCtrlEx;
class QPushButton;

class CDefaultView : public CPageView
{
    Q_OBJECT

public:
    explicit CDefaultView(const sPageContext& context, QWidget* parent = nullptr);
    ~CDefaultView() override;

    void OnInitialUpdate() override;
    void OnUpdate() override { RefreshView(); }
    void RefreshView();

    // The nominal maximum rate of a local device's chip, in Mbit/s.
    static float MaxRate(int32_t chipId);
    // The quality text of a station's rate in the OEM quality style.
    static std::string FormatQuality(int qualityType, int32_t chipId, int32_t rate);
    // Every quality text of a style for rates up to the nominal maximum.
    static QStringList QualityTexts(int qualityType);

    [[nodiscard]] CListCtrlEx* LocalList() const { return m_localList; }
    [[nodiscard]] CListCtrlEx* RemoteList() const { return m_remoteList; }

    void OnRename();
    void OnEnterPassword();
    void OnAddDevice();
    void OnScan();

private:
    void FillLocalList(const std::vector<sDeviceInfo>& devices);
    [[nodiscard]] bool LocalListChanged(const std::vector<sDeviceInfo>& devices) const;
    void FillRemoteList(const sNetworkInfo& network);
    [[nodiscard]] bool RemoteListChanged(const sNetworkInfo& network) const;
    void ShowSelectedDevice(int row);
    void ShowNetworkType();
    void EnableButtons();
    // The user made another local row the selected one.
    void OnItemchangedLocalList();
    void OnLocalListClicked(int row);
    // The row of the document's selected local device, -1 when it is not listed.
    [[nodiscard]] int SelectedLocalRow() const;
    [[nodiscard]] int32_t SelectedLocalChipId() const;
    // The password column's text: entered passwords never show.
    static QString PasswordCellText(const QString& password);

    CListCtrlEx* m_localList;
    CListCtrlEx* m_remoteList;
    QPushButton* m_rename;
    QPushButton* m_enterPassword;
    QPushButton* m_addDevice;
    QPushButton* m_scan;
    QLabel* m_selectedLine;    // 1071
    QLabel* m_autoScanLine;    // 1072
    QLabel* m_localCount;      // 1073
    QLabel* m_remoteCount;     // 1074
    QLabel* m_networkType;     // 1075
};
