#include "CAdaptivePoll.h"

#include <algorithm>

void CAdaptivePoll::Learn(std::chrono::nanoseconds waited)
{
    if (waited <= m_window) {
        return;   // found while looking: the window is right
    }
    if (waited <= m_limits.longest) {
        // It came soon after the window ended: a longer one would have caught it.
        m_window = std::min(std::max(m_window * 2, m_limits.first), m_limits.longest);
        return;
    }
    // Later than any window would wait: halve it, and stop looking once it
    // falls below the first window.
    m_window /= 2;
    if (m_window < m_limits.first) {
        m_window = std::chrono::nanoseconds(0);
    }
}
