#include "DeviceServerModule/CHalvexDlg.h"

#include <algorithm>
#include <thread>

#include <poll.h>
#include <time.h>

#include "DeviceServerModule/CDeviceServerIPC.h"

namespace {

std::int64_t ClockMilliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

bool CHalvexDlg::OnTimer(int& tickCount, int clientCount, int ticksBeforeCheck)
{
    if (tickCount > ticksBeforeCheck) {
        if (clientCount <= 0) {
            return true;
        }
        tickCount = 0;
    }
    ++tickCount;
    return false;
}

std::int64_t CHalvexDlg::SuspendedMilliseconds()
{
    // Boot time counts suspended time, monotonic time does not.
    return ClockMilliseconds(CLOCK_BOOTTIME) - ClockMilliseconds(CLOCK_MONOTONIC);
}

void CHalvexDlg::Ending() const
{
    if (m_options.ending) {
        m_options.ending();
    }
}

void CHalvexDlg::EndPath(std::chrono::milliseconds pause)
{
    Ending();
    m_server.DisconnectDefaultPipe();
    std::this_thread::sleep_for(pause);
}

CHalvexDlg::EndReason CHalvexDlg::RunModal(std::vector<int> cancelFds, int serverEndedFd)
{
    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now() + m_options.tick;
    std::int64_t suspended = SuspendedMilliseconds();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
        std::vector<pollfd> fds{{serverEndedFd, POLLIN, 0}};
        for (const int fd : cancelFds) {
            fds.push_back({fd, POLLIN, 0});
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            Ending();
            return EndReason::ServerEnded;
        }
        if (ready > 0 && std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& p) { return (p.revents & POLLIN) != 0; })) {
            EndPath(m_options.cancelEndPause);
            return EndReason::Cancelled;
        }
        if (Clock::now() < nextTick) {
            continue;
        }
        nextTick += m_options.tick;
        // After a suspend the loop wakes late; do not fire the missed ticks in a burst.
        if (nextTick < Clock::now()) {
            nextTick = Clock::now() + m_options.tick;
        }

        const std::int64_t nowSuspended = SuspendedMilliseconds();
        if (nowSuspended - suspended > m_options.resumeJump.count()) {
            EndPath(m_options.cancelEndPause);
            return EndReason::Resumed;
        }
        suspended = nowSuspended;

        m_server.ReportLosses();
        if (OnTimer(m_tickCount, m_server.GetClientCount(), m_options.ticksBeforeCheck)) {
            EndPath(m_options.timerEndPause);
            return EndReason::NoClient;
        }
    }
}
