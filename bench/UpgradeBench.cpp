// A 1 MiB firmware upgrade through the real Halvex and the comm engine to a
// simulated adapter, on each transfer path, against its floor: the very
// request frames of that upgrade (taken from the adapter's request log of an
// untimed run) sent one at a time over a direct libpcap handle on the same
// interface to the same adapter, each waiting for its confirm; no Halvex and
// no comm engine on the floor's path. The four cases run interleaved in
// every iteration, in an order that changes, so noise hits all of them.
// Needs root (it makes its own network namespaces).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <benchmark/benchmark.h>

#include "BenchRig.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "fixtures/netns/CTestHalvex.h"
#include "platform/CPipe.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kFirmwareSize = 1 << 20;
// Single runs on a shared machine spread over 1-3x of their median, so the
// medians need more than a handful of runs to hold still.
constexpr int kIterations = 21;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One measured run of a case: wall time, and run time of this process (the
// engine or the direct handle, without the simulator's thread), of the
// simulator and of Halvex.
struct Sample {
    double ms = 0;
    double clientCpuMs = 0;
    double simCpuMs = 0;
    double halvexCpuMs = 0;
    int failures = 0; // a failed upgrade, or requests of the floor without a confirm in time
};

struct Path {
    const char* name;
    int32_t chip;
    plcsim::Mac mac;
    plcsim::Bytes pib;
    std::vector<plcsim::Bytes> requests; // the upgrade's frames, source rewritten for the floor
    std::vector<Sample> upgrade;
    std::vector<Sample> floor;
};

// A source MAC of the floor's own, so no confirm to it can reach the engine's waiters.
const plcsim::Mac kFloorMac{0x02, 0x1B, 0x21, 0x0A, 0x00, 0x77};

// One request after the other over the direct handle, each waiting for its
// confirm (the request type + 1 from the adapter to the floor's MAC). The
// number of requests without a confirm within 1 s.
int ReplayDirect(pcap_t* pcap, const Path& path)
{
    // What the handle caught meanwhile (the engine's own exchanges) is read
    // away first: a full ring would drop the confirms.
    pcap_pkthdr* header = nullptr;
    while (bench::NextFrame(pcap, Clock::now(), header) != nullptr) {
    }
    int failures = 0;
    for (const plcsim::Bytes& request : path.requests) {
        const uint16_t confirm = static_cast<uint16_t>((request[15] | request[16] << 8) + 1);
        if (pcap_sendpacket(pcap, request.data(), static_cast<int>(request.size())) != 0) {
            ++failures;
            continue;
        }
        const auto until = Clock::now() + 1s;
        for (;;) {
            const u_char* bytes = bench::NextFrame(pcap, until, header);
            if (bytes == nullptr) {
                ++failures;
                break;
            }
            if (header->caplen >= 17 && std::equal(kFloorMac.begin(), kFloorMac.end(), bytes) &&
                std::equal(path.mac.begin(), path.mac.end(), bytes + 6) &&
                (bytes[15] | bytes[16] << 8) == confirm) {
                break;
            }
        }
    }
    return failures;
}

void Report(benchmark::State& state, const Path& path, const char* prefix)
{
    std::vector<double> up, fl, ratio, upCpu, flCpu, upSim, flSim, upHalvex, flHalvex;
    for (size_t i = 0; i < path.upgrade.size(); ++i) {
        up.push_back(path.upgrade[i].ms);
        fl.push_back(path.floor[i].ms);
        ratio.push_back(path.upgrade[i].ms / path.floor[i].ms);
        upCpu.push_back(path.upgrade[i].clientCpuMs);
        flCpu.push_back(path.floor[i].clientCpuMs);
        upSim.push_back(path.upgrade[i].simCpuMs);
        flSim.push_back(path.floor[i].simCpuMs);
        upHalvex.push_back(path.upgrade[i].halvexCpuMs);
        flHalvex.push_back(path.floor[i].halvexCpuMs);
    }
    const std::string p(prefix);
    state.counters[p + "_upgrade_ms"] = Median(up);
    state.counters[p + "_floor_ms"] = Median(fl);
    state.counters[p + "_ratio"] = Median(up) / Median(fl);
    state.counters[p + "_ratio_worst"] = *std::max_element(ratio.begin(), ratio.end());
    state.counters[p + "_exchanges"] = static_cast<double>(path.requests.size());
    std::printf("%s (%zu exchanges), medians of %zu interleaved runs:\n", path.name, path.requests.size(), up.size());
    std::printf("  upgrade %8.1f ms  cpu: engine side %6.1f ms, Halvex %6.1f ms, simulator %6.1f ms\n", Median(up),
                Median(upCpu), Median(upHalvex), Median(upSim));
    std::printf("  floor   %8.1f ms  cpu: direct side %6.1f ms, Halvex %6.1f ms, simulator %6.1f ms\n", Median(fl),
                Median(flCpu), Median(flHalvex), Median(flSim));
    std::printf("  ratio   %8.2f (per run:", Median(up) / Median(fl));
    for (double r : ratio) {
        std::printf(" %.2f", r);
    }
    std::printf(")\n  per run, upgrade/floor ms (failures):");
    for (size_t i = 0; i < path.upgrade.size(); ++i) {
        std::printf(" %.1f/%.1f", path.upgrade[i].ms, path.floor[i].ms);
        if (path.upgrade[i].failures + path.floor[i].failures > 0) {
            std::printf(" (%d/%d)", path.upgrade[i].failures, path.floor[i].failures);
        }
    }
    std::printf(")\n  per exchange: upgrade %.1f us, floor %.1f us, difference %.1f us\n",
                1000 * Median(up) / static_cast<double>(path.requests.size()),
                1000 * Median(fl) / static_cast<double>(path.requests.size()),
                1000 * (Median(up) - Median(fl)) / static_cast<double>(path.requests.size()));
}

void BM_UpgradeAgainstFloor(benchmark::State& state)
{
    bench::ServerNetwork rig;
    if (std::string whyNot; !rig.Start(1, bench::HalvexProgram(), whyNot)) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    const auto& network = rig.network;
    netns::CTestHalvex& halvex = *rig.halvex;
    const auto& pair = network->Pairs()[0];

    // Write-module (0x5E00) and module-operation (0x2E350F) adapters on one wire.
    std::vector<Path> paths = {
        {"write-module path (chip 0x5E00)", 0x5E00, {0x00, 0xB0, 0x52, 0x00, 0x03, 0x01}, {}, {}, {}, {}},
        {"module-operation path (chip 0x2E350F)", 0x2E350F, {0x00, 0xB0, 0x52, 0x00, 0x03, 0x02}, {}, {}, {}, {}},
    };
    plcsim::SimRunner runner;
    for (Path& path : paths) {
        plcsim::SimDeviceConfig c;
        c.port = pair.peerInterface;
        c.mac = path.mac;
        c.chipId = path.chip;
        c.rebootTime = 0ms;
        path.pib = runner.AddDevice(c).Pib();
    }
    std::string error;
    const pid_t self = ::getpid();
    const std::set<pid_t> before = bench::Threads(self);
    const bool started = plcsim::StartInPeer(runner, *network, error);
    std::set<pid_t> simulator;
    std::ranges::set_difference(bench::Threads(self), before, std::inserter(simulator, simulator.end()));

    std::vector<uint8_t> firmware(kFirmwareSize);
    std::mt19937 random(1);
    for (auto& b : firmware) {
        b = static_cast<uint8_t>(random());
    }

    pcap_t* pcap = bench::OpenDirectCapture(*network, network->DutNamespace(), pair.dutInterface);
    CClientIPC ipc(CPipe::GetInstance(), ClientIPCTimings{2000ms, 5000ms, 2000ms});
    CDeviceMMEManager engine(ipc, TakeDeviceServerInitLock, CommTimings{});
    const _MacAddress nic(std::span<const uint8_t, 6>(pair.dutMac));
    auto selection = [&](const Path& path) {
        sDeviceSelection sel;
        sel.nicMac = nic;
        sel.deviceMac = _MacAddress(std::span<const uint8_t, 6>(path.mac));
        sel.deviceId = path.chip;
        return sel;
    };
    auto upgrade = [&](const Path& path) {
        sMMEParams params;
        params.firmwareImage = firmware.data();
        params.firmwareLength = static_cast<uint32_t>(firmware.size());
        params.pibImage = path.pib.data();
        params.pibLength = static_cast<uint32_t>(path.pib.size());
        return engine.UpgradeDevice(selection(path), params);
    };
    // Every run, the engine's and the floor's, ends in a commit of the image sent.
    auto commits = [&](const Path& path) {
        return runner.With([&](plcsim::SimNetwork& net) { return net.Device(path.mac)->Commits().size(); });
    };
    auto firmwareArrived = [&](const Path& path) {
        return runner.With([&](plcsim::SimNetwork& net) {
            return net.Device(path.mac)->Firmware() == plcsim::Bytes(firmware.begin(), firmware.end());
        });
    };

    if (!started || pcap == nullptr || simulator.size() != 1 || engine.InitializeDeviceServer() != MME_OK ||
        engine.ListenOnNICs({nic}) != MME_OK) {
        state.SkipWithError(("set-up failed: " + error).c_str());
    } else {
        // The frames of one untimed upgrade per path, as the adapter received them.
        for (Path& path : paths) {
            runner.With([](plcsim::SimNetwork& net) { net.ClearLog(); });
            if (upgrade(path) != MME_OK || !firmwareArrived(path)) {
                state.SkipWithError("the untimed upgrade failed");
                break;
            }
            runner.With([&](plcsim::SimNetwork& net) {
                for (const plcsim::SimLogEntry& entry : net.RequestLog()) {
                    if (entry.header.destination == path.mac && entry.answers == 1) {
                        plcsim::Bytes frame = entry.frame;
                        std::copy(kFloorMac.begin(), kFloorMac.end(), frame.begin() + 6);
                        path.requests.push_back(std::move(frame));
                    }
                }
            });
        }
        int failures = 0;
        std::mt19937 order(7);
        std::vector<int> cases = {0, 1, 2, 3}; // path * 2 + (1 for the floor)
        for (auto _ : state) {
            std::shuffle(cases.begin(), cases.end(), order);
            const auto iterationStart = Clock::now();
            for (int c : cases) {
                Path& path = paths[static_cast<size_t>(c / 2)];
                const bool isFloor = c % 2 == 1;
                if (isFloor) {
                    // Halvex sends the engine nothing meanwhile: the floor's confirms stay off its path.
                    failures += engine.ListenOnNICs({}) != MME_OK;
                }
                const size_t committed = commits(path);
                const uint64_t clientCpu = bench::ProcessCpuNs(self, simulator);
                const uint64_t simCpu = bench::ProcessCpuNs(self) - clientCpu;
                const uint64_t halvexCpu = bench::ProcessCpuNs(halvex.Process().Pid());
                const auto start = Clock::now();
                Sample s;
                s.failures = isFloor ? ReplayDirect(pcap, path) : upgrade(path) != MME_OK;
                failures += s.failures;
                if (!isFloor && s.failures != 0) {
                    // Was the confirm lost on its way back, or never sent?
                    runner.With([&](plcsim::SimNetwork& net) {
                        if (!net.RequestLog().empty()) {
                            const plcsim::SimLogEntry& last = net.RequestLog().back();
                            std::printf("upgrade failed; the adapter's last request: type %04X, confirms sent %d\n",
                                        last.header.mmType, last.answers);
                        }
                    });
                }
                s.ms = Ms(Clock::now() - start);
                const uint64_t clientCpuAfter = bench::ProcessCpuNs(self, simulator);
                s.clientCpuMs = static_cast<double>(clientCpuAfter - clientCpu) / 1e6;
                s.simCpuMs = static_cast<double>(bench::ProcessCpuNs(self) - clientCpuAfter - simCpu) / 1e6;
                s.halvexCpuMs = static_cast<double>(bench::ProcessCpuNs(halvex.Process().Pid()) - halvexCpu) / 1e6;
                (isFloor ? path.floor : path.upgrade).push_back(s);
                failures += commits(path) != committed + 1 || !firmwareArrived(path);
                if (isFloor) {
                    failures += engine.ListenOnNICs({nic}) != MME_OK;
                }
            }
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - iterationStart).count());
        }
        if (!paths[0].upgrade.empty()) {
            std::printf("load average at the end: %.2f\n", bench::LoadAverage());
            Report(state, paths[0], "write_module");
            Report(state, paths[1], "module_op");
        }
        state.counters["failures"] = failures;
    }
    engine.Shutdown();
    if (pcap != nullptr) {
        pcap_close(pcap);
    }
    runner.Stop();
    halvex.Process() = {};
}

} // namespace

BENCHMARK(BM_UpgradeAgainstFloor)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
