#pragma once
// Starts the device server and connects to it, on the launcher's own
// thread: at start-up, and again each time the device logic reports the
// server gone (one relaunch at a time; a loss reported during a relaunch
// gives one more). Waits end at once when the program closes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CUIPrompter.h"
#include "platform/PathChanger.h"
#include "platform/ServerReason.h"

class CWinLog;
class CZEMApp;
class CZEMDoc;
class IDeviceLogic;
class IUiBridge;

inline constexpr const char* kLaunchingStatus = "Launching Device Server...";
// Why each file passed over was not started follows the text.
inline constexpr const char* kServerMissingText = "Device Server not found. Please re-install the application.";
inline constexpr const char* kServerMissingCaption = "Module missing";
// The box after the last failed attempt; when the last attempt's start says
// why it gave no server (no program there, or the line the program wrote
// on its standard error), the reason and where it came from follow the text,
// after why each file passed over (another user can change it) was not started.
inline constexpr const char* kServerFailedText = "Failed to start Device Server.";
// The box when the server that answered could open no network interface;
// the reason from its own run in its log and the log's path follow the text.
inline constexpr const char* kServerNoInterfaceText = "The Device Server could open no network interface: ";
inline constexpr const char* kServerNoInterfaceCaption = "Device Server";

struct sLauncherTimings
{
    std::chrono::milliseconds beforeStart{1000};  // before the program is started
    std::chrono::milliseconds beforeInit{2000};   // before the first connection
    int attempts = 4;
};

// How the device server program is found and started, and what its start
// and the server talked to tell (tests give fakes).
struct sProgramStarter
{
    std::function<bool(const std::string& path)> isFile;  // default: a regular file
    // Who besides root and this user can change what `path` names; a file
    // someone can is not started. Default: WhoElseCanChange, this user allowed.
    std::function<sPathChanger(const std::string& path)> judge;
    std::function<int(const std::string& path)> start;    // default: COSCalls::StartProgram
    // Why the latest `start` gave no server; default: COSCalls' GetStartReason.
    std::function<sServerReason()> startReason;
    // Why the server connected to opens no interface; default: COSCalls' GetNoInterfaceReason.
    std::function<sServerReason()> noInterfaceReason;
};

// `starter` with the real step in place of each one it leaves unset.
[[nodiscard]] sProgramStarter WithRealSteps(sProgramStarter starter);

class CDeviceServerLauncher
{
public:
    // `exeFolder`: the program's folder, where the server is sought;
    // `closeWindow`: asks the main window to close (from the launcher's
    // thread); `onReady`: runs on the launcher's thread once a launch connected.
    CDeviceServerLauncher(IDeviceLogic& logic, CZEMApp& app, CZEMDoc& doc, IUiBridge& bridge, CWinLog& log,
                          std::string exeFolder, std::function<void()> closeWindow,
                          std::function<void()> onReady = {}, sLauncherTimings timings = {},
                          sProgramStarter starter = {});
    // Stops and joins.
    ~CDeviceServerLauncher();
    CDeviceServerLauncher(const CDeviceServerLauncher&) = delete;
    CDeviceServerLauncher& operator=(const CDeviceServerLauncher&) = delete;

    // The first launch, on the launcher's own thread.
    void Start();
    // From any thread (the device logic's pipe reader among them); returns
    // at once. Runs after the launch in progress, if any; requests made
    // meanwhile count once.
    void RequestRelaunch();
    // Ends waits, answers an open box "No", lets a device call in progress
    // return and joins. Later requests are dropped.
    void Stop();

    // Where the server is sought, in order: the "common" folder beside the
    // program's folder, then the program's folder.
    static std::vector<std::string> Candidates(const std::string& exeFolder);

    // One launch: up to `attempts` tries; true once connected.
    bool LaunchDeviceServer();
    // Starts the first candidate that is a file no user but root and this
    // one can change (one that others can is logged and passed over); false
    // (after the "Module missing" box, naming each file passed over and who
    // can change it) when there is none.
    bool LaunchDeviceServerProgram();

    // After a launch that connected: when the server it talks to could open
    // no network interface, a log line, and the first time one box (not
    // waited for) with the reason and the command that gives it its rights.
    void ReportServerProblem();

private:
    void Run();
    // That no candidate is there, naming each missing one; nothing where
    // each was there and passed over.
    sServerReason NoProgramReason() const;
    // False when the launcher stops during the wait.
    bool Wait(std::chrono::milliseconds time);
    bool Stopping() const;

    IDeviceLogic& m_logic;
    CZEMApp& m_app;
    CZEMDoc& m_doc;
    CWinLog& m_log;
    IUiBridge& m_bridge;
    CUIPrompter m_prompter;
    const std::string m_exeFolder;
    const std::function<void()> m_closeWindow;
    const std::function<void()> m_onReady;
    const sLauncherTimings m_timings;
    sProgramStarter m_starter;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;         // guarded by m_lock
    bool m_relaunchWanted = false;   // guarded by m_lock
    bool m_problemShown = false;     // the launcher's thread only
    bool m_programFound = false;     // the launcher's thread only: the last attempt found a program
    // The launcher's thread only, of the last attempt: the candidates that
    // were no file, and why each file passed over was not started.
    std::vector<std::string> m_missing;
    std::vector<sServerReason> m_passedOver;
    std::thread m_thread;
};
