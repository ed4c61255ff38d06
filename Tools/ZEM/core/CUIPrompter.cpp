#include "CUIPrompter.h"

#include <algorithm>

bool CUIPrompter::Show(const sMessageBox& box)
{
    auto answer = std::make_shared<CBoxAnswer>();
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled) {
            return false;
        }
        m_open.push_back(answer);
    }
    m_bridge.ShowBox(box, answer);
    const bool yes = answer->Wait();
    std::lock_guard guard(m_lock);
    m_open.erase(std::remove(m_open.begin(), m_open.end(), answer), m_open.end());
    return yes;
}

void CUIPrompter::Cancel()
{
    std::vector<std::shared_ptr<CBoxAnswer>> open;
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
        open = m_open;
    }
    for (const auto& answer : open) {
        answer->Answer(false);
    }
}
