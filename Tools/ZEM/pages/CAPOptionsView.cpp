#include "CAPOptionsView.h"

#include <QCheckBox>

#include "CUpDownCtrl.h"
#include "IFrameTimers.h"
#include "core/CZEMDoc.h"

CAPOptionsView::CAPOptionsView(const sPageContext& context, QWidget* parent)
    : CScanOptionsPage(ePage::APOptions, context, parent)
{
}

CAPOptionsView::~CAPOptionsView()
{
    DetachChildren();
    m_ctx.doc.SetAPPollInterval(GetIntervalMs());
}

void CAPOptionsView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    ShowOptions(m_ctx.doc.GetAPPollInterval(), m_ctx.doc.GetAPManagement() != 0);
}

void CAPOptionsView::OnAutoScan()
{
    if (m_autoScan->isChecked()) {
        const int interval = GetIntervalMs();
        m_ctx.doc.SetAPPollInterval(interval);
        m_ctx.doc.StartAPTimerThread();
        m_ctx.doc.StartPollingForAPLocalDevices(interval);
        m_ctx.timers->RestartTimer(kAPPollTimer, interval);
        m_spin->setEnabled(true);
        m_ctx.doc.SetAPManagement(1);
    } else {
        m_ctx.timers->StopTimer(kAPPollTimer);
        m_ctx.doc.SetAPManagement(0);
        m_spin->setEnabled(false);
        m_ctx.doc.StopPollingForLocalAPDevices();
    }
}

void CAPOptionsView::OnIntervalChanged(int intervalMs)
{
    m_ctx.doc.SetAPPollInterval(intervalMs);
}
