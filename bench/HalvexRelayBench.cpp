// Frames from a client through Halvex to an echo on the veth peer and back,
// against the floor: the same echo driven by a direct libpcap handle on a
// veth of a second test network that Halvex does not see. Every case runs
// the relay and the floor in turns within one benchmark (blocks of round
// trips, or batches of frames, one after the other), so noise on the machine
// hits both; the counters hold each side's figures and their ratio. The
// time column is one turn of both sides and means little on its own.
// Also Halvex's CPU use while idle with one client and two interfaces, and
// what was lost over the run, by whom: the client's count, libpcap's ring
// (pcap_stats, as Halvex logs it) and the interface counters. CPU comes from
// the scheduler's counters, with how often Halvex's threads were put on a
// CPU per frame; each case gives the load average at its end.
// Needs root (it makes its own network namespaces); otherwise every case skips.
// HALVEX_BENCH_SERVER names another build of Halvex to measure (for a
// before/after comparison under the same conditions).

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <pcap/pcap.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "BenchRig.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/netns/CTestNetwork.h"
#include "platform/CPipe.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameLength = 60;
constexpr std::uint16_t kEtherType = 0x88E1;

// The payload carries a sequence number at 14..17 so answers are matched.
Bytes MakeFrame(const netns::Mac& dst, const ipc::MacBytes& src)
{
    Bytes f(kFrameLength, 0);
    std::copy(dst.begin(), dst.end(), f.begin());
    std::copy(src.begin(), src.end(), f.begin() + 6);
    f[12] = kEtherType >> 8;
    f[13] = kEtherType & 0xFF;
    return f;
}

void SetSequence(Bytes& frame, std::uint32_t sequence)
{
    std::memcpy(frame.data() + 14, &sequence, sizeof sequence);
}

std::uint32_t SequenceOf(std::span<const std::uint8_t> frame)
{
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, frame.data() + 14, sizeof sequence);
    return sequence;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// This thread's scheduler counts.
bench::SchedCounts OwnSched()
{
    return bench::ThreadSched(::getpid(), static_cast<pid_t>(::syscall(SYS_gettid)));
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
    // The next whole message of this type, valid until the next read; other
    // messages are skipped.
    std::optional<std::span<const std::uint8_t>> Next(std::uint16_t type, std::chrono::milliseconds timeout)
    {
        const auto until = Clock::now() + timeout;
        Bytes& buffer = m_buffer;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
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
            const std::span<const std::uint8_t> message(buffer.data(), n);
            const auto tlv = ipc::ParseMessage(message);
            if (tlv && tlv->type == type) {
                return message;
            }
        }
    }
    // The sequence number of the next relayed frame; nothing on time-out.
    std::optional<std::uint32_t> NextFrame(std::chrono::milliseconds timeout)
    {
        for (;;) {
            const auto answer = Next(IPC_ETH_FRAME, timeout);
            if (!answer) {
                return std::nullopt;
            }
            const auto body = ipc::ParseFrameMessage(ipc::ParseMessage(*answer)->payload);
            if (body && body->frame.size() >= 18) {
                return SequenceOf(body->frame);
            }
        }
    }
    // Reads away whatever earlier cases left queued.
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

// The floor: a libpcap handle of this process on a veth, no relay between,
// opened and read as Halvex does its own.
class DirectHandle {
public:
    DirectHandle() = default;
    DirectHandle(const DirectHandle&) = delete;
    DirectHandle& operator=(const DirectHandle&) = delete;
    ~DirectHandle()
    {
        if (m_pcap != nullptr) {
            pcap_close(m_pcap);
        }
    }
    bool Open(const netns::CTestNetwork& network, const std::string& interface)
    {
        m_pcap = bench::OpenDirectCapture(network, network.DutNamespace(), interface);
        return m_pcap != nullptr;
    }
    void Send(const Bytes& frame) const { pcap_sendpacket(m_pcap, frame.data(), static_cast<int>(frame.size())); }
    // The sequence number of the next captured frame; nothing on time-out.
    std::optional<std::uint32_t> NextFrame(std::chrono::milliseconds timeout) const
    {
        const auto until = Clock::now() + timeout;
        for (;;) {
            pcap_pkthdr* header = nullptr;
            const u_char* bytes = bench::NextFrame(m_pcap, until, header);
            if (bytes == nullptr) {
                return std::nullopt;
            }
            if (header->caplen >= 18) {
                return SequenceOf({bytes, header->caplen});
            }
        }
    }
    std::uint64_t RingDrops() const
    {
        pcap_stat stats{};
        return pcap_stats(m_pcap, &stats) == 0 ? stats.ps_drop : 0;
    }

private:
    pcap_t* m_pcap = nullptr;
};

// Receive and drop counters of an interface inside a namespace.
struct InterfaceCounters {
    std::uint64_t rxFrames = 0;
    std::uint64_t rxDropped = 0;
};

std::optional<InterfaceCounters> ReadInterfaceCounters(const netns::CTestNetwork& network, const std::string& ns,
                                                       const std::string& interface)
{
    std::optional<InterfaceCounters> counters;
    network.RunInNamespace(ns, [&] {
        // The thread's own view: /proc/net follows the process's namespace.
        std::ifstream dev("/proc/thread-self/net/dev");
        std::string line;
        while (std::getline(dev, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = line.substr(0, colon);
            name.erase(0, name.find_first_not_of(' '));
            if (name != interface) {
                continue;
            }
            std::istringstream fields(line.substr(colon + 1));
            std::uint64_t bytes = 0;
            std::uint64_t errors = 0;
            InterfaceCounters c;
            fields >> bytes >> c.rxFrames >> errors >> c.rxDropped;
            counters = c;
        }
    });
    return counters;
}

// The whole rig, made once for all cases and removed at exit.
struct Rig {
    std::unique_ptr<netns::CTestNetwork> network;        // Halvex's, two interfaces
    std::unique_ptr<netns::CTestNetwork> floorNetwork;   // the direct handle's, unseen by Halvex
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};   // Halvex's XDG_RUNTIME_DIR
    std::string logPath;
    netns::CChildProcess halvex;
    std::unique_ptr<Echo> echo;
    std::unique_ptr<Echo> floorEcho;
    RelayClient client;
    DirectHandle direct;
    Bytes relayFrame;
    Bytes relayMessage = Bytes(ipc::kFrameMessageSize);
    Bytes directFrame;
    std::uint64_t lostRelay = 0;   // over the whole run, as the client saw it
    std::uint64_t lostDirect = 0;
    std::string error;

    Rig()
    {
        network = netns::CTestNetwork::Create(error, 2);
        if (!network) {
            return;
        }
        floorNetwork = netns::CTestNetwork::Create(error, 1);
        if (!floorNetwork) {
            return;
        }
        if (!runtime.Ok()) {
            error = "cannot make a runtime folder";
            return;
        }
        // Halvex's own reports (among them the drops of its capture rings) go to a file.
        logPath = runtime.Path() + "/halvex.log";
        halvex = network->Spawn(network->DutNamespace(),
                                {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", bench::HalvexProgram(), logPath},
                                {"XDG_RUNTIME_DIR=" + runtime.Path()});
        echo = std::make_unique<Echo>(network->OpenRawSocket(network->PeerNamespace(), network->Pairs()[0].peerInterface));
        floorEcho = std::make_unique<Echo>(
            floorNetwork->OpenRawSocket(floorNetwork->PeerNamespace(), floorNetwork->Pairs()[0].peerInterface));
        if (!client.Connect()) {
            error = "cannot connect to Halvex";
            return;
        }
        if (!direct.Open(*floorNetwork, floorNetwork->Pairs()[0].dutInterface)) {
            error = "cannot open the floor's veth with libpcap";
            return;
        }
        relayFrame = MakeFrame(network->Pairs()[0].peerMac, Nic().spoofedMac);
        // A source MAC of its own, as the relay's client has one.
        directFrame = MakeFrame(floorNetwork->Pairs()[0].peerMac, {0x02, 0x1B, 0x21, 0x0A, 0x00, 0x77});
    }
    ~Rig()
    {
        echo.reset();
        floorEcho.reset();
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
    bench::SchedCounts HalvexSched() const { return bench::ProcessSched(halvex.Pid()); }

    void SetDelay(std::chrono::microseconds delay)
    {
        echo->SetDelay(delay);
        floorEcho->SetDelay(delay);
    }
    // Each side's frame is built once; only its sequence number changes.
    void SendRelay(std::uint32_t sequence)
    {
        SetSequence(relayFrame, sequence);
        (void)ipc::WriteFrameMessage(relayMessage, {}, Nic().spoofedMac, relayFrame);
        client.Send(relayMessage);
    }
    void SendDirect(std::uint32_t sequence)
    {
        SetSequence(directFrame, sequence);
        direct.Send(directFrame);
    }
};

// One side of a case: how its frames go out and come back, and its time,
// frames and the CPU they cost.
struct Side {
    std::function<void(std::uint32_t)> send;
    // The sequence number of the next frame that came back; nothing on time-out.
    std::function<std::optional<std::uint32_t>(std::chrono::milliseconds)> next;
    double wall = 0;
    bench::SchedCounts own;      // this thread (the client, or the direct handle's user)
    bench::SchedCounts server;   // Halvex
    std::uint64_t frames = 0;
    std::uint64_t lost = 0;

    template <class Body>
    void Run(Rig& rig, Body&& body)
    {
        const auto own0 = OwnSched();
        const auto server0 = rig.HalvexSched();
        const auto start = Clock::now();
        body();
        wall += Seconds(Clock::now() - start);
        const auto server1 = rig.HalvexSched();
        const auto own1 = OwnSched();
        server += {server1.runNs - server0.runNs, server1.runs - server0.runs};
        own += {own1.runNs - own0.runNs, own1.runs - own0.runs};
    }
    double Percent(const bench::SchedCounts& counts) const
    {
        return wall > 0 ? 100.0 * static_cast<double>(counts.runNs) * 1e-9 / wall : 0;
    }
    // Runs per frame sent.
    double PerFrame(const bench::SchedCounts& counts) const
    {
        return static_cast<double>(counts.runs) / static_cast<double>(std::max<std::uint64_t>(frames + lost, 1));
    }
};

Side RelaySide(Rig& rig)
{
    Side side;
    side.send = [&rig](std::uint32_t s) { rig.SendRelay(s); };
    side.next = [&rig](auto timeout) { return rig.client.NextFrame(timeout); };
    return side;
}

Side DirectSide(Rig& rig)
{
    Side side;
    side.send = [&rig](std::uint32_t s) { rig.SendDirect(s); };
    side.next = [&rig](auto timeout) { return rig.direct.NextFrame(timeout); };
    return side;
}

// Sends one frame and waits for its answer; false when it never came.
bool RoundTrip(Side& side, std::uint32_t sequence)
{
    side.send(sequence);
    for (;;) {
        const auto answer = side.next(1000ms);
        if (!answer) {
            return false;
        }
        if (*answer == sequence) {
            return true;
        }
    }
}

// Keeps `window` frames in flight until `count` were answered or none came
// for 500 ms; the frames that never came back count as lost.
void InFlight(Side& side, std::uint32_t base, std::uint32_t count, std::uint32_t window)
{
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    while (received < count) {
        while (sent < count && sent - received < window) {
            side.send(base + sent);
            ++sent;
        }
        const auto answer = side.next(500ms);
        if (!answer) {
            break;
        }
        if (*answer >= base && *answer < base + count) {
            ++received;
        }
    }
    side.frames += received;
    side.lost += sent - received;
}

// The CPU use of both sides and their losses, also kept for the last case.
void ReportSides(benchmark::State& state, Rig& rig, const Side& relay, const Side& direct)
{
    rig.lostRelay += relay.lost;
    rig.lostDirect += direct.lost;
    state.counters["halvex_cpu_pct"] = relay.Percent(relay.server);
    state.counters["halvex_runs_per_frame"] = relay.PerFrame(relay.server);
    state.counters["relay_client_cpu_pct"] = relay.Percent(relay.own);
    state.counters["direct_cpu_pct"] = direct.Percent(direct.own);
    state.counters["lost"] = static_cast<double>(relay.lost);
    state.counters["direct_lost"] = static_cast<double>(direct.lost);
    state.counters["load_avg"] = bench::LoadAverage();
}

// Round trips one at a time, in blocks that take turns between the relay
// and the floor (the side that goes first alternates too).
void RoundTrips(benchmark::State& state, std::chrono::microseconds echoDelay, int block)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    rig.client.Drain();
    rig.SetDelay(echoDelay);
    Side relay = RelaySide(rig);
    Side direct = DirectSide(rig);
    std::uint32_t sequence = 1;
    auto run = [&](Side& side) {
        side.Run(rig, [&] {
            for (int i = 0; i < block; ++i) {
                ++(RoundTrip(side, ++sequence) ? side.frames : side.lost);
            }
        });
    };
    bool relayFirst = true;
    for (auto _ : state) {
        run(relayFirst ? relay : direct);
        run(relayFirst ? direct : relay);
        relayFirst = !relayFirst;
    }
    rig.SetDelay(std::chrono::microseconds(0));
    const auto perTrip = [](const Side& side) {
        return 1e6 * side.wall / static_cast<double>(std::max<std::uint64_t>(side.frames + side.lost, 1));
    };
    state.counters["relay_us"] = perTrip(relay);
    state.counters["direct_us"] = perTrip(direct);
    state.counters["ratio"] = perTrip(relay) / perTrip(direct);
    ReportSides(state, rig, relay, direct);
}

// A peer that answers at once: the relay's latency against the floor's.
void BM_RoundTrip(benchmark::State& state)
{
    RoundTrips(state, std::chrono::microseconds(0), 100);
}
BENCHMARK(BM_RoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

// A peer that answers after 1 ms, as real adapters do.
void BM_RoundTripSlowPeer(benchmark::State& state)
{
    RoundTrips(state, std::chrono::microseconds(1000), 8);
}
BENCHMARK(BM_RoundTripSlowPeer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Frames kept in flight, one batch through the relay and one through the
// floor per iteration; only answered frames count.
void BM_InFlight(benchmark::State& state)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    const auto window = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t kBatch = 20000;
    rig.client.Drain();
    Side relay = RelaySide(rig);
    Side direct = DirectSide(rig);
    std::uint32_t base = 1u << 20;
    for (auto _ : state) {
        for (Side* side : {&relay, &direct}) {
            side->Run(rig, [&] { InFlight(*side, base, kBatch, window); });
            base += kBatch;
        }
    }
    const auto perSecond = [](const Side& side) { return side.wall > 0 ? static_cast<double>(side.frames) / side.wall : 0; };
    state.counters["relay_fps"] = perSecond(relay);
    state.counters["direct_fps"] = perSecond(direct);
    ReportSides(state, rig, relay, direct);
}
BENCHMARK(BM_InFlight)->Arg(32)->Arg(128)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Halvex with one client (this process) and two interfaces, nothing on the wire.
void BM_HalvexIdleCpu(benchmark::State& state)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    rig.client.Drain();
    double percent = 0;
    double runsPerSecond = 0;
    for (auto _ : state) {
        const auto before = rig.HalvexSched();
        const auto start = Clock::now();
        std::this_thread::sleep_for(5s);
        const auto after = rig.HalvexSched();
        const double seconds = Seconds(Clock::now() - start);
        percent = 100.0 * static_cast<double>(after.runNs - before.runNs) * 1e-9 / seconds;
        runsPerSecond = static_cast<double>(after.runs - before.runs) / seconds;
    }
    state.counters["cpu_percent_of_one_core"] = percent;
    state.counters["halvex_runs_per_s"] = runsPerSecond;
    state.counters["interfaces"] = static_cast<double>(rig.client.Nics().size());
    state.counters["load_avg"] = bench::LoadAverage();
}
BENCHMARK(BM_HalvexIdleCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Sums the counts Halvex logged for lines matching `pattern` (the count is
// its first group).
std::uint64_t LoggedCount(const std::string& path, const std::regex& pattern)
{
    std::ifstream log(path);
    std::string line;
    std::uint64_t total = 0;
    std::smatch match;
    while (std::getline(log, line)) {
        if (std::regex_search(line, match, pattern)) {
            total += std::stoull(match[1].str());
        }
    }
    return total;
}

// Every frame lost over the whole run, and where: the client's and the
// floor's own counts, libpcap's ring (Halvex's pcap_stats, logged on its
// 2 s tick, and the floor handle's), Halvex's client queues, and the
// interface counters of the relay's veth. Runs last.
void BM_Losses(benchmark::State& state)
{
    auto& rig = Rig::Get();
    if (!rig.Ready(state)) {
        return;
    }
    for (auto _ : state) {
        std::this_thread::sleep_for(2500ms);   // one of Halvex's ticks, which logs new drops
    }
    const auto& pair = rig.network->Pairs()[0];
    const auto dut = ReadInterfaceCounters(*rig.network, rig.network->DutNamespace(), pair.dutInterface);
    const auto peer = ReadInterfaceCounters(*rig.network, rig.network->PeerNamespace(), pair.peerInterface);
    state.counters["relay_lost"] = static_cast<double>(rig.lostRelay);
    state.counters["direct_lost"] = static_cast<double>(rig.lostDirect);
    state.counters["halvex_ring_drops"] =
        static_cast<double>(LoggedCount(rig.logPath, std::regex(R"(the capture ring dropped (\d+) frames)")));
    state.counters["halvex_queue_drops"] =
        static_cast<double>(LoggedCount(rig.logPath, std::regex(R"((\d+) captured frames dropped)")));
    state.counters["direct_ring_drops"] = static_cast<double>(rig.direct.RingDrops());
    if (dut && peer) {
        state.counters["veth_rx_frames"] = static_cast<double>(dut->rxFrames);
        state.counters["veth_rx_dropped"] = static_cast<double>(dut->rxDropped);
        state.counters["peer_rx_dropped"] = static_cast<double>(peer->rxDropped);
    }
}
BENCHMARK(BM_Losses)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
