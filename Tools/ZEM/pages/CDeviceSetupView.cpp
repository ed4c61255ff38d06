#include "CDeviceSetupView.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "widgets/CLocalDeviceCombo.h"
#include "IRequestPoster.h"
#include "widgets/PageWidgets.h"
#include "core/CZEMDoc.h"

CDeviceSetupView::CDeviceSetupView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::DeviceSetup, context, parent),
      m_combo(new CLocalDeviceCombo(context.doc)),
      m_name(new QLineEdit),
      m_useDefault(PageButton("Use Default (Public Network)", "useDefault")),
      m_setLocal(PageButton("Set Local Device", "setLocal")),
      m_setRemote(PageButton("Set Remote Device(s)", "setRemote")),
      m_setMulticast(PageButton("Set", "setMulticast"))
{
    m_name->setObjectName("networkName");

    auto* deviceBox = new QGroupBox("Selected Local Device");
    (new QVBoxLayout(deviceBox))->addWidget(m_combo);

    auto* nameBox = new QGroupBox("Private Network Name");
    auto* nameLayout = new QGridLayout(nameBox);
    nameLayout->addWidget(m_name, 0, 0);
    nameLayout->addWidget(new QLabel("OR"), 0, 1);
    nameLayout->addWidget(m_useDefault, 0, 2);
    nameLayout->addWidget(
        PageText("Do not share the network name with others you do not want to be a part of this network."), 1, 0,
        1, 3);
    nameLayout->addWidget(PageText("After setting the name above, choose how it will be applied below."), 2, 0, 1,
                          3);

    auto* placeBox = new QGroupBox("Place On This Network");
    auto* placeLayout = new QGridLayout(placeBox);
    placeLayout->addWidget(PageText("Only the device attached to this computer (the Local Device).\r\n"
                                    "(Isolates this computer from others):"),
                           0, 0);
    placeLayout->addWidget(m_setLocal, 0, 1);
    placeLayout->addWidget(new QLabel("OR"), 1, 0);
    placeLayout->addWidget(PageText("ALL devices whose password has been entered.\r\n(They communicate together "
                                    "but are isolated from devices with a different network name.)"),
                           2, 0);
    placeLayout->addWidget(m_setRemote, 2, 1);

    auto* multicastBox = new QGroupBox("Multicast Address");
    auto* multicastLayout = new QGridLayout(multicastBox);
    multicastLayout->addWidget(
        PageText("Set Multicast address for the selected local device. This will reboot the device."), 0, 0);
    multicastLayout->addWidget(m_setMulticast, 0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(deviceBox);
    layout->addWidget(nameBox);
    layout->addWidget(placeBox);
    layout->addWidget(multicastBox);
    layout->addStretch();
    layout->addWidget(MakeStatusLabel());

    m_name->installEventFilter(this);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &CDeviceSetupView::OnSelectDevice);
    connect(m_useDefault, &QPushButton::clicked, this, &CDeviceSetupView::OnUseDefault);
    connect(m_setLocal, &QPushButton::clicked, this, &CDeviceSetupView::OnSetLocalDevice);
    connect(m_setRemote, &QPushButton::clicked, this, &CDeviceSetupView::OnSetRemoteDevices);
    connect(m_setMulticast, &QPushButton::clicked, this, &CDeviceSetupView::OnSetMulticast);
}

CDeviceSetupView::~CDeviceSetupView()
{
    DetachChildren();
}

bool CDeviceSetupView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name && event->type() == QEvent::FocusIn) {
        m_refreshName = false;  // a refresh must not overwrite what the user types
    }
    return CPageView::eventFilter(watched, event);
}

void CDeviceSetupView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    RefreshSetupView();
    UpdateControls();
}

void CDeviceSetupView::RefreshSetupView()
{
    m_combo->RefillFromDoc();
    if (m_refreshName) {
        m_name->setText(m_combo->count() > 0 ? QString::fromStdString(m_ctx.doc.GetNetworkName()) : QString());
    }
    UpdateControls();
}

void CDeviceSetupView::UpdateControls()
{
    const bool e = m_combo->count() > 0;
    for (QWidget* control : {static_cast<QWidget*>(m_setLocal), static_cast<QWidget*>(m_setRemote),
                             static_cast<QWidget*>(m_setMulticast), static_cast<QWidget*>(m_name),
                             static_cast<QWidget*>(m_useDefault), static_cast<QWidget*>(m_combo)}) {
        control->setEnabled(e);
    }
    m_combo->update();
}

void CDeviceSetupView::OnSelectDevice()
{
    m_name->clear();
    m_refreshName = true;
}

void CDeviceSetupView::OnUseDefault()
{
    m_name->setFocus();
    m_refreshName = false;  // as the focus does, even when the window is not active
    m_name->setText(QString::fromStdString(m_ctx.doc.GetDefaultNetworkName()));
}

void CDeviceSetupView::OnSetLocalDevice()
{
    m_ctx.poster.Post(ui::SetLocalNetworkName{m_name->text().toStdString()});
}

void CDeviceSetupView::OnSetRemoteDevices()
{
    m_ctx.poster.Post(ui::SetAllNetworkName{m_name->text().toStdString()});
}

void CDeviceSetupView::OnSetMulticast()
{
    m_ctx.poster.Post(ui::SetMulticast{});
}
