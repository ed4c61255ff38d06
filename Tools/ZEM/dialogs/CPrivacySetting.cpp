#include "CPrivacySetting.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "widgets/PageWidgets.h"

CPrivacySetting::CPrivacySetting(QWidget* parent)
    : QDialog(parent),
      m_nameEdit(new QLineEdit),
      m_useDefault(PageButton("Use Default (Public Network)", "useDefault")),
      m_setLocal(PageButton("Set Local Device Only", "setLocal")),
      m_setAll(PageButton("Set All Devices", "setAll"))
{
    setWindowTitle("Privacy Setting");
    m_nameEdit->setObjectName("networkName");
    m_nameEdit->setMaxLength(kNetworkNameMax);

    auto* nameBox = new QGroupBox("Private Network Name");
    auto* nameLayout = new QGridLayout(nameBox);
    nameLayout->addWidget(m_nameEdit, 0, 0);
    nameLayout->addWidget(m_useDefault, 0, 1);
    nameLayout->addWidget(
        PageText("Do not share the network name with others you do not want to be a part of this network."), 1, 0, 1, 2);
    nameLayout->addWidget(PageText("After setting the name above, choose how it will be applied below."), 2, 0, 1, 2);

    auto* placeBox = new QGroupBox("Place On This Network");
    auto* placeLayout = new QGridLayout(placeBox);
    placeLayout->addWidget(m_setLocal, 0, 0);
    placeLayout->addWidget(PageText("Only the device attached to this computer (the Local Device).\n"
                                    "(Isolates this computer from others):"),
                           0, 1);
    placeLayout->addWidget(m_setAll, 1, 0);
    placeLayout->addWidget(PageText("ALL devices whose password has been entered.\n"
                                    "(They communicate together but are isolated from devices with a different "
                                    "network name.)"),
                           1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameBox);
    layout->addWidget(placeBox);
}

QString CPrivacySetting::ReadNameEdit() const
{
    return m_nameEdit->text();
}

void CPrivacySetting::OnInitDialog()
{
    m_nameEdit->setText(m_name);
}

void CPrivacySetting::EnableControls(bool enable)
{
    for (QWidget* control : {static_cast<QWidget*>(m_nameEdit), static_cast<QWidget*>(m_useDefault),
                             static_cast<QWidget*>(m_setLocal), static_cast<QWidget*>(m_setAll),
                             static_cast<QWidget*>(this)}) {
        control->setEnabled(enable);
    }
}

void CPrivacySetting::done(int result)
{
    m_name = m_nameEdit->text();
    QDialog::done(result);
}
