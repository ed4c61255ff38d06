#include "CPLCOptionsView.h"

#include <QCheckBox>

#include "CUpDownCtrl.h"
#include "IFrameTimers.h"
#include "core/CZEMDoc.h"

CPLCOptionsView::CPLCOptionsView(const sPageContext& context, QWidget* parent)
    : CScanOptionsPage(ePage::Options, context, parent)
{
}

CPLCOptionsView::~CPLCOptionsView()
{
    DetachChildren();
    m_ctx.doc.SetPLCPollInterval(GetIntervalMs());
}

void CPLCOptionsView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    ShowOptions(m_ctx.doc.GetPLCPollInterval(), m_ctx.doc.IsAutoScan());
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

void CPLCOptionsView::OnSpinEnd(int seconds)
{
    m_ctx.timers->RestartTimer(kScanTimer, seconds * 1000);
}

void CPLCOptionsView::OnIntervalChanged(int intervalMs)
{
    m_ctx.doc.SetPLCPollInterval(intervalMs);
    m_ctx.timers->RestartTimer(kScanTimer, intervalMs);
}
