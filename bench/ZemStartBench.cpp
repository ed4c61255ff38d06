// ZEM's start to its first filled device list, and the GUI thread's longest
// stall during scans, with the real Halvex in a test network and 16
// simulated adapters on the peer end (the first with 16 stations).
//
// BM_StartToFirstList: from the moment the program is put together (the
// QApplication already exists) to the map page listing all 16 adapters,
// with every wait as in the program: the launcher's 1000 + 2000 ms, the
// device server's 2000-ms pause after each registration, the device
// logic's poll pause, the 2-s timers. Its floors never run ZEM's code; both
// use the same device logic against a Halvex started directly:
// BM_FloorWaitsAndOneWindow sleeps the launcher's two fixed waits, then one
// discovery window (poll, pause, list read until all 16 are there), its
// connection made before the clock starts; BM_FloorWithConnection connects
// after the two waits inside the clock, so it holds the device server's
// registration pause too. The three run in turns in one run;
// ratio_to_floor and ratio_to_connected_floor compare the medians.
//
// BM_GuiStallDuringScans: after the list is filled, the scans of the next
// 8 s (four timer scans of 16 adapters and 16 stations, access-point polls,
// refreshes); a 1-ms precise timer on the GUI thread measures the longest
// gap between two of its ticks (the event loop's longest stall).
//
// Needs root (it makes its own network namespaces). Run it optimised
// (a Release build with the tests on, whose fixtures it uses):
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   ninja -C build/bench ZemStartBench && build/bench/bench/ZemStartBench

// The device logic first: a member of it is named like a Qt keyword macro.
#include "Tools/ZEM/ZemInNamespace.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "BenchRig.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "Tools/ZEM/pages/CDefaultView.h"
#include "Tools/ZEM/widgets/CListCtrlEx.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/netns/CTestNetwork.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAdapters = 16;
constexpr int kStations = 16;
constexpr int kRepetitions = 5;
constexpr int kListWaitMs = 60000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// The test network, the adapters and the folders, shared by every case.
struct Rig
{
    std::unique_ptr<netns::CTestNetwork> network;
    plcsim::SimRunner sim;
    TempDataHome home;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    std::string error;

    bool Start()
    {
        network = netns::CTestNetwork::Create(error, 1);
        if (!network) {
            return false;
        }
        for (int n = 0; n < kAdapters; ++n) {
            plcsim::SimDeviceConfig c;
            c.port = network->Pairs()[0].peerInterface;
            c.mac = {0x00, 0xB0, 0x52, 0x00, 0x20, static_cast<uint8_t>(n + 1)};
            c.chipId = n % 2 == 0 ? 0x2E350F : 0x2C97FC;
            c.version = "BENCH-" + std::to_string(n + 1);
            for (int s = 0; n == 0 && s < kStations; ++s) {
                plcsim::SimStation station;
                station.mac = {0x02, 0x54, 0x00, 0x00, 0x20, static_cast<uint8_t>(s + 1)};
                station.txRate = static_cast<uint16_t>(40 * (s + 1));
                c.stations.push_back(station);
            }
            sim.AddDevice(c);
        }
        if (!plcsim::StartInPeer(sim, *network, error) || !home.MakeDataFolder() || !runtime.Ok()) {
            return false;
        }
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        return true;
    }
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

bool AwaitNoHalvex()
{
    for (auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
        if (netns::RunningChildren(::getpid(), "Halvex").empty()) {
            return true;
        }
    }
    return false;
}

// ZEM put together as the program does, in the device namespace, with
// every wait as in the program.
class RunningZem
{
public:
    explicit RunningZem(Rig& rig)
        : m_zem(rig.network->DutNamespace(), Options(), [](logictest::LogicTestStack& stack) {
              stack.production = true;
              stack.Build();
          })
    {
    }
    ~RunningZem()
    {
        m_zem.Close();
        AwaitNoHalvex();
    }
    void Start() { m_zem.Start(); }
    // True once the map page lists every adapter.
    bool Listed()
    {
        auto* map = dynamic_cast<CDefaultView*>(m_zem.Shell().MainFrame()->Page());
        return map != nullptr && map->LocalList()->rowCount() == kAdapters;
    }
    bool Entered() const { return m_zem.Entered(); }

private:
    static sShellOptions Options()
    {
        sShellOptions options;
        options.programFolder = std::filesystem::path(HALVEX_PROGRAM).parent_path().string();
        return options;
    }
    zemtest::ZemInNamespace m_zem;
};

// One measurement of each case.
double MeasureZemStart(Rig& rig, double& cpuMs)
{
    RunningZem zem(rig);
    if (!zem.Entered()) {
        return -1;
    }
    const std::uint64_t cpuBefore = bench::ProcessCpuNs(::getpid());
    const auto start = Clock::now();
    zem.Start();
    const bool listed = QTest::qWaitFor([&] { return zem.Listed(); }, kListWaitMs);
    const double ms = Ms(Clock::now() - start);
    cpuMs = static_cast<double>(bench::ProcessCpuNs(::getpid()) - cpuBefore) / 1e6;
    return listed ? ms : -1;
}

// `connectInClock`: the connection (with the server's registration pause)
// comes after the fixed waits, inside the measured time.
double MeasureFloor(Rig& rig, bool connectInClock, double& cpuMs)
{
    // In the rig's runtime folder, where ZEM's client looks: a Halvex with a
    // folder of its own would move this process's runtime folder away.
    netns::CChildProcess halvex = rig.network->SpawnHalvex(HALVEX_PROGRAM, rig.runtime.Path());
    if (halvex.Pid() <= 0) {
        return -1;
    }
    logictest::LogicTestStack stack;
    stack.production = true;
    std::vector<_MacAddress> macs;
    double ms = -1;
    rig.network->RunInNamespace(rig.network->DutNamespace(), [&] {
        stack.Build();
        auto connect = [&] {
            if (stack.facade->InitializeAllEngines() != 0) {
                return false;
            }
            for (const sNICInfo& nic : stack.facade->GetNICList()) {
                macs.push_back(nic.nicMac);
            }
            stack.facade->ListenOnNICs(macs);
            return true;
        };
        if (!connectInClock && !connect()) {
            return;
        }
        // The launcher's fixed waits, then one discovery window.
        const std::uint64_t cpuBefore = bench::ProcessCpuNs(::getpid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(1000ms + 2000ms);
        if (connectInClock && !connect()) {
            return;
        }
        stack.facade->SinglePoll(macs);
        std::vector<sDeviceInfo> list;
        while (list.size() < static_cast<size_t>(kAdapters) && Clock::now() - start < 20s) {
            list.clear();
            stack.facade->GetLocalDeviceList(list);
        }
        if (list.size() == static_cast<size_t>(kAdapters)) {
            ms = Ms(Clock::now() - start);
        }
        cpuMs = static_cast<double>(bench::ProcessCpuNs(::getpid()) - cpuBefore) / 1e6;
        stack.Shutdown();
    });
    return ms;
}

struct Samples
{
    std::vector<double> zem, zemCpu, floor, floorCpu, connectedFloor, connectedFloorCpu;
};

Samples& Measured()
{
    static Samples samples;
    return samples;
}

// The three cases in turns, the order rotating; once per run.
bool MeasureInTurns()
{
    Samples& s = Measured();
    if (!s.zem.empty()) {
        return true;
    }
    Rig& rig = TheRig();
    if (!rig.network && !rig.Start()) {
        return false;
    }
    for (int i = 0; i < kRepetitions; ++i) {
        double cpu = 0;
        double floorCpu = 0;
        double connectedCpu = 0;
        double zem = -1;
        double floor = -1;
        double connected = -1;
        const std::function<void()> cases[] = {
            [&] { zem = MeasureZemStart(rig, cpu); },
            [&] { floor = MeasureFloor(rig, false, floorCpu); },
            [&] { connected = MeasureFloor(rig, true, connectedCpu); },
        };
        for (int c = 0; c < 3; ++c) {
            cases[(i + c) % 3]();
        }
        if (zem < 0 || floor < 0 || connected < 0) {
            return false;
        }
        s.zem.push_back(zem);
        s.zemCpu.push_back(cpu);
        s.floor.push_back(floor);
        s.floorCpu.push_back(floorCpu);
        s.connectedFloor.push_back(connected);
        s.connectedFloorCpu.push_back(connectedCpu);
    }
    return true;
}

void Report(benchmark::State& state, const std::vector<double>& times)
{
    for (auto _ : state) {
        state.SetIterationTime(Median(times) / 1000.0);
    }
    state.counters["median_ms"] = Median(times);
    state.counters["load_avg"] = bench::LoadAverage();
    state.counters["min_ms"] = *std::min_element(times.begin(), times.end());
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

void BM_StartToFirstList(benchmark::State& state)
{
    if (!MeasureInTurns()) {
        state.SkipWithError(("no measurement: " + TheRig().error).c_str());
        return;
    }
    const Samples& s = Measured();
    Report(state, s.zem);
    state.counters["cpu_ms"] = Median(s.zemCpu);
    state.counters["ratio_to_floor"] = Median(s.zem) / Median(s.floor);
    state.counters["ratio_to_connected_floor"] = Median(s.zem) / Median(s.connectedFloor);
}

void BM_FloorWaitsAndOneWindow(benchmark::State& state)
{
    if (!MeasureInTurns()) {
        state.SkipWithError(("no measurement: " + TheRig().error).c_str());
        return;
    }
    Report(state, Measured().floor);
    state.counters["cpu_ms"] = Median(Measured().floorCpu);
}

void BM_FloorWithConnection(benchmark::State& state)
{
    if (!MeasureInTurns()) {
        state.SkipWithError(("no measurement: " + TheRig().error).c_str());
        return;
    }
    Report(state, Measured().connectedFloor);
    state.counters["cpu_ms"] = Median(Measured().connectedFloorCpu);
}

void BM_GuiStallDuringScans(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.network && !rig.Start()) {
        state.SkipWithError(("no test network: " + rig.error).c_str());
        return;
    }
    std::vector<double> stalls;
    double cpuMs = 0;
    for (auto _ : state) {
        RunningZem zem(rig);
        zem.Start();
        if (!QTest::qWaitFor([&] { return zem.Listed(); }, kListWaitMs)) {
            state.SkipWithError("no device list");
            return;
        }
        // The scans that follow, with their refreshes of 16 adapters and 16 stations.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        const std::uint64_t guiBefore = bench::ThreadCpuNs(::getpid(), ::gettid());
        clock.start();
        tick.start(1);
        QTest::qWait(8000);
        tick.stop();
        cpuMs = static_cast<double>(bench::ThreadCpuNs(::getpid(), ::gettid()) - guiBefore) / 1e6;
        stalls.push_back(static_cast<double>(longest) / 1e6);
        state.SetIterationTime(static_cast<double>(longest) / 1e9);
    }
    state.counters["longest_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["gui_cpu_ms_per_8s"] = cpuMs;
    state.counters["load_avg"] = bench::LoadAverage();
}

} // namespace

BENCHMARK(BM_StartToFirstList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorWaitsAndOneWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorWithConnection)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiStallDuringScans)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
