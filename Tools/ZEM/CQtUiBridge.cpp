#include "CQtUiBridge.h"

#include <QMetaObject>
#include <QString>

#include "CMainFrame.h"

void CQtUiBridge::Attach(CMainFrame* frame)
{
    std::lock_guard guard(m_lock);
    m_frame = frame;
}

void CQtUiBridge::SetRelaunch(std::function<void()> relaunch)
{
    std::lock_guard guard(m_lock);
    m_relaunch = std::move(relaunch);
}

bool CQtUiBridge::Queue(std::function<void(CMainFrame&)> call)
{
    std::lock_guard guard(m_lock);
    if (m_frame == nullptr) {
        return false;
    }
    // The frame is the context: a call queued for a frame that is gone is dropped.
    CMainFrame* frame = m_frame;
    QMetaObject::invokeMethod(frame, [frame, call = std::move(call)] { call(*frame); }, Qt::QueuedConnection);
    return true;
}

void CQtUiBridge::CloseMainWindow()
{
    Queue([](CMainFrame& frame) { frame.close(); });
}

void CQtUiBridge::RefreshViews()
{
    Queue([](CMainFrame& frame) { frame.OnRefreshViews(); });
}

void CQtUiBridge::StatusText(const std::string& text)
{
    Queue([text = QString::fromStdString(text)](CMainFrame& frame) { frame.OnStatusText(text); });
}

void CQtUiBridge::APConfigReady()
{
    Queue([](CMainFrame& frame) { frame.OnAPConfigReady(); });
}

void CQtUiBridge::RequestRelaunch()
{
    std::function<void()> relaunch;
    {
        std::lock_guard guard(m_lock);
        relaunch = m_relaunch;
    }
    if (relaunch) {
        relaunch();
    }
}

void CQtUiBridge::ShowBox(const sMessageBox& box, std::shared_ptr<CBoxAnswer> answer)
{
    if (!Queue([box, answer](CMainFrame& frame) { frame.ShowBox(box, answer); })) {
        answer->Answer(false);
    }
}
