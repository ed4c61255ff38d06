#include "CDefaultView.h"

#include <cmath>
#include <map>
#include <set>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "dialogs/CAddDeviceDlg.h"
#include "widgets/CListCtrlEx.h"
#include "dialogs/CRenameDeviceDlg.h"
#include "dialogs/CSetDevicePasswordDlg.h"
#include "IPrompt.h"
#include "IRequestPoster.h"
#include "core/CDeviceHistory.h"
#include "core/CUtilities.h"
#include "core/CWinLog.h"
#include "core/CZEMDoc.h"
#include "devicelogic/comm/families/ChipTraits.h"

namespace {

enum LocalColumn { kLocalName, kLocalMac, kLocalVersion, kLocalDeviceId, kLocalNic };
enum RemoteColumn { kRemoteName, kRemotePassword, kRemoteQuality, kRemoteRate, kRemoteMac };

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QPushButton* MakeButton(const char* text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    return label;
}

// The maximum rates by chip identifier; every other chip has 200.
struct sMaxRate
{
    int32_t chipId;
    float rate;
};
constexpr sMaxRate kMaxRates[] = {
    {0x2A637C, 11},    // Hulmar
    {0x2A63DC, 11},    // Gorsk
    {0x5E00, 500},     // Brivo
    {0x2C97FC, 500},   // Caldra
    {0x0F002B46, 500}, // Denmor
    {0x2E3500, 1000},  // Tovask
    {0x2E3502, 1000},  // Mivek
    {0x2E3505, 1000},  // Nosti
    {0x2E350F, 1000},  // Ettrin
};

// Every chip name the local list can show.
QStringList ChipNames()
{
    QStringList names;
    for (const ChipTraits& chip : AllChipTraits()) {
        names << Q(std::string(GetChipName(chip.id)));
    }
    names.removeDuplicates();
    return names;
}

} // namespace

CDefaultView::CDefaultView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::Map, context, parent),
      m_localList(new CListCtrlEx),
      m_remoteList(new CListCtrlEx),
      m_rename(MakeButton("Rename", "rename")),
      m_enterPassword(MakeButton("Enter Password", "enterPassword")),
      m_addDevice(MakeButton("Add Device", "addDevice")),
      m_scan(MakeButton("Scan", "scan")),
      m_selectedLine(MakeLabel("selectedDevice")),
      m_autoScanLine(MakeLabel("autoScan")),
      m_localCount(MakeLabel("localCount")),
      m_remoteCount(MakeLabel("remoteCount")),
      m_networkType(MakeLabel("networkType"))
{
    m_localList->setObjectName("localList");
    m_remoteList->setObjectName("remoteList");

    auto* localBox = new QGroupBox("Local Device");
    auto* localLayout = new QVBoxLayout(localBox);
    localLayout->addWidget(m_localList);
    auto* localLines = new QHBoxLayout;
    localLines->addWidget(m_localCount);
    localLines->addStretch();
    localLines->addWidget(m_addDevice);
    localLayout->addLayout(localLines);

    auto* remoteBox = new QGroupBox("Remote Device(s)");
    auto* remoteLayout = new QVBoxLayout(remoteBox);
    remoteLayout->addWidget(m_remoteList);
    auto* remoteLines = new QHBoxLayout;
    remoteLines->addWidget(m_remoteCount);
    remoteLines->addStretch();
    remoteLines->addWidget(m_rename);
    remoteLines->addWidget(m_enterPassword);
    remoteLayout->addLayout(remoteLines);

    auto* top = new QGridLayout;
    top->addWidget(m_selectedLine, 0, 0);
    top->addWidget(m_autoScanLine, 0, 1, Qt::AlignRight);
    top->addWidget(m_networkType, 1, 0);
    top->addWidget(m_scan, 1, 1, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(localBox, 2);
    layout->addWidget(remoteBox, 3);
    layout->addWidget(MakeStatusLabel());

    connect(m_localList, &QTableWidget::itemSelectionChanged, this, &CDefaultView::OnItemchangedLocalList);
    connect(m_localList, &QTableWidget::cellClicked, this, [this](int row, int) { OnLocalListClicked(row); });
    connect(m_rename, &QPushButton::clicked, this, &CDefaultView::OnRename);
    connect(m_enterPassword, &QPushButton::clicked, this, &CDefaultView::OnEnterPassword);
    connect(m_addDevice, &QPushButton::clicked, this, &CDefaultView::OnAddDevice);
    connect(m_scan, &QPushButton::clicked, this, &CDefaultView::OnScan);
}

CDefaultView::~CDefaultView()
{
    DetachChildren();
}

void CDefaultView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    const sOEMPrefs& prefs = m_ctx.doc.Prefs();
    // Widths come from the font: the desktop's fonts are wider than the
    // ones fixed pixel widths were counted in, and the window cannot grow.
    const QString mac = m_localList->WidestMacText();
    m_localList->InsertFittedColumn("Local Devices", ChipNames());
    m_localList->InsertFittedColumn("MAC Address", {mac});
    m_localList->InsertFittedColumn("Version", {});  // the device's text: the rest of the width
    m_localList->InsertColumn("Device ID", 0);
    m_localList->SetColumnResizable(kLocalDeviceId, 0, false);
    m_localList->InsertColumn("Connected NIC", 0);
    m_localList->SetColumnResizable(kLocalNic, 0, false);
    m_localList->SetFillColumn(kLocalVersion);
    m_localList->FitColumns();

    // Names the user typed take what the program's own texts leave.
    m_remoteList->InsertFittedColumn("Device Name", {});
    m_remoteList->InsertFittedColumn("Password",
                                     {Q(std::string(kMaskedSecret)), Q(std::string(kNoPasswordPlaceholder))});
    if (prefs.showQuality != 0) {
        m_remoteList->InsertFittedColumn("Quality", QualityTexts(prefs.qualityType), Qt::AlignLeft);
    } else {
        m_remoteList->InsertColumn("Quality", 0, Qt::AlignLeft);
    }
    m_remoteList->SetColumnResizable(kRemoteQuality, 75, false);
    if (prefs.showRate != 0) {
        m_remoteList->InsertFittedColumn("Rate (Mbps)", m_remoteList->WidestNumberTexts(kMaxStationRate));
    } else {
        m_remoteList->InsertColumn("Rate (Mbps)", 0);
    }
    m_remoteList->InsertFittedColumn("MAC Address", {mac});
    m_remoteList->SetFillColumn(kRemoteName);
    m_remoteList->FitColumns();

    EnableButtons();
    RefreshView();
    m_localList->setFocus();
    m_autoScanLine->setText(m_ctx.doc.IsAutoScan() ? "Auto Scan enabled." : "Auto Scan disabled.");
}

void CDefaultView::RefreshView()
{
    m_ctx.log.Log(3, "DefaultView - Updating DefaultView...");
    m_ctx.log.Log(3, "DefaultView - Get Local List...");
    const std::vector<sDeviceInfo> local = m_ctx.doc.CopyLocalDeviceList();
    m_ctx.log.Log(3, "DefaultView - Get Remote List...");
    const sNetworkInfo remote = m_ctx.doc.CopyRemoteDeviceList();
    m_ctx.log.Log(3, "DefaultView - Updating GUI...");
    FillLocalList(local);
    FillRemoteList(remote);
    ShowNetworkType();
    m_ctx.log.Log(3, "DefaultView - Updated DefaultView...");
}

bool CDefaultView::LocalListChanged(const std::vector<sDeviceInfo>& devices) const
{
    std::set<QString> macs;
    for (const sDeviceInfo& device : devices) {
        macs.insert(Q(CUtilities::FormatMac(device.deviceMac)));
    }
    if (m_localList->rowCount() == 0 || m_localList->rowCount() != static_cast<int>(devices.size())) {
        return true;
    }
    for (int row = 0; row < m_localList->rowCount(); ++row) {
        if (!macs.contains(m_localList->GetItemText(row, kLocalMac))) {
            return true;
        }
    }
    return false;
}

void CDefaultView::FillLocalList(const std::vector<sDeviceInfo>& devices)
{
    if (m_localList->columnCount() == 0) {
        return;
    }
    const QString kept = Q(m_ctx.doc.GetSelectedLocalMac());
    if (!LocalListChanged(devices)) {
        return;
    }
    // The page's own refill is no user's choice: it posts nothing.
    const QSignalBlocker blocker(m_localList);
    m_localList->DeleteAllItems();
    m_localCount->setText(QString("No.of Local Devices = %1").arg(devices.size()));
    if (devices.empty()) {
        const QSignalBlocker remoteBlocker(m_remoteList);
        m_remoteList->DeleteAllItems();
        m_remoteCount->setText("No.of Remote Devices = 0");
        m_selectedLine->setText("No Device Selected");
        return;
    }
    // By MAC text, which orders them by MAC value; a later duplicate wins.
    std::map<std::string, sDeviceInfo> sorted;
    for (const sDeviceInfo& device : devices) {
        sorted.insert_or_assign(CUtilities::FormatMac(device.deviceMac), device);
    }
    int row = 0;
    for (const auto& [mac, device] : sorted) {
        m_localList->InsertItem(row);
        m_localList->SetItemText(row, kLocalName, Q(CZEMDoc::GetChipName(device.deviceId)));
        m_localList->SetItemText(row, kLocalDeviceId, QString::number(device.deviceId));
        m_localList->SetItemText(row, kLocalMac, Q(mac));
        m_localList->SetItemText(row, kLocalVersion, Q(device.VersionText()));
        m_localList->SetItemText(row, kLocalNic, Q(CUtilities::FormatMac(device.nicMac)));
        if (Q(mac) == kept) {
            m_localList->SelectItem(row);
        }
        ++row;
    }
    if (m_localList->GetSelectionMark() < 0) {
        // The selected device is gone: the first row takes its place, and
        // the stations listed were the gone device's.
        m_localList->SelectItem(0);
        m_ctx.doc.SetSelectedLocalMac(m_localList->GetItemText(0, kLocalMac).toStdString());
        m_ctx.doc.ClearRemoteDeviceList();
    }
    EnableButtons();
    ShowSelectedDevice(m_localList->GetSelectionMark());
}

bool CDefaultView::RemoteListChanged(const sNetworkInfo& network) const
{
    if (network.stations.empty() || m_remoteList->rowCount() != static_cast<int>(network.stations.size())) {
        return true;
    }
    std::set<QString> keys;
    for (const sRemoteDeviceInfo& station : network.stations) {
        const std::string mac = CUtilities::FormatMac(station.stationMac);
        std::string name;
        (void)m_ctx.history.GetDeviceName(mac, name);
        keys.insert(QString("%1-%2-%3").arg(Q(name), Q(mac)).arg(station.txRate));
    }
    for (int row = 0; row < m_remoteList->rowCount(); ++row) {
        const QString key = QString("%1-%2-%3")
                                .arg(m_remoteList->GetItemText(row, kRemoteName),
                                     m_remoteList->GetItemText(row, kRemoteMac),
                                     m_remoteList->GetItemText(row, kRemoteRate));
        if (!keys.contains(key)) {
            return true;
        }
    }
    return false;
}

QString CDefaultView::PasswordCellText(const QString& password)
{
    return QString::fromStdString(PasswordShownAs(password.toStdString()));
}

void CDefaultView::FillRemoteList(const sNetworkInfo& network)
{
    if (m_remoteList->columnCount() == 0) {
        return;
    }
    const int selected = m_remoteList->GetSelectionMark();
    const QString keptMac = selected >= 0 ? m_remoteList->GetItemText(selected, kRemoteMac) : QString();
    const QSignalBlocker blocker(m_remoteList);
    if (m_localList->rowCount() == 0) {
        m_remoteList->DeleteAllItems();
        m_remoteCount->setText("No.of Remote Devices = 0");
        return;
    }
    m_ctx.doc.SyncDeviceHistory(network);
    if (!RemoteListChanged(network)) {
        return;
    }
    m_remoteList->DeleteAllItems();
    m_remoteCount->setText(QString("No.of Remote Devices = %1").arg(network.stations.size()));
    const int32_t chipId = SelectedLocalChipId();
    const int qualityType = m_ctx.doc.Prefs().qualityType;
    int row = 0;
    for (const sRemoteDeviceInfo& station : network.stations) {
        CDevHistory record;
        const bool known = m_ctx.history.Lookup(CUtilities::FormatMac(station.stationMac), record);
        m_remoteList->InsertItem(row);
        if (known) {
            m_remoteList->SetItemText(row, kRemoteName, QString::fromStdU16String(record.deviceName));
            m_remoteList->SetItemText(row, kRemoteMac, QString::fromStdU16String(record.macAddress));
            m_remoteList->SetItemText(row, kRemotePassword,
                                      PasswordCellText(QString::fromStdU16String(record.password)));
        }
        m_remoteList->SetItemText(row, kRemoteQuality, Q(FormatQuality(qualityType, chipId, station.txRate)));
        m_remoteList->SetItemText(row, kRemoteRate, QString::number(station.txRate));
        if (!keptMac.isEmpty() && Q(CUtilities::FormatMac(station.stationMac)) == keptMac) {
            m_remoteList->SelectItem(row);
        }
        ++row;
    }
    EnableButtons();
}

QStringList CDefaultView::QualityTexts(int qualityType)
{
    // Every text of the style up to the nominal maximum: a rate above it
    // is no quality the column is made for (its text shows whole on hover).
    constexpr int32_t kAnyChip = -1;
    QStringList texts;
    for (int32_t rate = 0; rate <= static_cast<int32_t>(MaxRate(kAnyChip)); ++rate) {
        texts << Q(FormatQuality(qualityType, kAnyChip, rate));
    }
    texts.removeDuplicates();
    return texts;
}

float CDefaultView::MaxRate(int32_t chipId)
{
    for (const sMaxRate& entry : kMaxRates) {
        if (entry.chipId == chipId) {
            return entry.rate;
        }
    }
    return 200;
}

std::string CDefaultView::FormatQuality(int qualityType, int32_t chipId, int32_t rate)
{
    const float max = MaxRate(chipId);
    if (qualityType == 0 || qualityType == 3 || qualityType == 4) {
        const int scale = qualityType == 0 ? 21 : 9;
        const char bar = qualityType == 0 ? '|' : (qualityType == 3 ? 'o' : '=');
        const auto n = static_cast<long>(std::trunc(static_cast<float>(rate) * static_cast<float>(scale) / max));
        return n > 0 ? std::string(static_cast<size_t>(n), bar) : std::string("-");
    }
    const auto p = static_cast<long>(std::trunc(static_cast<float>(rate) * 100.0F / max));
    switch (qualityType) {
    case 1:
        if (rate < 1) return "Offline";
        if (p > 80) return "Excellent";
        if (p > 60) return "Very Good";
        if (p > 40) return "Good";
        return "Fair";
    case 2:
        if (rate < 1) return "-";
        return p > 50 ? "Good" : "Bad";
    case 5:
        if (rate < 1) return "-";
        if (p > 80) return "81-100%";
        if (p > 60) return "61-80%";
        if (p > 40) return "41-60%";
        if (p > 20) return "21-40%";
        return "1-20%";
    case 6:
        return std::to_string(p) + "%";
    default:
        return "-";
    }
}

void CDefaultView::ShowSelectedDevice(int row)
{
    if (row == -1) {
        m_selectedLine->setText("No Device Selected");
    } else if (row >= 0 && row < m_localList->rowCount()) {
        m_selectedLine->setText(QString("Selected: %1 - %2")
                                    .arg(m_localList->GetItemText(row, kLocalName),
                                         m_localList->GetItemText(row, kLocalMac)));
    } else {
        m_selectedLine->clear();
    }
}

void CDefaultView::ShowNetworkType()
{
    const std::string name = m_ctx.doc.GetNetworkName();
    if (name.empty()) {
        return;  // the line keeps what it showed
    }
    m_networkType->setText(name == m_ctx.doc.GetDefaultNetworkName() ? "Network Type: Public"
                                                                      : "Network Type: Private");
}

void CDefaultView::EnableButtons()
{
    m_addDevice->setEnabled(m_localList->rowCount() > 0);
    const bool stations = m_remoteList->rowCount() > 0;
    m_rename->setEnabled(stations);
    m_enterPassword->setEnabled(stations);
    m_scan->setEnabled(true);
}

int CDefaultView::SelectedLocalRow() const
{
    return m_localList->FindItem(kLocalMac, Q(m_ctx.doc.GetSelectedLocalMac()));
}

int32_t CDefaultView::SelectedLocalChipId() const
{
    // The selected device's, whatever the list's selection shows.
    const int row = SelectedLocalRow();
    if (row < 0) {
        return -1;
    }
    bool ok = false;
    const int id = m_localList->GetItemText(row, kLocalDeviceId).toInt(&ok);
    return ok ? id : -1;
}

void CDefaultView::OnItemchangedLocalList()
{
    const int row = m_localList->GetSelectionMark();
    if (row < 0) {
        // Only choosing another device changes the selected one: a click on
        // the empty part or a Ctrl+click on its row leaves it selected.
        const int kept = SelectedLocalRow();
        if (kept >= 0) {
            const QSignalBlocker blocker(m_localList);
            m_localList->SelectItem(kept);
        }
        return;
    }
    const std::string mac = m_localList->GetItemText(row, kLocalMac).toStdString();
    ShowSelectedDevice(row);
    if (mac != m_ctx.doc.GetSelectedLocalMac()) {
        m_ctx.doc.SetSelectedLocalMac(mac);
        m_ctx.doc.ClearRemoteDeviceList();
        m_ctx.poster.Post(ui::Scan{});
        m_ctx.poster.Post(ui::PollAPDevices{});
    }
}

void CDefaultView::OnLocalListClicked(int /*row*/)
{
    const int mark = m_localList->GetSelectionMark();
    if (mark >= 0) {
        m_ctx.doc.SetSelectedLocalMac(m_localList->GetItemText(mark, kLocalMac).toStdString());
    }
}

void CDefaultView::OnRename()
{
    if (m_remoteList->rowCount() == 0) {
        m_ctx.prompt.ShowMessage("No remote devices found.", "Rename Device", QMessageBox::Warning);
        return;
    }
    const int row = m_remoteList->GetSelectionMark();
    const QString mac = row >= 0 ? m_remoteList->GetItemText(row, kRemoteMac) : QString();
    if (mac.isEmpty()) {
        m_ctx.prompt.ShowMessage("Please select a remote device.", "Rename Device", QMessageBox::Warning);
        return;
    }
    // Taken now: scans refill the rows while the dialog is open.
    const QString name = m_remoteList->GetItemText(row, kRemoteName);
    CRenameDeviceDlg dialog(m_ctx.history, m_ctx.prompt, this);
    dialog.SetMac(mac);
    dialog.SetCurrentName(name);
    dialog.SetTarget({[this, mac] { return m_remoteList->FindItem(kRemoteMac, mac) >= 0; }, "Rename Device",
                      QString("%1 (%2) is no longer in the list of remote devices. It was not renamed.")
                          .arg(name, mac)});
    if (dialog.exec() == QDialog::Accepted) {
        const int now = m_remoteList->FindItem(kRemoteMac, mac);
        if (now >= 0) {
            m_remoteList->SetItemText(now, kRemoteName, dialog.GetNewName());
        }
    }
}

void CDefaultView::OnEnterPassword()
{
    const int row = m_remoteList->GetSelectionMark();
    const QString name = row >= 0 ? m_remoteList->GetItemText(row, kRemoteName) : QString();
    const QString mac = row >= 0 ? m_remoteList->GetItemText(row, kRemoteMac) : QString();
    if (name.isEmpty() || mac.isEmpty()) {
        m_ctx.prompt.ShowMessage("Please select a remote device and try again.", "Enter Password",
                                 QMessageBox::Information);
        return;
    }
    // The password goes to the station the dialog names, wherever its row is by then.
    CSetDevicePasswordDlg dialog(m_ctx.prompt, this);
    dialog.SetDeviceName(name);
    dialog.SetTarget({[this, mac] { return m_remoteList->FindItem(kRemoteMac, mac) >= 0; }, "Enter Password",
                      QString("%1 (%2) is no longer in the list of remote devices. The password was not sent.")
                          .arg(name, mac)});
    if (dialog.exec() == QDialog::Accepted) {
        m_ctx.poster.Post(ui::EnterPassword{mac.toStdString(), dialog.GetPassword().toStdString()});
    }
}

void CDefaultView::OnAddDevice()
{
    if (m_localList->rowCount() == 0) {
        m_ctx.prompt.ShowMessage("No local devices found.", "Add Device", QMessageBox::Warning);
        return;
    }
    if (SelectedLocalChipId() == -1) {
        m_ctx.prompt.ShowMessage("Please select a local device.", "Add Device", QMessageBox::Warning);
        return;
    }
    // The worker adds through the selected device: it must still be the one the dialog was opened for.
    const std::string local = m_ctx.doc.GetSelectedLocalMac();
    CAddDeviceDlg dialog(m_ctx.history, m_ctx.prompt, m_ctx.poster, this);
    dialog.SetTarget({[this, local] { return m_ctx.doc.GetSelectedLocalMac() == local && SelectedLocalRow() >= 0; },
                      "Add Device",
                      QString("The local device %1 is no longer in the list. No device was added.").arg(Q(local))});
    dialog.exec();
}

void CDefaultView::OnScan()
{
    m_ctx.poster.Post(ui::Scan{});
}
