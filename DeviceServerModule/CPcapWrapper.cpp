#include "DeviceServerModule/CPcapWrapper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <memory>
#include <system_error>

#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DeviceServerModule/CaptureFilter.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"

namespace {

// The snap length is the longest frame a client can be given (longer ones
// are dropped anyway), because the capture ring's slots are sized by it:
// with 65536 each slot took 64 KiB and the ring held 127 frames, so a
// burst of more was dropped by the kernel before the capture thread saw it.
constexpr int kSnapLength = static_cast<int>(ipc::kFrameAreaSize);
// About 2,600 slots of 1.6 KiB, 5 MiB of kernel memory per interface.
constexpr int kCaptureBufferBytes = 4 << 20;
// Longest wait for room to send one frame on an interface that is behind.
constexpr std::chrono::milliseconds kSendRoomWait{1000};

pcap_t* AsPcap(CaptureHandle handle)
{
    return static_cast<pcap_t*>(handle);
}

// What one capture thread hands to libpcap's callback.
struct CaptureContext {
    CaptureHandle handle;
    FrameSink sink;
};

void PacketHandlerCBFn(u_char* user, const pcap_pkthdr* header, const u_char* bytes)
{
    auto* context = reinterpret_cast<CaptureContext*>(user);
    // A frame cut by the snap length would hand out fewer bytes than its
    // length says: drop it rather than read past what was captured.
    if (header->caplen != header->len) {
        return;
    }
    const std::span<const std::uint8_t> frame(bytes, header->caplen);
    // The kernel filter runs on untagged frames and libpcap puts a VLAN tag
    // back into the bytes, so the type is checked again here.
    if (!capture::IsCapturedFrame(frame)) {
        return;
    }
    // Nothing may unwind through the library's C frames; a sink that fails
    // (out of memory) loses this frame only, and capture goes on.
    try {
        context->sink(context->handle, frame);
    } catch (...) {
    }
}

// Sleeps in poll on the capture descriptor and the wake eventfd, so an idle
// interface costs no wake-ups; the handle is non-blocking and each wake-up
// takes every frame that is ready.
void CaptureThreadFn(std::unique_ptr<CaptureContext> context, int wakeFd)
{
    pcap_t* pcap = AsPcap(context->handle);
    const int captureFd = pcap_get_selectable_fd(pcap);
    for (;;) {
        pollfd fds[2] = {{captureFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if ((ready < 0 && errno != EINTR) || (fds[1].revents & POLLIN) != 0 ||
            (fds[0].revents & (POLLHUP | POLLNVAL)) != 0) {
            return;
        }
        // An error (POLLERR) is the library's to read: an interface taken
        // down and up again goes on capturing, a removed one ends this
        // thread through the dispatch's error.
        const int result = pcap_dispatch(pcap, -1, PacketHandlerCBFn, reinterpret_cast<u_char*>(context.get()));
        if (result == PCAP_ERROR || result == PCAP_ERROR_BREAK) {
            return;
        }
    }
}

void Wake(int wakeFd)
{
    const std::uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
}

} // namespace

CPcapWrapper::~CPcapWrapper()
{
    std::map<CaptureHandle, Capture> captures;
    {
        std::lock_guard lock(m_lock);
        captures.swap(m_captures);
    }
    for (auto& [handle, capture] : captures) {
        Wake(capture.wakeFd);
        capture.thread.join();
        ::close(capture.wakeFd);
    }
}

bool CPcapWrapper::GetAdapterMAC(const std::string& sourceName, _MacAddress& mac)
{
    if (sourceName.empty() || sourceName.size() >= IFNAMSIZ) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::memcpy(request.ifr_name, sourceName.data(), sourceName.size());
    const bool read = ::ioctl(fd, SIOCGIFHWADDR, &request) == 0;
    ::close(fd);
    if (!read || request.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
        return false;
    }
    _MacAddress value;
    std::memcpy(value.addr, request.ifr_hwaddr.sa_data, sizeof value.addr);
    if (value.addr[0] == 0 && value.addr[1] == 0 && value.addr[2] == 0) {
        return false;
    }
    mac = value;
    return true;
}

void CPcapWrapper::BreakLoop(CaptureHandle handle)
{
    if (handle == nullptr) {
        return;
    }
    pcap_breakloop(AsPcap(handle));
    std::lock_guard lock(m_lock);
    if (const auto it = m_captures.find(handle); it != m_captures.end()) {
        Wake(it->second.wakeFd);
    }
}

void CPcapWrapper::Close(CaptureHandle handle)
{
    if (handle == nullptr) {
        return;
    }
    Capture capture;
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_captures.find(handle); it != m_captures.end()) {
            capture = std::move(it->second);
            m_captures.erase(it);
        }
    }
    pcap_breakloop(AsPcap(handle));
    if (capture.thread.joinable()) {
        Wake(capture.wakeFd);
        capture.thread.join();
        ::close(capture.wakeFd);
    }
    pcap_close(AsPcap(handle));
}

void CPcapWrapper::FindAllDevices(std::vector<std::string>& names)
{
    std::vector<Device> devices;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* list = nullptr;
    if (pcap_findalldevs(&list, error) != 0) {
        std::fprintf(stderr, "Halvex: listing capture devices failed: %s\n", error);
    }
    for (const pcap_if_t* device = list; device != nullptr; device = device->next) {
        devices.push_back({device->name != nullptr ? device->name : "",
                           device->description != nullptr ? device->description : ""});
        names.push_back(devices.back().name);
    }
    pcap_freealldevs(list);
    std::lock_guard lock(m_lock);
    m_devices = std::move(devices);
}

std::string CPcapWrapper::GetDescription(const std::string& sourceName)
{
    std::lock_guard lock(m_lock);
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [&](const Device& d) { return d.name == sourceName; });
    return it != m_devices.end() ? it->description : std::string();
}

CaptureHandle CPcapWrapper::Open(const std::string& sourceName)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_create(sourceName.c_str(), error);
    if (pcap == nullptr) {
        std::fprintf(stderr, "Halvex: cannot open %s: %s\n", sourceName.c_str(), error);
        return nullptr;
    }
    auto fail = [&](const char* step) -> CaptureHandle {
        std::fprintf(stderr, "Halvex: %s on %s failed: %s\n", step, sourceName.c_str(), pcap_geterr(pcap));
        pcap_close(pcap);
        return nullptr;
    };
    pcap_set_snaplen(pcap, kSnapLength);
    pcap_set_promisc(pcap, 1);
    pcap_set_timeout(pcap, 1);
    pcap_set_immediate_mode(pcap, 1);
    pcap_set_buffer_size(pcap, kCaptureBufferBytes);
    if (pcap_activate(pcap) < 0) {
        return fail("activate");
    }
    // Only Ethernet framing matches the filter and the frame messages.
    if (pcap_datalink(pcap) != DLT_EN10MB) {
        std::fprintf(stderr, "Halvex: %s is not an Ethernet device\n", sourceName.c_str());
        pcap_close(pcap);
        return nullptr;
    }
    // Inbound only: no client sees the frames that the server itself sent.
    if (pcap_setdirection(pcap, PCAP_D_IN) != 0) {
        return fail("setdirection");
    }
    std::array<bpf_insn, capture::kFilterProgram.size()> instructions = capture::kFilterProgram;
    bpf_program program{static_cast<u_int>(instructions.size()), instructions.data()};
    if (pcap_setfilter(pcap, &program) != 0) {
        return fail("setfilter");
    }
    // The capture thread waits in poll, and reads what is ready without blocking.
    if (pcap_setnonblock(pcap, 1, error) != 0) {
        return fail("setnonblock");
    }
    return pcap;
}

void CPcapWrapper::StartCapture(CaptureHandle handle, FrameSink sink)
{
    if (handle == nullptr) {
        return;
    }
    auto context = std::make_unique<CaptureContext>(CaptureContext{handle, std::move(sink)});
    std::lock_guard lock(m_lock);
    if (m_captures.contains(handle)) {
        return;
    }
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        std::fprintf(stderr, "Halvex: no capture thread: %s\n", std::strerror(errno));
        return;
    }
    try {
        m_captures.emplace(handle, Capture{std::thread(CaptureThreadFn, std::move(context), wakeFd), wakeFd});
    } catch (const std::system_error&) {
        std::fprintf(stderr, "Halvex: no capture thread for an interface\n");
        ::close(wakeFd);
    }
}

bool CPcapWrapper::GetDroppedFrames(CaptureHandle handle, std::uint32_t& dropped)
{
    pcap_stat stats{};
    if (handle == nullptr || pcap_stats(AsPcap(handle), &stats) != 0) {
        return false;
    }
    dropped = stats.ps_drop;
    return true;
}

int CPcapWrapper::SendPacket(CaptureHandle handle, std::span<const std::uint8_t> frame)
{
    if (handle == nullptr) {
        return -1;
    }
    pcap_t* pcap = AsPcap(handle);
    // The handle is non-blocking for the capture thread, so a send finds the
    // socket's buffer full while the interface is behind (frames queued
    // before a slower link): it waits for room, for a bounded time, rather
    // than drop the frame.
    const auto deadline = std::chrono::steady_clock::now() + kSendRoomWait;
    try {
        for (;;) {
            if (pcap_sendpacket(pcap, frame.data(), static_cast<int>(frame.size())) == 0) {
                return 0;
            }
            if (const int error = errno; error != EAGAIN && error != EWOULDBLOCK) {
                return -1;
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd room{pcap_get_selectable_fd(pcap), POLLOUT, 0};
            if (left <= 0 || (::poll(&room, 1, static_cast<int>(left)) < 0 && errno != EINTR)) {
                return -1;
            }
        }
    } catch (...) {
        return 4;
    }
}
