#include "CScanOptionsPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "CUpDownCtrl.h"

CScanOptionsPage::CScanOptionsPage(ePage kind, const sPageContext& context, QWidget* parent)
    : CPageView(kind, context, parent),
      m_autoScan(new QCheckBox("Auto Scan (Periodically scans for local and remote devices.)")),
      m_interval(new QLineEdit),
      m_spin(new CUpDownCtrl)
{
    m_autoScan->setObjectName("autoScan");
    m_interval->setObjectName("interval");
    m_interval->setReadOnly(true);
    m_interval->setMaximumWidth(60);
    m_spin->setObjectName("spin");

    auto* box = new QGroupBox("Scan Options");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(m_autoScan);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Scan Interval:"));
    row->addWidget(m_interval);
    row->addWidget(m_spin);
    row->addWidget(new QLabel("sec"));
    row->addStretch();
    boxLayout->addLayout(row);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch();
    layout->addWidget(MakeStatusLabel());

    connect(m_autoScan, &QCheckBox::clicked, this, [this] { OnAutoScan(); });
    connect(m_spin, &CUpDownCtrl::DeltaPos, this, [this](int pos, int delta) { OnIntervalSpin(pos, delta); });
}

void CScanOptionsPage::ShowOptions(int intervalMs, bool on)
{
    const int seconds = intervalMs / 1000;
    m_spin->SetRange(kMinSeconds, kMaxSeconds);
    m_spin->SetPos(seconds);
    m_interval->setText(QString::number(seconds));
    m_autoScan->setChecked(on);
    OnAutoScan();
}

int CScanOptionsPage::GetIntervalMs() const
{
    const QString text = m_interval->text();
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit() && digits < 9) {
        ++digits;
    }
    return digits == 0 ? 0 : text.left(digits).toInt() * 1000;
}

bool CScanOptionsPage::OnIntervalSpin(int pos, int delta)
{
    for (const int end : {kMinSeconds, kMaxSeconds}) {
        if ((end == kMinSeconds && pos <= end && delta <= -1) || (end == kMaxSeconds && pos >= end && delta >= 1)) {
            m_interval->setText(QString::number(end));
            OnSpinEnd(end);
            return false;
        }
    }
    const int interval = (pos + delta) * 1000;
    OnIntervalChanged(interval);
    m_interval->setText(QString::number(interval / 1000));
    return true;
}
