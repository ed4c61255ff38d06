#pragma once
// The device server's headless run loop: the 2000 ms tick with its client
// checks and its report of lost frames and counted faults, and the ending
// paths (no client, resume from suspend, a signal).

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class CDeviceServerIPC;

class CHalvexDlg {
public:
    struct Options {
        std::chrono::milliseconds tick{2000};
        // Ticks before the first client check: the check falls on tick 7
        // (14 s after start), then every 6 ticks (12 s) while clients stay.
        int ticksBeforeCheck = 5;
        std::chrono::milliseconds timerEndPause{1000};    // after no client was found
        std::chrono::milliseconds cancelEndPause{2000};   // after a signal or a resume
        // Growth of suspended time between two ticks that counts as a resume.
        std::chrono::milliseconds resumeJump{1000};
        // Runs first on every ending path, before the loop closes the
        // registration pipe: where the server says that it is ending.
        std::function<void()> ending;
    };

    enum class EndReason {
        NoClient,
        Resumed,
        Cancelled,
        ServerEnded,
    };

    CHalvexDlg(CDeviceServerIPC& server, Options options) : m_server(server), m_options(options) {}

    // Runs until an ending path is taken. Any of `cancelFds` (a signalfd, an
    // eventfd) becoming readable takes the Cancel path; `serverEndedFd`
    // becoming readable means the accept loop has ended. -1 for none.
    EndReason RunModal(std::vector<int> cancelFds, int serverEndedFd);

    // One tick: true when the check finds no client, which ends the program.
    // Pure over the tick count so the timing is testable without waiting.
    [[nodiscard]] static bool OnTimer(int& tickCount, int clientCount, int ticksBeforeCheck);

    // Time the machine spent suspended since boot, in milliseconds.
    [[nodiscard]] static std::int64_t SuspendedMilliseconds();

private:
    void Ending() const;
    void EndPath(std::chrono::milliseconds pause);

    CDeviceServerIPC& m_server;
    const Options m_options;
    int m_tickCount = 0;
};
