#pragma once
// The core's way to the windows in the program: every call is queued to
// the main window on the GUI thread and returns at once, from any thread.
// Before the window is attached, and after it is detached, calls find
// nothing (a box is then answered "No").

#include <functional>
#include <mutex>

#include "core/IUiBridge.h"

class CMainFrame;

class CQtUiBridge : public IUiBridge
{
public:
    CQtUiBridge() = default;
    CQtUiBridge(const CQtUiBridge&) = delete;
    CQtUiBridge& operator=(const CQtUiBridge&) = delete;

    void Attach(CMainFrame* frame);
    void Detach() { Attach(nullptr); }
    // Where relaunch requests go (the launcher), from the thread that reports the loss.
    void SetRelaunch(std::function<void()> relaunch);
    // Asks the main window to close.
    void CloseMainWindow();

    void RefreshViews() override;
    void StatusText(const std::string& text) override;
    void APConfigReady() override;
    void RequestRelaunch() override;
    void ShowBox(const sMessageBox& box, std::shared_ptr<CBoxAnswer> answer) override;

private:
    // Queues `call` to the frame; false when none is attached.
    bool Queue(std::function<void(CMainFrame&)> call);

    std::mutex m_lock;
    CMainFrame* m_frame = nullptr;          // guarded by m_lock
    std::function<void()> m_relaunch;       // guarded by m_lock
};
