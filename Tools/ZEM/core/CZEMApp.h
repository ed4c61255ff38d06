#pragma once
// The application's core: the two poll locks that keep scans and
// access-point polls one at a time (also across running copies of the
// program), the device-server-ready flag, and the start and stop steps that
// open and close the log.

#include <atomic>
#include <functional>

#include "platform/CThread.h"

class CDeviceHistory;
class CWinLog;

// The banners that open and close every log.
inline constexpr const char* kStartedBanner = "******* Morvaine Lumenar - Started ***********";
inline constexpr const char* kClosedBanner = "******* Morvaine Lumenar - Closed ***********";

class CZEMApp
{
public:
    // Opens "PLC_MUTEX" and "AP_MUTEX" through `threads` (the process-wide CThread by default).
    explicit CZEMApp(CThread* threads = nullptr);
    ~CZEMApp();
    CZEMApp(const CZEMApp&) = delete;
    CZEMApp& operator=(const CZEMApp&) = delete;

    // One try of the poll lock, never a wait: false while a poll of this or
    // another running copy holds it. The thread that took it releases it.
    [[nodiscard]] bool TryLockPLC() { return TryLock(m_plcMutex, m_plcHeld); }
    void UnlockPLC() { Unlock(m_plcMutex, m_plcHeld); }
    [[nodiscard]] bool IsPLCLocked() const { return m_plcHeld.load(); }
    [[nodiscard]] bool TryLockAP() { return TryLock(m_apMutex, m_apHeld); }
    void UnlockAP() { Unlock(m_apMutex, m_apHeld); }
    [[nodiscard]] bool IsAPLocked() const { return m_apHeld.load(); }

    // Set by the device-server launcher once it has connected; scans and
    // access-point poll starts are refused while it is false.
    void SetDeviceServerReady(bool ready) { m_deviceServerReady = ready; }
    [[nodiscard]] bool IsDeviceServerReady() const { return m_deviceServerReady.load(); }

    // Start-up: the data folder (with its parents) and the vendor list, the
    // log with its first line, then the history's first read, so a damaged
    // history is logged at the start. Lines logged before are dropped.
    // `openHistory` makes the history (the process-wide one by default).
    CDeviceHistory& StartCore(CWinLog& log, const std::function<CDeviceHistory&()>& openHistory = {});
    // The last line, then the log is closed.
    void StopCore(CWinLog& log);

private:
    bool TryLock(HMUTEX mutex, std::atomic<bool>& held);
    void Unlock(HMUTEX mutex, std::atomic<bool>& held);

    CThread& m_threads;
    HMUTEX m_plcMutex = nullptr;
    HMUTEX m_apMutex = nullptr;
    std::atomic<bool> m_plcHeld{false};
    std::atomic<bool> m_apHeld{false};
    std::atomic<bool> m_deviceServerReady{false};
};
