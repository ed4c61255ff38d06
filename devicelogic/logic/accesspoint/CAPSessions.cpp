#include "devicelogic/logic/accesspoint/CAPSessions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "devicelogic/logic/accesspoint/CAPReplyStream.h"
#include "devicelogic/logic/common/CBaseInterfaceInfo.h"
#include "platform/CEvent.h"

namespace {

constexpr const char* kSubmit = "CZEMOperation::GetTelnetSocketDataFrmDevice";
constexpr const char* kSetOnly = "CZEMOperation::SetTelnetSocketDataToDevice";
constexpr const char* kState = "CZEMOperation::GetAPState";
constexpr const char* kConfig = "CZEMOperation::GetTelnetConfigInfo";
constexpr const char* kStatus = "CZEMOperation::GetTelnetStatus";
constexpr const char* kConnect = "CZEMOperation::ConnectToAP";
constexpr const char* kRx = "CZEMOperation::ProcessTelnetRxData";
constexpr const char* kClose = "CZEMOperation::CloseSocket";
constexpr const char* kMatch = "CZEMOperation::CheckForIPMatch";
constexpr std::string_view kQuit = "quit\n";
constexpr std::string_view kFailCode = "FAIL 9002";
// Status word of a write that ended before every reply came.
constexpr int kUnfinished = 1;

std::string Format(const char* step, const char* detail, long value, const std::string& key)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s - %s - %ld, MAC: %s", step, detail, value, key.c_str());
    return text;
}

} // namespace

// One TCP connection to an access point. Its receive thread owns the
// descriptor and closes it exactly once; others may only shut it down (to
// wake that thread) or send on it, under the link's lock while it is open.
class CAPSessions::Link {
public:
    explicit Link(int fd) : m_fd(fd) {}

    ssize_t Send(std::string_view text)
    {
        std::lock_guard lock(m_lock);
        if (m_fd < 0) {
            return -1;
        }
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }
    void Shutdown()
    {
        std::lock_guard lock(m_lock);
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
        }
    }
    static constexpr ssize_t kTimedOut = -2;
    // The receive thread only: bytes, 0 closed, -1 failed, kTimedOut.
    ssize_t Receive(char* buffer, size_t size, uint32_t timeoutMs) const
    {
        pollfd in{m_fd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&in, 1, static_cast<int>(timeoutMs));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            return kTimedOut;
        }
        ssize_t n;
        do {
            n = ::recv(m_fd, buffer, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    void Close()
    {
        std::lock_guard lock(m_lock);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::thread thread;
    std::atomic<bool> finished{false};

private:
    std::mutex m_lock;
    int m_fd; // guarded by m_lock for everyone but the receive thread's reads
};

CAPSessions::CAPSessions(CExclusiveLock& apLock, CBaseInterfaceInfo& interfaces, CStatusReporter& status,
                         CAPCommandLog& log, sAPSessionSettings settings)
    : m_apLock(apLock), m_interfaces(interfaces), m_status(status), m_log(log), m_settings(settings)
{
}

CAPSessions::~CAPSessions()
{
    CloseAllAPSessions();
}

// --- the list -------------------------------------------------------------------

CAPSessions::Entry CAPSessions::Find(const std::string& key) const
{
    const auto it = m_list.find(key);
    return it == m_list.end() ? nullptr : it->second;
}

CAPSessions::Entry CAPSessions::Insert(const sDeviceInfoEx& record)
{
    const std::string key = FormatMACAddress(record.apMac);
    auto& slot = m_list[key];
    if (!slot) {
        slot = std::make_shared<sEntry>();
        slot->record = record;
        slot->record.telnet.socket = -1;
    }
    return slot;
}

void CAPSessions::Erase(const std::string& key)
{
    const auto it = m_list.find(key);
    if (it != m_list.end()) {
        ResetAPSession(*it->second);
        m_list.erase(it);
    }
}

void CAPSessions::ResetAPSession(sEntry& entry)
{
    sTelnetInfo& t = entry.record.telnet;
    if (t.nic != nullptr) {
        std::lock_guard interfaceLock(m_interfaces.GetLock());
        t.nic->assignedIps.erase(FormatMACAddress(entry.record.apMac));
    }
    entry.record.config.Clear();
    t.apIpList.clear();
    t.apIp = 0;
    if (entry.link) {
        CloseSocket(entry.record);
    }
    EndSession(entry);
}

void CAPSessions::CloseAllAPSessions()
{
    {
        std::lock_guard lock(m_apLock);
        for (auto& [key, entry] : m_list) {
            ResetAPSession(*entry);
        }
    }
    // The receive threads need the lock to finish.
    Reap(true);
}

size_t CAPSessions::LiveLinks()
{
    Reap(false);
    std::lock_guard lock(m_linksLock);
    return m_links.size();
}

void CAPSessions::Reap(bool all)
{
    std::list<std::shared_ptr<Link>> ended;
    {
        std::lock_guard lock(m_linksLock);
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (all || (*it)->finished) {
                ended.push_back(*it);
                it = m_links.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& link : ended) {
        if (link->thread.joinable()) {
            link->thread.join();
        }
    }
}

// --- sessions -------------------------------------------------------------------

sNICInfoEx* CAPSessions::FindNICByMAC(const _MacAddress& mac, int* index)
{
    std::lock_guard interfaceLock(m_interfaces.GetLock());
    std::list<sNICInfoEx>* list = nullptr;
    m_interfaces.GetInterfaceList(list);
    int at = 0;
    for (sNICInfoEx& nic : *list) {
        if (nic.spoofedMac == mac || nic.nicMac == mac) {
            if (index != nullptr) {
                *index = at;
            }
            return &nic;
        }
        ++at;
    }
    return nullptr;
}

bool CAPSessions::IsSafeCommand(std::string_view command)
{
    return std::all_of(command.begin(), command.end(),
                       [](char c) { return c == '\n' || (c >= 0x20 && c <= 0x7E); });
}

void CAPSessions::Signal(sEntry& entry)
{
    if (entry.done) {
        entry.done->Set();
    }
}

void CAPSessions::EndSession(const _MacAddress& apMac)
{
    std::lock_guard lock(m_apLock);
    if (const Entry entry = Find(apMac)) {
        EndSession(*entry);
    }
}

void CAPSessions::EndSession(sEntry& entry)
{
    sTelnetInfo& t = entry.record.telnet;
    if (t.mode == AP_MODE_SET && t.pendingLines > 0 && t.result == 0) {
        t.result = kUnfinished;
    }
    if (entry.link) {
        entry.link->Shutdown();
        entry.link.reset();
    }
    ++entry.generation; // a connect or receive thread still running sees it is stale
    entry.connecting = false;
    entry.quitSent = false;
    entry.pendingCommand.clear();
    t.pendingCommandSize = 0;
    t.socket = -1;
    t.state = AP_SESSION_IDLE;
    t.mode = AP_MODE_NONE;
    ProcessTelnetRxData(entry, {}, -1);
    entry.done.reset();
}

int CAPSessions::GetTelnetSocketDataFrmDevice(const sAPRequest& request, std::string command,
                                              std::shared_ptr<CEvent> done)
{
    return Submit(request, std::move(command), std::move(done), false);
}

int CAPSessions::SetTelnetSocketDataToDevice(const sAPRequest& request, std::string command,
                                             std::shared_ptr<CEvent> done)
{
    return Submit(request, std::move(command), std::move(done), true);
}

int CAPSessions::Submit(const sAPRequest& request, std::string command, std::shared_ptr<CEvent> done,
                        bool setOnly)
{
    const char* step = setOnly ? kSetOnly : kSubmit;
    m_status.Trace(step, "Entering");
    std::unique_lock lock(m_apLock);
    m_status.Trace(step, "Locked");
    if (command.empty()) {
        m_status.Trace(step, "UnLocked");
        return 1;
    }
    const int result = SubmitLocked(lock, request, std::move(command), std::move(done), setOnly);
    lock.unlock();
    m_status.Trace(step, "UnLocked");
    if (!setOnly) {
        m_status.Trace(step, "Return");
    }
    return result;
}

int CAPSessions::SubmitLocked(std::unique_lock<CExclusiveLock>& lock, const sAPRequest& request,
                              std::string command, std::shared_ptr<CEvent> done, bool setOnly)
{
    const std::string key = FormatMACAddress(request.apMac);
    const bool trace = !setOnly;
    // A line end inside a value would start a command of its own.
    if (!IsSafeCommand(command)) {
        if (trace) {
            m_status.Report(kStatusTrace, std::string(kSubmit) + " - Command Refused, MAC: " + key);
        }
        return 1;
    }
    const Entry entry = Find(key);
    if (!entry) {
        if (trace) {
            m_status.Trace(kSubmit, "No Device available");
        }
        return 1;
    }
    sTelnetInfo& t = entry->record.telnet;
    if (setOnly && t.mode != AP_MODE_NONE) {
        return 1;
    }
    t.mode = static_cast<uint16_t>(setOnly ? AP_MODE_SET : request.mode);
    t.pendingLines = request.repliesExpected;

    switch (t.state) {
    case AP_SESSION_IDLE:
        return StartSession(lock, key, entry, std::move(command), std::move(done), setOnly);
    case AP_SESSION_WAIT:
        if (trace) {
            m_status.Report(kStatusTrace, Format(kSubmit, "Socket State(Wait)", 2, key));
        }
        return 2;
    case AP_SESSION_READY: {
        if (!entry->link) {
            return 1;
        }
        m_log.LogAPTraffic(t.apIp, t.port, command, CAPCommandLog::eDirection::Sent);
        const ssize_t sent = entry->link->Send(command);
        if (trace) {
            m_status.Report(kStatusTrace, Format(kSubmit, "WriteCmd", static_cast<long>(sent), key));
        }
        if (sent != static_cast<ssize_t>(command.size())) {
            EndSession(*entry);
            return 1;
        }
        return 0;
    }
    default:
        return 1;
    }
}

int CAPSessions::StartSession(std::unique_lock<CExclusiveLock>& lock, const std::string& key, Entry entry,
                              std::string command, std::shared_ptr<CEvent> done, bool setOnly)
{
    sTelnetInfo& t = entry->record.telnet;
    const bool trace = !setOnly;
    if (entry->connecting || entry->link) {
        // The connection of an earlier command has not prompted yet.
        if (trace) {
            m_status.Report(kStatusTrace, Format(kSubmit, "Socket Create Failed", 1, key));
        }
        return 1;
    }
    if (!setOnly) {
        entry->record.config.Clear();
    }
    t.result = 0;
    entry->done = std::move(done);
    t.pendingCommandSize = static_cast<uint32_t>(command.size() + 1);
    entry->pendingCommand = std::move(command);
    entry->quitSent = false;
    entry->connecting = true;
    const uint64_t generation = ++entry->generation;
    const sConnectPlan plan = PlanConnect(*entry);

    // Connected outside the lock: discovery on the pipe reader thread must not wait for it.
    lock.unlock();
    const int fd = ConnectToAP(plan);
    lock.lock();

    if (Find(key) != entry || entry->generation != generation) {
        // Reset or dropped meanwhile: this connection is no one's.
        if (fd >= 0) {
            ::close(fd);
        }
        return 1;
    }
    entry->connecting = false;
    if (fd < 0) {
        entry->pendingCommand.clear();
        t.pendingCommandSize = 0;
        t.state = AP_SESSION_IDLE;
        t.mode = AP_MODE_NONE;
        t.socket = -1;
        entry->done.reset(); // the facade handles a failed start
        if (trace) {
            m_status.Report(kStatusTrace, Format(kSubmit, "Socket Create Failed", 1, key));
        }
        return 1;
    }
    auto link = std::make_shared<Link>(fd);
    entry->link = link;
    t.socket = fd;
    Reap(false);
    {
        std::lock_guard linksLock(m_linksLock);
        m_links.push_back(link);
        link->thread = std::thread([this, link, key, generation] { RxThread(link, key, generation); });
    }
    if (trace) {
        m_status.Report(kStatusTrace, Format(kSubmit, "Socket Create Success", 0, key));
    }
    return 0;
}

CAPSessions::sConnectPlan CAPSessions::PlanConnect(const sEntry& entry)
{
    const sTelnetInfo& t = entry.record.telnet;
    sConnectPlan plan{t.apIp, m_settings.port, 0};
    if (t.nic != nullptr && t.apIp != 0) {
        // Bound to the interface address whose subnet holds the access point.
        std::lock_guard interfaceLock(m_interfaces.GetLock());
        uint32_t apIp = 0;
        uint32_t nicIp = 0;
        if (CheckForIPMatch(t.nic->ipList, t.nic->maskList, t.apIpList, apIp, nicIp)) {
            plan.bindIp = nicIp;
        }
    }
    return plan;
}

int CAPSessions::ConnectToAP(const sConnectPlan& plan)
{
    m_status.Trace(kConnect, "Entering");
    if (plan.apIp == 0) {
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_status.Trace(kConnect, "Return");
        return -1;
    }
    const int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) {
        ::close(fd);
        return -1;
    }
    const auto fail = [&] {
        ::close(fd);
        m_status.Trace(kConnect, "Return");
        return -1;
    };
    if (plan.bindIp != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(plan.bindIp);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return fail();
        }
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(plan.apIp);
    peer.sin_port = htons(plan.port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            return fail();
        }
        pollfd out{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&out, 1, static_cast<int>(m_settings.connectTimeoutMs));
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        if (ready != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return fail();
        }
    }
    // Blocking from here on; a send that cannot go out is given up after a while.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval sendTimeout{static_cast<time_t>(m_settings.sendTimeoutMs / 1000),
                        static_cast<suseconds_t>((m_settings.sendTimeoutMs % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    m_status.Trace(kConnect, "Return");
    return fd;
}

void CAPSessions::RxThread(std::shared_ptr<Link> link, std::string key, uint64_t generation)
{
    try {
        RxLoop(link, key, generation);
    } catch (...) {
        // Nothing leaves the thread: a reply that could not be handled ends its session.
        try {
            std::lock_guard lock(m_apLock);
            if (const Entry entry = Find(key); entry && entry->link == link) {
                EndSession(*entry);
            }
        } catch (...) {
        }
    }
    link->Close();
    link->finished = true;
}

void CAPSessions::RxLoop(const std::shared_ptr<Link>& link, const std::string& key, uint64_t generation)
{
    CAPReplyStream stream;
    std::vector<char> chunk(CAPReplyStream::kBufferSize);
    for (;;) {
        const ssize_t n = link->Receive(chunk.data(), stream.Room(), m_settings.byeWaitMs);
        std::lock_guard lock(m_apLock);
        const Entry entry = Find(key);
        if (!entry || entry->generation != generation || entry->link != link) {
            break; // the session was ended or replaced
        }
        if (n == Link::kTimedOut) {
            const auto waited = std::chrono::steady_clock::now() - entry->quitAt;
            if (entry->quitSent && waited >= std::chrono::milliseconds(m_settings.byeWaitMs)) {
                EndSession(*entry); // "quit" was never answered: nothing stays busy
                break;
            }
            continue;
        }
        if (n <= 0) {
            EndSession(*entry); // closed without "BYE": nothing stays busy
            break;
        }
        stream.Append(std::span<const char>(chunk.data(), static_cast<size_t>(n)));
        bool ended = false;
        while (auto block = stream.NextBlock()) {
            const sTelnetInfo& t = entry->record.telnet;
            m_log.LogAPTraffic(t.apIp, t.port, block->logged, CAPCommandLog::eDirection::Received);
            ProcessTelnetRxData(*entry, block->text, static_cast<int>(block->text.size()));
            if (entry->link != link) {
                ended = true;
                break;
            }
        }
        if (ended) {
            break;
        }
        if ((entry->quitSent && stream.HasByeLine()) || stream.Full()) {
            // "BYE", or a reply that can never end in the buffer.
            EndSession(*entry);
            break;
        }
    }
}

int CAPSessions::ProcessTelnetRxData(sEntry& entry, std::string_view block, int length)
{
    sTelnetInfo& t = entry.record.telnet;
    const std::string key = FormatMACAddress(entry.record.apMac);
    m_status.Report(kStatusTrace, std::string(kRx) + " - Entering, " + key);
    if (length == -1) {
        Signal(entry);
        m_status.Trace(kRx, "AP Save - Return");
        return 0;
    }
    if (length == 0) {
        t.state = AP_SESSION_READY;
        if (!entry.pendingCommand.empty()) {
            std::string command = std::move(entry.pendingCommand);
            entry.pendingCommand.clear();
            t.pendingCommandSize = 0;
            sAPRequest request;
            request.apMac = entry.record.apMac;
            request.mode = t.mode;
            request.repliesExpected = t.pendingLines;
            std::unique_lock lock(m_apLock); // recursive: the caller holds it
            SubmitLocked(lock, request, std::move(command), nullptr, false);
        }
    } else if (t.mode == AP_MODE_SET) {
        --t.pendingLines;
        IsAPCommandFailed(entry.record, block);
        if (t.pendingLines == 0) {
            CloseSocket(entry.record);
            Signal(entry);
        }
    } else if (m_rxCallback) {
        m_rxCallback(entry.record, block);
    }
    m_status.Trace(kRx, "Return");
    return 0;
}

int CAPSessions::CloseSocket(sDeviceInfoEx& record)
{
    m_status.Trace(kClose, "Entering");
    std::lock_guard lock(m_apLock);
    if (const Entry entry = Find(record.apMac); entry && entry->link) {
        entry->quitSent = true;
        entry->quitAt = std::chrono::steady_clock::now();
        entry->link->Send(kQuit);
    }
    m_status.Trace(kClose, "Return");
    return 0;
}

int CAPSessions::IsAPCommandFailed(sDeviceInfoEx& record, std::string_view text)
{
    if (CAPReplyStream::HoldsFailure(text, kFailCode)) {
        record.telnet.result = -1;
        return -1;
    }
    return 0;
}

void CAPSessions::SetAPRxCallback(RxCallback callback)
{
    std::lock_guard lock(m_apLock);
    m_rxCallback = std::move(callback);
}

// --- queries ----------------------------------------------------------------------

int CAPSessions::GetAPState(const _MacAddress& apMac)
{
    const std::string key = FormatMACAddress(apMac);
    m_status.Report(kStatusTrace, std::string(kState) + " - Entering, " + key);
    int result = 0;
    {
        std::lock_guard lock(m_apLock);
        m_status.Trace(kState, "Locked");
        if (const Entry entry = Find(key)) {
            const sTelnetInfo& t = entry->record.telnet;
            result = (t.state == AP_SESSION_READY || t.state == AP_SESSION_WAIT) ? 2 : t.mode;
        }
    }
    m_status.Trace(kState, "UnLocked");
    m_status.Report(kStatusTrace, std::string(kState) + " - Return - " + std::to_string(result));
    return result;
}

int CAPSessions::SetAPMode(const _MacAddress& apMac, int mode)
{
    m_status.Trace(kState, "Entering");
    {
        std::lock_guard lock(m_apLock);
        m_status.Trace(kState, "Locked");
        if (const Entry entry = Find(apMac)) {
            entry->record.telnet.mode = static_cast<uint16_t>(mode & 0xFFFF);
        }
    }
    m_status.Trace(kState, "UnLocked");
    m_status.Report(kStatusTrace, std::string(kState) + " - Return - 0");
    return 0;
}

int CAPSessions::GetTelnetConfigInfo(const _MacAddress& apMac, sAPConfigInfo& config)
{
    const std::string key = FormatMACAddress(apMac);
    m_status.Report(kStatusTrace, std::string(kConfig) + " - Entering, " + key);
    int result = 1;
    {
        std::lock_guard lock(m_apLock);
        m_status.Trace(kConfig, "Locked");
        if (const Entry entry = Find(key)) {
            config = entry->record.config;
            result = (config.ssid[0] != '\0' && config.authType[0] != '\0') ? 0 : 1;
        } else {
            m_status.Report(kStatusTrace, "MAC Address not found... Failed.");
        }
    }
    m_status.Trace(kConfig, "UnLocked");
    m_status.Report(kStatusTrace, std::string(kConfig) + " - Return - " + std::to_string(result));
    return result;
}

int CAPSessions::GetTelnetStatus(const _MacAddress& apMac, int& status)
{
    m_status.Trace(kStatus, "Entering");
    int result = 1;
    {
        std::lock_guard lock(m_apLock);
        m_status.Trace(kStatus, "Locked");
        if (const Entry entry = Find(apMac)) {
            status = entry->record.telnet.result;
            result = 0;
        }
    }
    m_status.Trace(kStatus, "UnLocked");
    m_status.Report(kStatusTrace, std::string(kStatus) + " - Return - " + std::to_string(result));
    return result;
}

int CAPSessions::DisconnectAP(const std::string& key)
{
    std::lock_guard lock(m_apLock);
    const Entry entry = Find(key);
    if (!entry || !entry->link) {
        return 1;
    }
    EndSession(*entry);
    return 0;
}

// --- helpers ----------------------------------------------------------------------

bool CAPSessions::CheckForIPMatch(uint32_t nicIp, uint32_t nicMask, const std::vector<uint32_t>& apIps,
                                  uint32_t& apIp, uint32_t& matchedNicIp) const
{
    m_status.Report(kStatusTrace, std::string(kMatch) + " - Entering, Input Nic IP: " + std::to_string(nicIp));
    bool found = false;
    for (const uint32_t candidate : apIps) {
        if ((candidate & nicMask) == (nicIp & nicMask)) {
            apIp = candidate;
            matchedNicIp = nicIp;
            found = true;
            break;
        }
    }
    m_status.Trace(kMatch, "Return");
    return found;
}

bool CAPSessions::CheckForIPMatch(const std::vector<uint32_t>& nicIps, const std::vector<uint32_t>& nicMasks,
                                  const std::vector<uint32_t>& apIps, uint32_t& apIp, uint32_t& matchedNicIp) const
{
    m_status.Trace(kMatch, "NIC IP List - Entering");
    bool found = false;
    const size_t n = std::min(nicIps.size(), nicMasks.size());
    for (size_t i = 0; i < n && !found; ++i) {
        found = CheckForIPMatch(nicIps[i], nicMasks[i], apIps, apIp, matchedNicIp);
    }
    m_status.Trace(kMatch, "NIC IP List - Return");
    return found;
}
