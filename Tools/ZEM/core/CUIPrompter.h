#pragma once
// Shows a message box through the bridge and waits for its answer, until
// shutdown answers every open box with "No" and refuses new ones.

#include <memory>
#include <mutex>
#include <vector>

#include "IUiBridge.h"

class CUIPrompter
{
public:
    explicit CUIPrompter(IUiBridge& bridge) : m_bridge(bridge) {}
    CUIPrompter(const CUIPrompter&) = delete;
    CUIPrompter& operator=(const CUIPrompter&) = delete;

    // True for Yes (OK). After Cancel: false at once, nothing shown.
    bool Show(const sMessageBox& box);
    // Answers every open box with "No"; later boxes are not shown.
    void Cancel();

private:
    IUiBridge& m_bridge;
    std::mutex m_lock;
    bool m_cancelled = false;                        // guarded by m_lock
    std::vector<std::shared_ptr<CBoxAnswer>> m_open;  // guarded by m_lock
};
