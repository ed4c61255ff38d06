#include "CAccessPointView.h"

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include "widgets/CDropDownCombo.h"
#include "IPrompt.h"
#include "IRequestPoster.h"
#include "IUrlOpener.h"
#include "widgets/PageWidgets.h"
#include "core/CUtilities.h"
#include "core/CZEMDoc.h"

namespace {

// A zero-padded 8-bit text of an access-point record (UTF-8).
QString FieldText(const char* field, size_t size)
{
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

bool IsHexText(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text.toUpper()) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// The combo line's MAC: the text before its first '-', the whole text without one.
QString ComboMac(const QString& line)
{
    const qsizetype dash = line.indexOf('-');
    return dash < 0 ? line : line.left(dash);
}

} // namespace

const std::vector<sAuthType>& CAccessPointView::AuthTypes()
{
    static const std::vector<sAuthType> kTypes = {
        {"Open", 0, 0, 0},
        {"WEP", 2, 10, 26},
        {"WPA-PSK", 3, 8, 64},
        {"WPA2-PSK", 4, 8, 64},
        {"WPA/WPA2-PSK", 5, 8, 64},
        {"802.1X", -1, 0, 0},
        {"WPA-Enterprise", -1, 0, 0},
        {"WPA2-Enterprise", -1, 0, 0},
        {"WPA/WPA2-Enterprise", -1, 0, 0},
        {"WAPI-PSK", -1, 0, 0},
        {"WAPI-Certificate", -1, 0, 0},
    };
    return kTypes;
}

sAuthType CAccessPointView::LookupAuthType(const QString& name)
{
    for (const sAuthType& type : AuthTypes()) {
        if (name.compare(QLatin1String(type.name), Qt::CaseInsensitive) == 0) {
            return type;
        }
    }
    return {"", static_cast<int>(AuthTypes().size()), 0, 0};
}

std::vector<QString> CAccessPointView::ValidationFailures(const QString& ssid, const QString& passPhrase,
                                                          int authIndex)
{
    std::vector<QString> failures;
    if (ssid.size() > 32) {
        failures.push_back("Given SSID exceeds the Maximum allowed length(32)");
    } else if (ssid.contains(QRegularExpression(R"([\"\\/|<>:?*])"))) {
        failures.push_back("Special characters are not allowed");
    }

    const QString typeName =
        authIndex >= 0 && authIndex < static_cast<int>(AuthTypes().size()) ? AuthTypes()[authIndex].name : "";
    const sAuthType type = LookupAuthType(typeName);
    const auto length = passPhrase.size();
    const bool hex = IsHexText(passPhrase);
    if (type.code == 2) {
        const bool ok = (length == 10 || length == 26) ? hex : (length == 5 || length == 13);
        if (!ok) {
            failures.push_back(
                "Given Phassphrase can be entered as 5 or 13 ASCII characters (or) 10 or 26 HEX characters");
        }
    } else if (type.code >= 2) {
        const bool ok = length == type.maxLength ? hex : (type.minLength <= length && length <= type.maxLength - 1);
        if (!ok) {
            failures.push_back(
                "Given Phassphrase can be entered as 8 to 63 ASCII characters (or) 64 HEX characters");
        }
    }

    if (authIndex < 0) {
        failures.push_back("Authentication Type is not selected.");
    } else if (type.code < 0) {
        failures.push_back("Selected Authentication Type Cant be configured.");
    }
    return failures;
}

CAccessPointView::CAccessPointView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::APMap, context, parent),
      m_apCombo(new CDropDownCombo),
      m_ssid(new QLineEdit),
      m_auth(new QComboBox),
      m_passPhrase(new QLineEdit),
      m_readable(new QCheckBox("Readable")),
      m_refresh(PageButton("Refresh", "refresh")),
      m_save(PageButton("Save", "save")),
      m_link(PageButton("Click here for Advanced Options", "link"))
{
    m_apCombo->setObjectName("accessPoint");
    m_ssid->setObjectName("ssid");
    m_auth->setObjectName("authType");
    m_passPhrase->setObjectName("passPhrase");
    m_readable->setObjectName("readable");
    m_link->setFlat(true);
    QFont font = m_link->font();
    font.setUnderline(true);
    m_link->setFont(font);
    m_link->setStyleSheet("color: palette(link); text-align: left;");
    m_link->setEnabled(false);

    auto* apBox = new QGroupBox("Selected AP Device");
    (new QVBoxLayout(apBox))->addWidget(m_apCombo);

    auto* configBox = new QGroupBox("Configuration");
    auto* form = new QFormLayout(configBox);
    form->addRow("SSID", m_ssid);
    form->addRow("Authentication Type", m_auth);
    auto* passRow = new QHBoxLayout;
    passRow->addWidget(m_passPhrase, 1);
    passRow->addWidget(m_readable);
    form->addRow("Pass Phrase", passRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_save);
    form->addRow(buttons);
    form->addRow("Advanced Option:", m_link);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(apBox);
    layout->addWidget(configBox);
    layout->addStretch();
    layout->addWidget(MakeStatusLabel());

    connect(m_apCombo, &CDropDownCombo::PopupShown, this, [this] { m_refreshCombo = false; });
    connect(m_apCombo, &CDropDownCombo::PopupHidden, this, [this] { m_refreshCombo = true; });
    connect(m_apCombo, &QComboBox::currentIndexChanged, this, &CAccessPointView::OnSelectAP);
    connect(m_auth, &QComboBox::activated, this, [this] { UpdateFieldEnabling(); });
    connect(m_refresh, &QPushButton::clicked, this, &CAccessPointView::OnRefresh);
    connect(m_save, &QPushButton::clicked, this, &CAccessPointView::OnSave);
    connect(m_readable, &QCheckBox::clicked, this, [this] { ApplyReadable(); });
    connect(m_link, &QPushButton::clicked, this, &CAccessPointView::OnLinkClicked);
}

CAccessPointView::~CAccessPointView()
{
    DetachChildren();
}

void CAccessPointView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    m_refreshCombo = true;
    m_autoRead = false;
    m_readRequested = false;
    FillAuthTypes();
    ApplyReadable();
    RefreshAPView();
}

void CAccessPointView::FillAuthTypes()
{
    if (m_auth->count() != 0) {
        return;
    }
    const QSignalBlocker blocker(m_auth);
    for (const sAuthType& type : AuthTypes()) {
        m_auth->addItem(type.name, type.code);
    }
    m_auth->setCurrentIndex(-1);
}

void CAccessPointView::ApplyReadable()
{
    m_passPhrase->setEchoMode(m_readable->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

bool CAccessPointView::SelectedAPReady(const std::vector<sDeviceInfoEx>& aps) const
{
    const QString comboMac = ComboMac(m_apCombo->currentText());
    const QString selected = QString::fromStdString(m_ctx.doc.GetSelectedAPMac());
    if (comboMac.size() == selected.size() && comboMac.compare(selected, Qt::CaseInsensitive) != 0) {
        return false;
    }
    for (const sDeviceInfoEx& ap : aps) {
        if (QString::fromStdString(CUtilities::FormatMac(ap.apMac)).compare(selected, Qt::CaseInsensitive) == 0 &&
            ap.telnet.apIp != 0) {
            return true;
        }
    }
    return false;
}

void CAccessPointView::RefreshAPView()
{
    const std::vector<sDeviceInfoEx> aps = m_ctx.doc.CopyAPDeviceList();
    const bool busy = m_ctx.doc.IsAPConfigBusy();
    bool ready = false;
    if (m_refreshCombo) {
        ready = SelectedAPReady(aps);
        const sComboFill fill = CUtilities::FillAPCombo(aps, m_ctx.doc.GetSelectedAPMac());
        m_apCombo->Refill(fill.lines, fill.selected);
        if (fill.newSelection) {
            m_ctx.doc.SetSelectedAPMac(*fill.newSelection);
        }
    }
    if (!ready) {
        m_autoRead = false;
        m_readRequested = false;
    }
    if (!m_autoRead && !m_readRequested && !busy && ready) {
        m_autoRead = true;
    }
    if (m_autoRead && !m_readRequested) {
        m_ctx.poster.Post(ui::ReadAPConfig{});
        m_readRequested = true;
    }
    EnableControls(ready && !busy, ready);
}

void CAccessPointView::EnableControls(bool enable, bool ready)
{
    for (QWidget* control : {static_cast<QWidget*>(m_auth), static_cast<QWidget*>(m_ssid),
                             static_cast<QWidget*>(m_passPhrase), static_cast<QWidget*>(m_refresh),
                             static_cast<QWidget*>(m_save), static_cast<QWidget*>(m_link),
                             static_cast<QWidget*>(m_readable)}) {
        control->setEnabled(enable);
        control->update();
    }
    if (enable) {
        UpdateFieldEnabling();
    }
    if (!ready) {
        m_ssid->clear();
        m_passPhrase->clear();
        m_auth->setCurrentIndex(-1);
    }
    m_apCombo->setEnabled(m_apCombo->count() > 0 || enable);
    m_apCombo->update();
}

void CAccessPointView::UpdateFieldEnabling()
{
    if (m_auth->currentIndex() < 0) {
        return;
    }
    const int code = m_auth->currentData().toInt();
    if (code < 0) {
        m_ssid->setEnabled(false);
        m_passPhrase->setEnabled(false);
    } else {
        m_ssid->setEnabled(true);
        m_passPhrase->setEnabled(code != 0);
    }
}

void CAccessPointView::ShowSelectedAPConfig()
{
    const std::vector<sDeviceInfoEx> aps = m_ctx.doc.CopyAPDeviceList();
    if (aps.empty() || m_apCombo->currentIndex() < 0) {
        return;
    }
    // The access point of the chosen line: the combo is sorted, so its
    // index says nothing about the list's order.
    const QString mac = ComboMac(m_apCombo->currentText());
    const sDeviceInfoEx* shown = nullptr;
    for (const sDeviceInfoEx& ap : aps) {
        if (QString::fromStdString(CUtilities::FormatMac(ap.apMac)).compare(mac, Qt::CaseInsensitive) == 0) {
            shown = &ap;
            break;
        }
    }
    if (shown == nullptr) {
        return;
    }
    in_addr address{htonl(shown->telnet.apIp)};
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    m_linkAddress = QString("http://") + dotted;
    m_ssid->setText(FieldText(shown->config.ssid, sizeof shown->config.ssid));
    m_passPhrase->setText(FieldText(shown->config.passPhrase, sizeof shown->config.passPhrase));
    QString type = FieldText(shown->config.authType, sizeof shown->config.authType);
    while (type.startsWith('.')) {
        type.remove(0, 1);
    }
    while (type.endsWith('.')) {
        type.chop(1);
    }
    if (!type.isEmpty()) {
        int index = -1;
        for (int i = 0; i < m_auth->count(); ++i) {
            if (m_auth->itemText(i).compare(type, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        m_auth->setCurrentIndex(index);
    }
}

bool CAccessPointView::ValidateFields()
{
    const std::vector<QString> failures =
        ValidationFailures(m_ssid->text(), m_passPhrase->text(), m_auth->currentIndex());
    for (const QString& failure : failures) {
        m_ctx.prompt.ShowMessage(failure, "Error", QMessageBox::Critical);
    }
    return failures.empty();
}

void CAccessPointView::OnSave()
{
    if (!ValidateFields()) {
        return;
    }
    // Whole UTF-8 texts: a text is never cut inside a character.
    ui::SaveAPConfig request;
    request.ssid = m_ssid->text().toStdString();
    request.passPhrase = m_passPhrase->text().toStdString();
    if (m_auth->currentIndex() >= 0) {
        request.authType = m_auth->currentText().toStdString();
    }
    m_ctx.poster.Post(std::move(request));
}

void CAccessPointView::OnRefresh()
{
    m_ctx.poster.Post(ui::ReadAPConfig{});
}

void CAccessPointView::OnSelectAP(int index)
{
    if (const auto mac = CUtilities::MacOfComboLine(m_apCombo->itemText(index).toStdString())) {
        m_ctx.doc.SetSelectedAPMac(*mac);
    }
    m_ctx.poster.Post(ui::ReadAPConfig{});
}

void CAccessPointView::OnLinkClicked()
{
    const QUrl url(m_linkAddress);
    if (IUrlOpener::IsWebUrl(url)) {
        m_ctx.urls.OpenUrl(url);
    }
}
