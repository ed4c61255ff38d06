// Frames from a client through Halvex to an echo on the veth peer and back,
// against the same echo driven by a direct libpcap handle on that veth; and
// Halvex's CPU use while idle with one client and two interfaces.
// Needs root (it makes its own network namespaces); otherwise every case skips.

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include "DeviceServerModule/CaptureFilter.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/netns/CTestNetwork.h"
#include "platform/CPipe.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFrameLength = 60;
constexpr std::uint16_t kEtherType = 0x88E1;

// The payload carries a sequence number at 14..17 so answers are matched.
Bytes MakeFrame(const netns::Mac& dst, const ipc::MacBytes& src, std::uint32_t sequence)
{
    Bytes f(kFrameLength, 0);
    std::copy(dst.begin(), dst.end(), f.begin());
    std::copy(src.begin(), src.end(), f.begin() + 6);
    f[12] = kEtherType >> 8;
    f[13] = kEtherType & 0xFF;
    std::memcpy(f.data() + 14, &sequence, sizeof sequence);
    return f;
}

std::uint32_t SequenceOf(std::span<const std::uint8_t> frame)
{
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, frame.data() + 14, sizeof sequence);
    return sequence;
}

// Answers every HomePlug AV frame on the peer with its addresses swapped.
class Echo {
public:
    explicit Echo(netns::CRawSocket socket) : m_socket(std::move(socket))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                auto frame = m_socket.Receive(20ms, [](auto f) { return f.size() >= 18 && f[12] == 0x88 && f[13] == 0xE1; });
                if (frame) {
                    if (const auto delay = m_delay.load(); delay.count() > 0) {
                        std::this_thread::sleep_for(delay);
                    }
                    std::swap_ranges(frame->begin(), frame->begin() + 6, frame->begin() + 6);
                    (void)m_socket.Send(*frame);
                }
            }
        });
    }
    ~Echo()
    {
        m_stop = true;
        m_thread.join();
    }
    // How long it waits before each answer, like a device that takes its time.
    void SetDelay(std::chrono::microseconds delay) { m_delay = delay; }

private:
    netns::CRawSocket m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<std::chrono::microseconds> m_delay{std::chrono::microseconds(0)};
    std::thread m_thread;
};

// User and system time of a process so far, in seconds.
std::optional<double> CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One client of the running Halvex, read synchronously by the benchmark loop.
class RelayClient {
public:
    bool Connect()
    {
        auto& pipe = CPipe::GetInstance();
        int def = 0;
        for (int i = 0; i < 500 && def == 0; ++i) {
            def = pipe.OpenPipe(ipc::kDefaultPipeName);
            std::this_thread::sleep_for(10ms);
        }
        if (def == 0) {
            return false;
        }
        const std::string name = ipc::ClientPipeName(::getpid());
        m_read = pipe.CreateServerPipe(name.c_str(), ipc::kPipeBufferSize);
        const Bytes registration = ipc::BuildRegisterClient(name).value();
        pipe.WritePipe(def, registration.data(), static_cast<std::uint32_t>(registration.size()));
        pipe.ClosePipe(def);
        if (m_read == 0 || !pipe.WaitForClientFor(m_read, 20000)) {
            return false;
        }
        auto answer = Next(IPC_REGISTER_CLIENT_RSP, 10s);
        if (!answer) {
            return false;
        }
        m_write = pipe.OpenPipe(ipc::ParseRegisterClientRsp(ipc::ParseMessage(*answer)->payload).c_str());
        Send(ipc::BuildMessage(IPC_INIT_REQ).value());
        if (!Next(IPC_INIT_RSP, 5s)) {
            return false;
        }
        Send(ipc::BuildMessage(IPC_GET_NIC_LIST_REQ).value());
        const auto list = Next(IPC_GET_NIC_LIST_RSP, 5s);
        if (!list) {
            return false;
        }
        m_nics = ipc::ParseNicListRsp(ipc::ParseMessage(*list)->payload);
        std::vector<ipc::MacBytes> all;
        for (const auto& nic : m_nics) {
            all.push_back(nic.nicMac);
        }
        Send(ipc::BuildListenOnNics(all));
        return m_write != 0 && Next(IPC_LISTEN_ON_NICS_RSP, 5s).has_value();
    }
    void Send(const Bytes& message) const
    {
        CPipe::GetInstance().WritePipe(m_write, message.data(), static_cast<std::uint32_t>(message.size()));
    }
    // The next whole message of this type; other messages are skipped.
    std::optional<Bytes> Next(std::uint16_t type, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        Bytes& buffer = m_buffer;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            std::uint32_t n = 0;
            const auto result = CPipe::GetInstance().ReadPipeFor(m_read, buffer.data(), ipc::kMaxMessageSize, &n,
                                                                 static_cast<std::uint32_t>(left.count()));
            if (result == PipeReadResult::Failed) {
                return std::nullopt;
            }
            if (result != PipeReadResult::Whole) {
                continue;
            }
            const auto tlv = ipc::ParseMessage(std::span(buffer.data(), n));
            if (tlv && tlv->type == type) {
                return Bytes(buffer.begin(), buffer.begin() + n);
            }
        }
    }
    // Reads away whatever earlier cases left queued (other cases' echoes are
    // captured too, since capture is promiscuous).
    void Drain()
    {
        while (Next(0xFFFF, 200ms)) {
        }
    }
    const std::vector<sSpoofedMAC>& Nics() const { return m_nics; }

private:
    int m_read = 0;
    int m_write = 0;
    std::vector<sSpoofedMAC> m_nics;
    Bytes m_buffer = Bytes(ipc::kMaxMessageSize);
};

// The whole rig, made once for all cases and removed at exit.
struct Rig {
    std::unique_ptr<netns::CTestNetwork> network;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};   // Halvex's XDG_RUNTIME_DIR
    netns::CChildProcess halvex;
    std::unique_ptr<Echo> echo;
    RelayClient client;
    std::string error;

    Rig()
    {
        network = netns::CTestNetwork::Create(error, 2);
        if (!network) {
            return;
        }
        if (!runtime.Ok()) {
            error = "cannot make a runtime folder";
            return;
        }
        halvex = network->Spawn(network->DutNamespace(), {HALVEX_PROGRAM}, {"XDG_RUNTIME_DIR=" + runtime.Path()});
        echo = std::make_unique<Echo>(network->OpenRawSocket(network->PeerNamespace(), network->Pairs()[0].peerInterface));
        if (!client.Connect()) {
            error = "cannot connect to Halvex";
        }
    }
    ~Rig()
    {
        echo.reset();
        halvex = {};
    }
    static Rig& Get()
    {
        static Rig rig;
        return rig;
    }
    bool Ready(benchmark::State& state)
    {
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        return true;
    }
    const sSpoofedMAC& Nic() const { return client.Nics().front(); }
};

// One frame at a time through the relay and back; also Halvex's CPU use
// meanwhile, in percent of one core.
void RelayRoundTrips(benchmark::State& state, std::chrono::microseconds echoDelay)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    const auto& peerMac = rig.network->Pairs()[0].peerMac;
    rig.client.Drain();
    rig.echo->SetDelay(echoDelay);
    std::uint32_t sequence = 1;
    std::size_t lost = 0;
    const auto cpuBefore = CpuSeconds(rig.halvex.Pid());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const Bytes frame = MakeFrame(peerMac, rig.Nic().spoofedMac, ++sequence);
        rig.client.Send(ipc::BuildFrameMessage({}, rig.Nic().spoofedMac, frame).value());
        for (;;) {
            const auto answer = rig.client.Next(IPC_ETH_FRAME, 1s);
            if (!answer) {
                ++lost;
                break;
            }
            const auto body = ipc::ParseFrameMessage(ipc::ParseMessage(*answer)->payload);
            if (body && body->frame.size() >= 18 && SequenceOf(body->frame) == sequence) {
                break;
            }
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto cpuAfter = CpuSeconds(rig.halvex.Pid());
    rig.echo->SetDelay(std::chrono::microseconds(0));
    state.counters["lost"] = static_cast<double>(lost);
    if (cpuBefore && cpuAfter && wall > 0) {
        state.counters["halvex_cpu_percent"] = 100.0 * (*cpuAfter - *cpuBefore) / wall;
    }
}

void BM_RelayRoundTrip(benchmark::State& state)
{
    RelayRoundTrips(state, std::chrono::microseconds(0));
}
BENCHMARK(BM_RelayRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A peer that answers after 1 ms, as real adapters do: Halvex soon stops
// looking for answers before it sleeps, so its CPU use stays small.
void BM_RelayRoundTripSlowPeer(benchmark::State& state)
{
    RelayRoundTrips(state, std::chrono::microseconds(1000));
}
BENCHMARK(BM_RelayRoundTripSlowPeer)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_DirectRoundTrip(benchmark::State& state)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    const auto& pair = rig.network->Pairs()[0];
    pcap_t* pcap = nullptr;
    rig.network->RunInNamespace(rig.network->DutNamespace(), [&] {
        char error[PCAP_ERRBUF_SIZE];
        pcap = pcap_create(pair.dutInterface.c_str(), error);
        if (pcap == nullptr) {
            return;
        }
        pcap_set_snaplen(pcap, 65536);
        pcap_set_promisc(pcap, 1);
        pcap_set_timeout(pcap, 1);
        pcap_set_immediate_mode(pcap, 1);
        if (pcap_activate(pcap) < 0) {
            pcap_close(pcap);
            pcap = nullptr;
            return;
        }
        pcap_setdirection(pcap, PCAP_D_IN);
        auto instructions = capture::kFilterProgram;
        bpf_program program{static_cast<u_int>(instructions.size()), instructions.data()};
        pcap_setfilter(pcap, &program);
    });
    if (pcap == nullptr) {
        state.SkipWithError("cannot open the veth with libpcap");
        return;
    }
    // A source MAC of its own, so the relay's client never sees these answers as its own.
    const ipc::MacBytes source{0x02, 0x1B, 0x21, 0x0A, 0x00, 0x77};
    std::uint32_t sequence = 1u << 30;
    std::size_t lost = 0;
    for (auto _ : state) {
        const Bytes frame = MakeFrame(pair.peerMac, source, ++sequence);
        pcap_sendpacket(pcap, frame.data(), static_cast<int>(frame.size()));
        const auto until = std::chrono::steady_clock::now() + 1s;
        for (;;) {
            pcap_pkthdr* header = nullptr;
            const u_char* bytes = nullptr;
            const int rc = pcap_next_ex(pcap, &header, &bytes);
            if (rc == 1 && header->caplen >= 18 && SequenceOf({bytes, header->caplen}) == sequence) {
                break;
            }
            if (rc < 0 || std::chrono::steady_clock::now() > until) {
                ++lost;
                break;
            }
        }
    }
    pcap_close(pcap);
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_DirectRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Frames kept in flight through the relay; throughput counts only answered
// frames, and `lost` any frame that never came back.
void BM_RelayThroughput(benchmark::State& state)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    const auto window = static_cast<std::uint32_t>(state.range(0));
    const auto& peerMac = rig.network->Pairs()[0].peerMac;
    rig.client.Drain();
    constexpr std::uint32_t kBatch = 20000;
    std::uint64_t answered = 0;
    std::uint64_t lost = 0;
    std::uint32_t base = 1u << 20;
    for (auto _ : state) {
        std::uint32_t sent = 0;
        std::uint32_t received = 0;
        while (received < kBatch) {
            while (sent < kBatch && sent - received < window) {
                const Bytes frame = MakeFrame(peerMac, rig.Nic().spoofedMac, base + sent);
                rig.client.Send(ipc::BuildFrameMessage({}, rig.Nic().spoofedMac, frame).value());
                ++sent;
            }
            const auto answer = rig.client.Next(IPC_ETH_FRAME, 500ms);
            if (!answer) {
                break;   // whatever is still out is lost
            }
            const auto body = ipc::ParseFrameMessage(ipc::ParseMessage(*answer)->payload);
            if (body && body->frame.size() >= 18 && SequenceOf(body->frame) >= base &&
                SequenceOf(body->frame) < base + kBatch) {
                ++received;
            }
        }
        answered += received;
        lost += sent - received;
        base += kBatch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(answered));
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_RelayThroughput)->Arg(32)->Arg(128)->UseRealTime()->Unit(benchmark::kMillisecond);

// Halvex with one client (this process) and two interfaces, nothing on the wire.
void BM_HalvexIdleCpu(benchmark::State& state)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    rig.client.Drain();
    double percent = 0;
    for (auto _ : state) {
        const auto before = CpuSeconds(rig.halvex.Pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(5s);
        const auto after = CpuSeconds(rig.halvex.Pid());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!before || !after) {
            state.SkipWithError("cannot read Halvex's CPU time");
            return;
        }
        percent = 100.0 * (*after - *before) / wall;
    }
    state.counters["cpu_percent_of_one_core"] = percent;
    state.counters["interfaces"] = static_cast<double>(rig.client.Nics().size());
}
BENCHMARK(BM_HalvexIdleCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
