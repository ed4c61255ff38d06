#include "DeviceServerModule/CHalvexApp.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pcap/pcap.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "DeviceServerModule/CDeviceServerWrapper.h"
#include "DeviceServerModule/CHolderRecord.h"
#include "DeviceServerModule/CMacClaims.h"
#include "DeviceServerModule/CNetworkInterfaceManager.h"
#include "DeviceServerModule/RightsTexts.h"
#include "platform/CDeviceServerLog.h"
#include "platform/COSCalls.h"
#include "platform/CPipe.h"
#include "platform/CRuntimeDir.h"
#include "platform/CThread.h"

namespace {

// Holds the named mutex for the life of one run.
class CInstanceLock {
public:
    explicit CInstanceLock(std::chrono::milliseconds wait)
    {
        auto& threads = CThread::GetInstance();
        m_mutex = threads.CreateNamedMutex(CHalvexApp::kMutexName);
        if (m_mutex == nullptr) {
            return;
        }
        // A new mutex is ours already; locking again then only nests.
        m_opened = true;
        m_owned = threads.LockMutexFor(m_mutex, static_cast<std::uint32_t>(wait.count())) == 0;
    }
    ~CInstanceLock()
    {
        auto& threads = CThread::GetInstance();
        if (m_mutex == nullptr) {
            return;
        }
        while (m_owned && threads.UnlockMutex(m_mutex)) {
        }
        threads.CloseMutex(m_mutex);
    }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    [[nodiscard]] bool Opened() const { return m_opened; }
    [[nodiscard]] bool Owned() const { return m_owned; }
    // Tries again for at most `wait`; true once owned.
    bool TakeWithin(std::chrono::milliseconds wait)
    {
        if (!m_owned && m_mutex != nullptr) {
            m_owned = CThread::GetInstance().LockMutexFor(m_mutex, static_cast<std::uint32_t>(wait.count())) == 0;
        }
        return m_owned;
    }

private:
    HMUTEX m_mutex = nullptr;
    bool m_opened = false;
    bool m_owned = false;
};

// The lock's holder did not take it within the first wait. While its record
// says it is ending, the lock is tried again in slices, the record read anew
// each time: a holder seen serving (one that took the lock meanwhile among
// them), or one that cannot be told, is given way to. Nothing once the lock
// is owned; else the exit code.
std::optional<int> AwaitEndingHolder(CInstanceLock& instance, const CHolderRecord& record,
                                     std::chrono::milliseconds bound)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        const std::optional<long> ending = record.EndingHolder();
        if (!ending) {
            return CHalvexApp::kExitOk;   // another device server runs; it stays in charge
        }
        const auto now = Clock::now();
        if (!deadline) {
            deadline = now + bound;
        }
        if (now >= *deadline) {
            std::fprintf(stderr, "%s\n", CHalvexApp::EndingServerStayedLine(*ending, bound).c_str());
            return CHalvexApp::kExitEndingServerStayed;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
        if (instance.TakeWithin(std::min(left, CHalvexApp::kEndingSlice))) {
            return std::nullopt;
        }
    }
}

} // namespace

CHalvexApp::CHalvexApp(CBasePcapWrapper& pcap, Options options)
    : m_pcap(pcap), m_options(options), m_cancelEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CHalvexApp::~CHalvexApp()
{
    if (m_cancelEvent >= 0) {
        ::close(m_cancelEvent);
    }
}

void CHalvexApp::PostCancel()
{
    const std::uint64_t one = 1;
    (void)!::write(m_cancelEvent, &one, sizeof one);
}

bool CHalvexApp::IsPcapInstalled()
{
    const char* version = pcap_lib_version();
    return version != nullptr && IsPcapVersionSupported(version);
}

std::string CHalvexApp::EndingServerStayedLine(long pid, std::chrono::milliseconds waited)
{
    const bool seconds = waited.count() % 1000 == 0;
    const std::string time = seconds ? std::to_string(waited.count() / 1000) + " s" : std::to_string(waited.count()) + " ms";
    return "Halvex: the device server that was ending (pid " + std::to_string(pid) + ") has not ended within " + time +
           "; start Halvex again once it has";
}

std::string CHalvexApp::NoInterfaceReason(std::size_t listed, bool rightsHeld, const sProgramFile& program,
                                          const sRightsUser& user)
{
    if (listed == 0) {
        return "no Ethernet interface was found";
    }
    if (!rightsHeld) {
        return LacksRightsReason(program, user);
    }
    return "none of the " + std::to_string(listed) + " interfaces found could be opened (each one's error is logged)";
}

int CHalvexApp::Run(int cancelFd)
{
    CInstanceLock instance(m_options.instanceWait);
    if (!instance.Opened()) {
        const std::string folder = CRuntimeDir::Chosen();
        std::string why = CRuntimeDir::Problem();
        if (why.empty()) {
            why = "its file " + std::string(kMutexName) + ".lock cannot be opened, or is not this user's";
        }
        std::fprintf(stderr, "Halvex: the runtime folder %s cannot hold the instance lock: %s\n", folder.c_str(),
                     why.c_str());
        return kExitNoCaptureLibrary;
    }
    // Beside the lock: whether its holder serves or is ending.
    const CHolderRecord record(CRuntimeDir::Get().value_or(CRuntimeDir::Chosen()));
    if (!instance.Owned()) {
        if (const std::optional<int> code = AwaitEndingHolder(instance, record, m_options.endingWait)) {
            return *code;
        }
    }
    (void)record.Write(CHolderRecord::eState::Serving);
    // Said once, as the run begins to end, before anything stops.
    bool endingSaid = false;
    const auto sayEnding = [&] {
        if (!endingSaid) {
            endingSaid = true;
            (void)record.Write(CHolderRecord::eState::Ending);
        }
    };
    if (m_options.instanceOwned) {
        m_options.instanceOwned();
    }
    std::fprintf(stderr, "%s (pid %ld) %s\n", std::string(CDeviceServerLog::kStartedLine).c_str(),
                 static_cast<long>(::getpid()), COSCalls::GetInstance().GetDateTimeText().c_str());
    if (!IsPcapInstalled()) {
        sayEnding();
        return kExitNoCaptureLibrary;
    }

    CNetworkInterfaceManager adapters(m_pcap);
    CMacClaims claims;
    CDeviceServerWrapper wrapper(adapters, claims);
    // Opened here, before any thread: threads keep the rights they started
    // with, so rights given up now are gone from every thread.
    wrapper.OpenAdapters();
    if (adapters.OpenAdapterCount() == 0) {
        // Judged before the rights go: the clients show this line to the user.
        std::vector<sNICInfo> listed;
        adapters.GetNICList(listed);
        const bool rightsHeld = !m_options.rawFrameRightsHeld || m_options.rawFrameRightsHeld();
        // Only the missing rights' commands name the user.
        const sRightsUser user = !rightsHeld && m_options.rightsUser ? m_options.rightsUser() : sRightsUser{};
        std::fprintf(stderr, "%s%s\n", std::string(CDeviceServerLog::kNoInterfaceLine).c_str(),
                     NoInterfaceReason(listed.size(), rightsHeld, m_options.program, user).c_str());
    }
    if (m_options.adaptersOpened) {
        m_options.adaptersOpened();
    }
    CDeviceServerIPC server(wrapper, CPipe::GetInstance(), m_options.server);
    CHalvexDlg::Options dialogOptions = m_options.dialog;
    dialogOptions.ending = sayEnding;
    CHalvexDlg dialog(server, dialogOptions);

    const int serverEnded = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int served = 0;   // the server thread's until it is joined
    std::thread serverThread([&] {
        served = server.AcceptClients();
        const std::uint64_t one = 1;
        (void)!::write(serverEnded, &one, sizeof one);
    });

    // A signal and PostCancel both take the Cancel path.
    m_endReason = dialog.RunModal({cancelFd, m_cancelEvent}, serverEnded);
    sayEnding();

    // Ending: every client and registration stops, then capture stops and
    // its threads are joined, all before the tables go away.
    server.StopAll();
    serverThread.join();
    // What was counted since the last tick is logged, not lost.
    server.ReportLosses();
    wrapper.Shutdown();
    ::close(serverEnded);
    if (served == CDeviceServerIPC::kPipeNotMade && server.PipeFailure()) {
        // One line, which the clients pass on to the user from the log.
        const CPipe::sCreateFailure& failure = *server.PipeFailure();
        std::fprintf(stderr, "%sits pipe %s cannot be made: %s\n",
                     std::string(CDeviceServerLog::kCannotServeLine).c_str(), failure.path.c_str(),
                     failure.Text().c_str());
        return kExitCannotServe;
    }
    return kExitOk;
}
