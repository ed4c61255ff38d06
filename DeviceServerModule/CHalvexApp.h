#pragma once
// The device server program: one instance at a time, the capture-library
// check, the pipe server on its own thread, and the run loop until it ends.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "DeviceServerModule/CDeviceServerIPC.h"
#include "DeviceServerModule/CHalvexDlg.h"
#include "DeviceServerModule/ProgramFile.h"
#include "DeviceServerModule/RightsTexts.h"
#include "platform/PcapVersion.h"

class CBasePcapWrapper;

class CHalvexApp {
public:
    // How long a start waits for the server that is ending to end: within
    // the 9 s in which a client that started it reads why it gave no server
    // (2 s before it connects, 2 s looking for the pipe, 5 s for the reason).
    static constexpr std::chrono::milliseconds kEndingWait{8000};
    // How often the wait looks again at what the holder's record says.
    static constexpr std::chrono::milliseconds kEndingSlice{50};

    struct Options {
        CDeviceServerIPC::Options server;
        CHalvexDlg::Options dialog;
        // Longest wait for "DeviceServerMutex" before this instance gives way
        // to the server that holds it, unless that one is ending.
        std::chrono::milliseconds instanceWait{100};
        // Longest further wait for a server that holds the mutex while it ends.
        std::chrono::milliseconds endingWait{kEndingWait};
        // Runs on the calling thread once every interface is open and before
        // any thread of the server starts: where the program gives up the
        // rights that only opening needs.
        std::function<void()> adaptersOpened;
        // Runs once this instance holds the mutex, before its start line:
        // the one server in charge may start its log anew here.
        std::function<void()> instanceOwned;
        // Whether the program holds the raw-frame rights while it opens the
        // interfaces; unset counts as held.
        std::function<bool()> rawFrameRightsHeld;
        // The program's own file, and the user who runs it with his private
        // group (asked only when needed: a look-up may be slow), named in
        // the commands that give it its rights.
        sProgramFile program;
        std::function<sRightsUser()> rightsUser;
    };

    static constexpr char kMutexName[] = "DeviceServerMutex";
    static constexpr int kExitOk = 0;
    static constexpr int kExitNoCaptureLibrary = 1;
    // A start refused for its rights (setuid, or raw-frame rights from a file
    // that is not the user's): the same code as a failed capture-library check.
    static constexpr int kExitRefused = 1;
    // A pipe the server cannot make (its path too long, the name another
    // program's): it ends once it has said so, having served no one.
    static constexpr int kExitCannotServe = 1;
    // The server that was ending still held the mutex after endingWait.
    static constexpr int kExitEndingServerStayed = 1;

    CHalvexApp(CBasePcapWrapper& pcap, Options options);
    ~CHalvexApp();
    CHalvexApp(const CHalvexApp&) = delete;
    CHalvexApp& operator=(const CHalvexApp&) = delete;

    // Runs the server until an ending path; returns the exit code. `cancelFd`
    // (the program's signalfd) takes the Cancel path when readable; -1 for none.
    int Run(int cancelFd);
    // Takes the Cancel path from another thread, as a signal would.
    void PostCancel();
    // Why the last Run ended, when it got as far as serving.
    [[nodiscard]] std::optional<CHalvexDlg::EndReason> LastEndReason() const { return m_endReason; }

    // The capture library passes when it is libpcap 1.0 or later, read from
    // its version text ("libpcap version 1.10.3 (...)").
    [[nodiscard]] static bool IsPcapVersionSupported(std::string_view versionText)
    {
        return ::IsPcapVersionSupported(versionText);
    }
    [[nodiscard]] static bool IsPcapInstalled();

    // The line of a start that waited `waited` in vain for the server with
    // process id `pid` to end.
    [[nodiscard]] static std::string EndingServerStayedLine(long pid, std::chrono::milliseconds waited);

    // Why no interface could be opened, for the log line that clients pass
    // on to the user: no interface found, the rights missing (with the
    // commands that give them to `user`), or each interface's own error.
    [[nodiscard]] static std::string NoInterfaceReason(std::size_t listed, bool rightsHeld,
                                                       const sProgramFile& program, const sRightsUser& user);

private:
    CBasePcapWrapper& m_pcap;
    const Options m_options;
    int m_cancelEvent = -1;   // eventfd written by PostCancel
    std::optional<CHalvexDlg::EndReason> m_endReason;
};
