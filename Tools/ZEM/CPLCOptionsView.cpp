#include "CPLCOptionsView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "CUpDownCtrl.h"
#include "IFrameTimers.h"
#include "core/CZEMDoc.h"

namespace {
constexpr int kMinSeconds = 2;
constexpr int kMaxSeconds = 60;
} // namespace

CPLCOptionsView::CPLCOptionsView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::Options, context, parent),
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

    connect(m_autoScan, &QCheckBox::clicked, this, &CPLCOptionsView::OnAutoScan);
    connect(m_spin, &CUpDownCtrl::DeltaPos, this, [this](int pos, int delta) { OnIntervalSpin(pos, delta); });
}

CPLCOptionsView::~CPLCOptionsView()
{
    DetachChildren();
    m_ctx.doc.SetPLCPollInterval(GetIntervalMs());
}

void CPLCOptionsView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    const int seconds = m_ctx.doc.GetPLCPollInterval() / 1000;
    m_spin->SetRange(kMinSeconds, kMaxSeconds);
    m_spin->SetPos(seconds);
    m_interval->setText(QString::number(seconds));
    m_autoScan->setChecked(m_ctx.doc.IsAutoScan());
    OnAutoScan();
}

int CPLCOptionsView::GetIntervalMs() const
{
    const QString text = m_interval->text();
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit() && digits < 9) {
        ++digits;
    }
    return digits == 0 ? 0 : text.left(digits).toInt() * 1000;
}

void CPLCOptionsView::OnAutoScan()
{
    if (m_autoScan->isChecked()) {
        const int interval = GetIntervalMs();
        m_ctx.doc.SetPLCPollInterval(interval);
        m_ctx.timers->RestartTimer(kScanTimer, interval);
        m_spin->setEnabled(true);
        m_ctx.doc.SetAutoScan(true);
    } else {
        m_ctx.timers->StopTimer(kScanTimer);
        m_ctx.doc.SetAutoScan(false);
        m_spin->setEnabled(false);
    }
}

bool CPLCOptionsView::OnIntervalSpin(int pos, int delta)
{
    // At an end the step is refused and the timer runs at that end, the
    // document's interval untouched.
    if (pos <= kMinSeconds && delta <= -1) {
        m_interval->setText(QString::number(kMinSeconds));
        m_ctx.timers->RestartTimer(kScanTimer, kMinSeconds * 1000);
        return false;
    }
    if (pos >= kMaxSeconds && delta >= 1) {
        m_interval->setText(QString::number(kMaxSeconds));
        m_ctx.timers->RestartTimer(kScanTimer, kMaxSeconds * 1000);
        return false;
    }
    const int interval = (pos + delta) * 1000;
    m_ctx.doc.SetPLCPollInterval(interval);
    m_ctx.timers->RestartTimer(kScanTimer, interval);
    m_interval->setText(QString::number(interval / 1000));
    return true;
}
