#pragma once
// The worker on which the main program runs device work: every scan and
// every device operation a page asks for, one at a time, each result shown
// in a box the worker waits on. Requests posted meanwhile queue behind it
// (a scan and an access-point poll each at most once); access-point polls
// run on a second small worker.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "IUiBridge.h"
#include "UIRequests.h"

class CUIPrompter;
class CWinLog;
class CZEMApp;
class CZEMDoc;

// The operations whose results the user sees in a box.
enum class eUIOperation
{
    SetLocalNetworkName,
    SetAllNetworkName,
    UpgradeFirmware,
    EnterPassword,
    AddDevice,
    SetMulticast,
    ResetDevice,
    FactoryDefaults,
    SetVLANTags,
    SetTOSBits,
    SetNNIConfig,
    ReadAPConfig,
    SaveAPConfig,
};

// What follows a result: its box (none for some) and whether the network
// is refreshed (the remote list emptied and a scan run) after it.
struct sResultOutcome
{
    std::optional<sMessageBox> box;
    bool refreshNetwork = false;
};

class CUIThread
{
public:
    CUIThread(CZEMDoc& doc, CZEMApp& app, IUiBridge& bridge, CUIPrompter& prompter, CWinLog& log);
    // Stops and joins both workers.
    ~CUIThread();
    CUIThread(const CUIThread&) = delete;
    CUIThread& operator=(const CUIThread&) = delete;

    void Start();
    // From any thread; never waits for the work. Dropped after Stop, and a
    // scan or access-point poll already waiting is not queued again.
    void Post(UIRequest request);
    // Answers an open box with "No", drops what waits and tells both
    // workers to end after what they run; waits for nothing, so a window's
    // close calls it and goes at once. Nothing posted runs after it.
    void RequestStop();
    // RequestStop, then waits for the running requests to end and joins
    // both workers. Not from a worker itself.
    void Stop();
    // Waits until nothing runs or waits on either worker (tests).
    void WaitUntilIdle();

    // The scan reads under the PLC poll lock: 0 when every step ran, else
    // the failing step's result; 1 when another poll held the lock.
    int PollPLCDevices();

    // The box and follow-up of an operation's result.
    static sResultOutcome ResultOutcome(eUIOperation operation, int result);

private:
    struct sHandler;

    void RunRequests();
    void RunAPPolls();
    bool Stopping() const;
    // Shows the outcome's box, then refreshes the network when it says so.
    void Conclude(eUIOperation operation, int result);
    void Scan(bool poll = true);
    void GetLocalAndRemoteAPDevices();

    void OnSetNNIConfig(const ui::SetNNIConfig& request);
    void OnReadAPConfig();
    void OnSaveAPConfig(const ui::SaveAPConfig& request);

    CZEMDoc& m_doc;
    CZEMApp& m_app;
    IUiBridge& m_bridge;
    CUIPrompter& m_prompter;
    CWinLog& m_log;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<UIRequest> m_queue;  // guarded by m_lock
    bool m_scanQueued = false;      // guarded by m_lock
    bool m_apPollQueued = false;    // guarded by m_lock
    bool m_running = false;         // guarded by m_lock: a request runs
    bool m_apRunning = false;       // guarded by m_lock: a poll runs
    bool m_stopping = false;        // guarded by m_lock
    std::thread m_worker;
    std::thread m_apWorker;
};
