#include "CAdvancedView.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "widgets/CLocalDeviceCombo.h"
#include "IFileChooser.h"
#include "IPrompt.h"
#include "IRequestPoster.h"
#include "widgets/PageWidgets.h"
#include "core/CZEMDoc.h"

namespace {

// A group box with a text and a button beside it.
QGroupBox* ActionBox(const char* title, const char* text, QPushButton* button)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(PageText(text), 1);
    layout->addWidget(button);
    return box;
}

} // namespace

CAdvancedView::CAdvancedView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::Advanced, context, parent),
      m_combo(new CLocalDeviceCombo(context.doc)),
      m_upgrade(PageButton("Upgrade", "upgrade")),
      m_reset(PageButton("Reset", "reset")),
      m_factory(PageButton("Reset", "factoryDefaults")),
      m_vlan(PageButton("Set VLAN Tags", "setVlan")),
      m_tos(PageButton("Set TOS Bits", "setTos")),
      m_isolation(new QCheckBox("Target Isolation")),
      m_sir(new QLineEdit),
      m_setSir(PageButton("Set", "setSir"))
{
    m_isolation->setObjectName("targetIsolation");
    m_sir->setObjectName("sir");

    auto* deviceBox = new QGroupBox("Selected Local Device");
    (new QVBoxLayout(deviceBox))->addWidget(m_combo);

    auto* qosBox = new QGroupBox("QoS Settings");
    auto* qosLayout = new QHBoxLayout(qosBox);
    qosLayout->addWidget(m_vlan);
    qosLayout->addWidget(m_tos);
    qosLayout->addStretch();

    auto* nniBox = new QGroupBox("NNI Settings");
    auto* nniLayout = new QGridLayout(nniBox);
    nniLayout->addWidget(m_isolation, 0, 0, 1, 3);
    nniLayout->addWidget(new QLabel("SIR Threshold (dB)"), 1, 0);
    nniLayout->addWidget(m_sir, 1, 1);
    nniLayout->addWidget(m_setSir, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(deviceBox);
    layout->addWidget(ActionBox("Upgrade Firmware", "Upgrade firmware for the selected local device.", m_upgrade));
    layout->addWidget(ActionBox("Reset Device", "Reset selected local device.", m_reset));
    layout->addWidget(
        ActionBox("Factory Defaults", "Reset selected local device with factory default settings.", m_factory));
    layout->addWidget(qosBox);
    layout->addWidget(nniBox);
    layout->addStretch();
    layout->addWidget(MakeStatusLabel());

    m_sir->installEventFilter(this);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &CAdvancedView::OnSelectDevice);
    connect(m_upgrade, &QPushButton::clicked, this, &CAdvancedView::OnUpgrade);
    // No confirmation: the worker reports what the device answered.
    connect(m_reset, &QPushButton::clicked, this, [this] { m_ctx.poster.Post(ui::ResetDevice{}); });
    connect(m_factory, &QPushButton::clicked, this, [this] { m_ctx.poster.Post(ui::FactoryDefaults{}); });
    connect(m_vlan, &QPushButton::clicked, this, [this] { m_ctx.poster.Post(ui::SetVLANTags{}); });
    connect(m_tos, &QPushButton::clicked, this, [this] { m_ctx.poster.Post(ui::SetTOSBits{}); });
    connect(m_isolation, &QCheckBox::clicked, this, &CAdvancedView::OnTargetIsolation);
    connect(m_setSir, &QPushButton::clicked, this, &CAdvancedView::OnSetSIR);
}

CAdvancedView::~CAdvancedView()
{
    DetachChildren();
}

bool CAdvancedView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sir && event->type() == QEvent::FocusIn) {
        m_ctx.doc.ClearNNIUpdated();  // refreshes leave the user's threshold alone
    }
    return CPageView::eventFilter(watched, event);
}

void CAdvancedView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    m_ctx.doc.SetNNIUpdated();
    RefreshAdvancedView();
}

void CAdvancedView::RefreshAdvancedView()
{
    m_combo->RefillFromDoc();
    UpdateControls();
}

void CAdvancedView::UpdateControls()
{
    const bool e = m_combo->count() > 0;
    m_reset->setEnabled(e);
    m_upgrade->setEnabled(e && m_ctx.doc.Prefs().upgradeCapability != 0);
    m_factory->setEnabled(e);
    m_vlan->setEnabled(e);
    m_tos->setEnabled(e);
    m_isolation->setEnabled(e);
    if (m_ctx.doc.IsNNIUpdated()) {
        if (m_ctx.doc.GetNNIEnabled() != 0) {
            m_isolation->setChecked(e);
            m_setSir->setEnabled(e);
            m_sir->setEnabled(e);
            m_sir->setText(QString::fromStdString(m_ctx.doc.GetSIRText()));
        } else {
            m_isolation->setChecked(false);
            m_setSir->setEnabled(false);
            m_sir->setEnabled(false);
        }
    }
    m_combo->setEnabled(e);
    m_combo->update();
}

void CAdvancedView::OnSelectDevice()
{
    m_ctx.doc.SetNNIUpdated();
}

void CAdvancedView::OnUpgrade()
{
    if (m_combo->count() == 0) {
        m_ctx.prompt.ShowMessage("No local devices found.", "Firmware Upgrade", QMessageBox::Warning);
        return;
    }
    const auto firmware = m_ctx.files.OpenFile("Select Firmware Image", "Firmware Image Files (*.nvm)");
    if (!firmware) {
        return;
    }
    const auto pib = m_ctx.files.OpenFile("Select PIB File", "PIB File (*.pib)");
    if (!pib) {
        return;
    }
    m_ctx.poster.Post(ui::UpgradeFirmware{firmware->toStdString(), pib->toStdString()});
}

void CAdvancedView::OnTargetIsolation()
{
    const bool on = m_isolation->isChecked();
    m_setSir->setEnabled(on);
    m_sir->setEnabled(on);
    if (!on) {
        m_ctx.poster.Post(ui::SetNNIConfig{"0", ""});
    }
    m_ctx.doc.ClearNNIUpdated();
}

void CAdvancedView::OnSetSIR()
{
    m_ctx.poster.Post(ui::SetNNIConfig{"1", m_sir->text().toStdString()});
    m_ctx.doc.SetNNIUpdated();
}
