#include "CZEMApp.h"

#include "CDeviceHistory.h"
#include "CUtilities.h"
#include "CWinLog.h"

namespace {

HMUTEX OpenPollMutex(CThread& threads, const char* name)
{
    HMUTEX mutex = threads.CreateNamedMutex(name);
    if (mutex != nullptr) {
        threads.UnlockMutex(mutex);  // made owned when it was new; not locked at start
    }
    return mutex;
}

} // namespace

CZEMApp::CZEMApp(CThread* threads) : m_threads(threads != nullptr ? *threads : CThread::GetInstance())
{
    m_plcMutex = OpenPollMutex(m_threads, "PLC_MUTEX");
    m_apMutex = OpenPollMutex(m_threads, "AP_MUTEX");
}

CZEMApp::~CZEMApp()
{
    for (HMUTEX mutex : {m_plcMutex, m_apMutex}) {
        if (mutex != nullptr) {
            m_threads.CloseMutex(mutex);
        }
    }
}

bool CZEMApp::TryLock(HMUTEX mutex, std::atomic<bool>& held)
{
    // Without the mutex (no runtime folder) only this process is kept to one poll.
    if (mutex == nullptr) {
        bool expected = false;
        return held.compare_exchange_strong(expected, true);
    }
    if (held.load() || m_threads.LockMutexFor(mutex, 0) != 0) {
        return false;
    }
    held = true;
    return true;
}

void CZEMApp::Unlock(HMUTEX mutex, std::atomic<bool>& held)
{
    if (!held.load()) {
        return;
    }
    held = false;
    if (mutex != nullptr) {
        m_threads.UnlockMutex(mutex);
    }
}

CDeviceHistory& CZEMApp::StartCore(CWinLog& log, const std::function<CDeviceHistory&()>& openHistory)
{
    CUtilities::EnsureDataFolder();
    CUtilities::LoadOUIList();
    log.Open(CUtilities::GetLogFilePath(), CUtilities::GetOptionsIniPath());
    log.Log(0, kStartedBanner);
    // Read after the log opened: a damaged history's line would go nowhere before.
    return openHistory ? openHistory() : CDeviceHistory::GetInstance();
}

void CZEMApp::StopCore(CWinLog& log)
{
    log.Log(0, kClosedBanner);
    log.Close();
}
