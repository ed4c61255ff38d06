// Local discovery through the real Halvex: one poll on two interfaces with 1,
// 4 or 16 simulated adapters. Confirms count only within the window the
// protocol gives a poll, and the list is read when it closes, so the time of
// a poll is the window by construction (ratio_to_window, 1.000). What says
// more, per repetition: when the first confirm reached the engine, when the
// engine's list was complete, and the same first and last confirm of the same
// request sent over direct libpcap handles on the same two interfaces (no
// Halvex, no engine). The three sizes run interleaved, each on its own
// interfaces, in an order that changes with every repetition.
// Needs root (it makes its own network namespaces).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <benchmark/benchmark.h>
#include <poll.h>

#include "BenchRig.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "devicelogic/comm/frames/MMEFrame.h"
#include "fixtures/netns/CTestHalvex.h"
#include "platform/CPipe.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kWindow = 1000ms; // the standing waiter's window in production
constexpr int kRepetitions = 5;
constexpr std::array<int, 3> kSizes = {1, 4, 16};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// A source MAC of the floor's own, which the engine never takes for one of its interfaces.
const netns::Mac kFloorMac{0x02, 0x1B, 0x21, 0x0A, 0x00, 0x77};

// Arrival times of version confirms at the engine, from distinct adapters.
class Arrivals {
public:
    void Start(const std::set<netns::Mac>& from)
    {
        std::lock_guard lock(m_lock);
        m_from = from;
        m_seen.clear();
        m_first = m_last = {};
    }
    void Seen(std::span<const uint8_t> frame)
    {
        const auto now = Clock::now();
        auto header = mme::ParseHeader(frame);
        if (!header || header->mmType != mme::MMTYPE_GET_VERSION_CNF) {
            return;
        }
        netns::Mac source;
        std::copy_n(header->source.addr, 6, source.begin());
        std::lock_guard lock(m_lock);
        if (m_from.count(source) != 0 && m_seen.insert(source).second) {
            if (m_seen.size() == 1) {
                m_first = now;
            }
            m_last = now;
        }
    }
    std::pair<Clock::time_point, Clock::time_point> FirstAndLast()
    {
        std::lock_guard lock(m_lock);
        return {m_first, m_last};
    }

private:
    std::mutex m_lock;
    std::set<netns::Mac> m_from;
    std::set<netns::Mac> m_seen;
    Clock::time_point m_first;
    Clock::time_point m_last;
};

struct Row {
    double firstMs = 0;     // first confirm at the engine
    double completeMs = 0;  // the engine's list held every adapter
    double lastMs = 0;      // last confirm at the engine
    double directFirstMs = 0;
    double directLastMs = 0;
    double ratioToWindow = 0;
    size_t found = 0;
    size_t directFound = 0;
};

// The version request to the local-device address on both handles at once,
// then every confirm to the floor's MAC until all `expected` adapters answered
// or the window closed. The first and last arrival after the send, and how many answered.
std::tuple<double, double, size_t> DirectPoll(std::array<pcap_t*, 2> handles, size_t expected)
{
    for (pcap_t* pcap : handles) {
        pcap_pkthdr* header = nullptr;
        const u_char* bytes = nullptr;
        while (pcap_next_ex(pcap, &header, &bytes) == 1) {
        }
    }
    std::vector<uint8_t> request = mme::NewFrame(60, _MacAddress(std::span<const uint8_t, 6>(kFloorMac)),
                                                 mme::LocalDeviceMac(), 0, mme::MMTYPE_GET_VERSION_REQ);
    const auto start = Clock::now();
    for (pcap_t* pcap : handles) {
        pcap_sendpacket(pcap, request.data(), static_cast<int>(request.size()));
    }
    std::set<netns::Mac> seen;
    double first = 0;
    double last = 0;
    const auto until = start + kWindow;
    while (seen.size() < expected) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        std::array<pollfd, 2> fds{};
        for (size_t i = 0; i < 2; ++i) {
            fds[i] = {pcap_get_selectable_fd(handles[i]), POLLIN, 0};
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(left));
        for (pcap_t* pcap : handles) {
            pcap_pkthdr* header = nullptr;
            const u_char* bytes = nullptr;
            while (pcap_next_ex(pcap, &header, &bytes) == 1) {
                const auto at = Ms(Clock::now() - start);
                auto parsed = mme::ParseHeader({bytes, header->caplen});
                if (!parsed || parsed->mmType != mme::MMTYPE_GET_VERSION_CNF ||
                    !std::equal(kFloorMac.begin(), kFloorMac.end(), bytes)) {
                    continue;
                }
                netns::Mac source;
                std::copy_n(bytes + 6, 6, source.begin());
                if (seen.insert(source).second) {
                    first = seen.size() == 1 ? at : first;
                    last = at;
                }
            }
        }
    }
    return {first, last, seen.size()};
}

void BM_DiscoverLocalDevices(benchmark::State& state)
{
    bench::ServerNetwork rig;
    // Two interfaces for each size.
    if (std::string whyNot; !rig.Start(static_cast<int>(2 * kSizes.size()), HALVEX_PROGRAM, whyNot)) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    const auto& network = rig.network;
    netns::CTestHalvex& halvex = *rig.halvex;
    const auto& pairs = network->Pairs();

    plcsim::SimRunner runner;
    std::array<std::set<netns::Mac>, kSizes.size()> adapters;
    for (size_t s = 0; s < kSizes.size(); ++s) {
        for (int n = 0; n < kSizes[s]; ++n) {
            plcsim::SimDeviceConfig c;
            c.port = pairs[2 * s + static_cast<size_t>(n % 2)].peerInterface;
            c.mac = {0x00, 0xB0, 0x52, 0x00, static_cast<uint8_t>(0x10 + s), static_cast<uint8_t>(n + 1)};
            c.chipId = 0x2E350F;
            runner.AddDevice(c);
            adapters[s].insert(c.mac);
        }
    }
    std::string error;
    const bool started = plcsim::StartInPeer(runner, *network, error);

    std::array<std::array<pcap_t*, 2>, kSizes.size()> direct{};
    bool opened = true;
    for (size_t s = 0; s < kSizes.size(); ++s) {
        for (size_t i = 0; i < 2; ++i) {
            direct[s][i] = bench::OpenDirectCapture(*network, network->DutNamespace(), pairs[2 * s + i].dutInterface);
            opened = opened && direct[s][i] != nullptr;
        }
    }

    CClientIPC ipc(CPipe::GetInstance(), ClientIPCTimings{2000ms, 5000ms, 2000ms});
    CommTimings timings;
    timings.discoveryWindow = kWindow;
    Arrivals arrivals;
    std::array<std::vector<Row>, kSizes.size()> rows;
    {
        CDeviceMMEManager engine(ipc, TakeDeviceServerInitLock, timings);
        engine.SetRawFrameCallback([&](const _MacAddress&, std::span<const uint8_t> frame) {
            arrivals.Seen(frame);
            return 1; // the engine handles it as ever
        });
        std::vector<_MacAddress> all;
        for (const auto& pair : pairs) {
            all.emplace_back(std::span<const uint8_t, 6>(pair.dutMac));
        }
        if (!started || !opened || engine.InitializeDeviceServer() != MME_OK || engine.ListenOnNICs(all) != MME_OK) {
            state.SkipWithError(("set-up failed: " + error).c_str());
        } else {
            std::mt19937 order(3);
            std::vector<size_t> cases = {0, 1, 2};
            for (auto _ : state) {
                std::shuffle(cases.begin(), cases.end(), order);
                for (size_t s : cases) {
                    const size_t devices = static_cast<size_t>(kSizes[s]);
                    const std::vector<_MacAddress> nics = {all[2 * s], all[2 * s + 1]};
                    Row row;
                    arrivals.Start(adapters[s]);
                    const auto start = Clock::now();
                    benchmark::DoNotOptimize(engine.SinglePoll(nics));
                    // Looked at often, so `complete` is within about 0.1 ms; the
                    // list is read once more when the window closes, as its users do.
                    std::vector<sDeviceInfo> list;
                    while (Clock::now() - start < kWindow) {
                        if (row.completeMs == 0) {
                            list.clear();
                            engine.GetLocalDeviceList(list);
                            if (list.size() == devices) {
                                row.completeMs = Ms(Clock::now() - start);
                            }
                        }
                        std::this_thread::sleep_for(row.completeMs == 0 ? 100us : 5ms);
                    }
                    list.clear();
                    engine.GetLocalDeviceList(list);
                    row.found = list.size();
                    row.ratioToWindow = Ms(Clock::now() - start) / static_cast<double>(kWindow.count());
                    const auto [first, last] = arrivals.FirstAndLast();
                    row.firstMs = first == Clock::time_point{} ? 0 : Ms(first - start);
                    row.lastMs = last == Clock::time_point{} ? 0 : Ms(last - start);

                    // The same request straight from libpcap; Halvex sends the engine nothing meanwhile.
                    (void)engine.ListenOnNICs({});
                    std::tie(row.directFirstMs, row.directLastMs, row.directFound) = DirectPoll(direct[s], devices);
                    (void)engine.ListenOnNICs(all);
                    rows[s].push_back(row);
                }
            }
            std::printf("load average at the end: %.2f\n", bench::LoadAverage());
            std::printf("adapters rep  first-confirm  list-complete  last-confirm  found | direct: first    last  found | ratio_to_window\n");
            for (size_t s = 0; s < kSizes.size(); ++s) {
                std::vector<double> first, complete, directFirst, directLast, ratio;
                for (size_t r = 0; r < rows[s].size(); ++r) {
                    const Row& row = rows[s][r];
                    std::printf("%8d %3zu  %10.3f ms  %10.3f ms  %9.3f ms  %5zu | %10.3f %7.3f  %5zu | %.4f\n", kSizes[s],
                                r + 1, row.firstMs, row.completeMs, row.lastMs, row.found, row.directFirstMs,
                                row.directLastMs, row.directFound, row.ratioToWindow);
                    first.push_back(row.firstMs);
                    complete.push_back(row.completeMs);
                    directFirst.push_back(row.directFirstMs);
                    directLast.push_back(row.directLastMs);
                    ratio.push_back(row.ratioToWindow);
                }
                const std::string p = "n" + std::to_string(kSizes[s]);
                state.counters[p + "_first_confirm_ms"] = Median(first);
                state.counters[p + "_list_complete_ms"] = Median(complete);
                state.counters[p + "_direct_first_ms"] = Median(directFirst);
                state.counters[p + "_direct_last_ms"] = Median(directLast);
                state.counters[p + "_ratio_to_window"] = Median(ratio);
                state.counters[p + "_found"] = static_cast<double>(rows[s].back().found);
            }
        }
        engine.Shutdown();
    }
    for (auto& handles : direct) {
        for (pcap_t* pcap : handles) {
            if (pcap != nullptr) {
                pcap_close(pcap);
            }
        }
    }
    runner.Stop();
    halvex.Process() = {};
}

} // namespace

BENCHMARK(BM_DiscoverLocalDevices)->Iterations(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
