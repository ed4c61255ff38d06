// Local discovery through the real Halvex: one poll on two interfaces with
// 1, 4 or 16 simulated adapters, against the collection window the protocol
// gives a poll (the floor: confirms are only counted within it).
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include "SimRunner.h"
#include "devicelogic/comm/CClientIPC.h"
#include "devicelogic/comm/CDeviceMMEManager.h"
#include "fixtures/netns/CTestHalvex.h"
#include "platform/CPipe.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kWindow = 1000ms; // the standing waiter's window in production

void BM_DiscoverLocalDevices(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    std::string whyNot;
    auto network = netns::CTestNetwork::Create(whyNot, 2);
    if (!network) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    netns::CTestHalvex halvex(*network, HALVEX_PROGRAM);
    if (!halvex.Started()) {
        state.SkipWithError("no runtime folder");
        return;
    }

    plcsim::SimRunner runner;
    for (int n = 0; n < devices; ++n) {
        plcsim::SimDeviceConfig c;
        c.port = network->Pairs()[n % 2].peerInterface;
        c.mac = {0x00, 0xB0, 0x52, 0x00, 0x02, static_cast<uint8_t>(n + 1)};
        c.chipId = 0x2E350F;
        runner.AddDevice(c);
    }
    std::string error;
    bool started = false;
    network->RunInNamespace(network->PeerNamespace(), [&] { started = runner.Start(error); });

    CClientIPC ipc(CPipe::GetInstance(), ClientIPCTimings{2000ms, 5000ms, 2000ms});
    CommTimings timings;
    timings.discoveryWindow = kWindow;
    {
        CDeviceMMEManager engine(ipc, TakeDeviceServerInitLock, timings);
        const std::vector<_MacAddress> nics = {_MacAddress(std::span<const uint8_t, 6>(network->Pairs()[0].dutMac)),
                                               _MacAddress(std::span<const uint8_t, 6>(network->Pairs()[1].dutMac))};
        if (!started || engine.InitializeDeviceServer() != MME_OK || engine.ListenOnNICs(nics) != MME_OK) {
            state.SkipWithError(("set-up failed: " + error).c_str());
        } else {
            double lastArrivalMs = 0;
            size_t found = 0;
            for (auto _ : state) {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(engine.SinglePoll(nics));
                // The list is read once the window closes, as its users do.
                auto arrived = start;
                std::vector<sDeviceInfo> list;
                while (Clock::now() - start < kWindow) {
                    list.clear();
                    engine.GetLocalDeviceList(list);
                    if (list.size() == static_cast<size_t>(devices) && arrived == start) {
                        arrived = Clock::now();
                    }
                    std::this_thread::sleep_for(1ms);
                }
                list.clear();
                engine.GetLocalDeviceList(list);
                found = list.size();
                const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                state.SetIterationTime(elapsed / 1000.0);
                lastArrivalMs = std::chrono::duration<double, std::milli>(arrived - start).count();
                state.counters["ratio_to_window"] = elapsed / static_cast<double>(kWindow.count());
            }
            state.counters["devices_found"] = static_cast<double>(found);
            state.counters["last_confirm_ms"] = lastArrivalMs;
        }
        engine.Shutdown();
    }
    runner.Stop();
    halvex.Process() = {};
}

} // namespace

BENCHMARK(BM_DiscoverLocalDevices)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
