// A 1 MiB firmware upgrade through the real Halvex to a simulated adapter, on
// each transfer path, against its floor measured in the same run: one plain
// request/confirm exchange of chunk size for every chunk the upgrade sends.
#include <chrono>
#include <random>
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

constexpr size_t kFirmwareSize = 1 << 20;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_Upgrade(benchmark::State& state)
{
    const int32_t chip = static_cast<int32_t>(state.range(0));
    const bool moduleOperation = TransferPathForChip(chip) == TransferPath::ModuleOperation;
    std::string whyNot;
    auto network = netns::CTestNetwork::Create(whyNot, 1);
    if (!network) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    netns::CTestHalvex halvex(*network, HALVEX_PROGRAM);
    if (!halvex.Started()) {
        state.SkipWithError("no runtime folder");
        return;
    }

    const plcsim::Mac deviceMac{0x00, 0xB0, 0x52, 0x00, 0x03, 0x01};
    plcsim::SimRunner runner;
    plcsim::SimDeviceConfig c;
    c.port = network->Pairs()[0].peerInterface;
    c.mac = deviceMac;
    c.chipId = chip;
    c.rebootTime = 0ms;
    const plcsim::Bytes pib = runner.AddDevice(c).Pib();
    std::string error;
    bool started = false;
    network->RunInNamespace(network->PeerNamespace(), [&] { started = runner.Start(error); });

    std::vector<uint8_t> firmware(kFirmwareSize);
    std::mt19937 random(1);
    for (auto& b : firmware) b = static_cast<uint8_t>(random());

    CClientIPC ipc(CPipe::GetInstance(), ClientIPCTimings{2000ms, 5000ms, 2000ms});
    {
        CDeviceMMEManager engine(ipc, TakeDeviceServerInitLock, CommTimings{});
        sDeviceSelection sel;
        sel.nicMac = _MacAddress(std::span<const uint8_t, 6>(network->Pairs()[0].dutMac));
        sel.deviceMac = _MacAddress(std::span<const uint8_t, 6>(deviceMac));
        sel.deviceId = chip;
        if (!started || engine.InitializeDeviceServer() != MME_OK || engine.ListenOnNICs({sel.nicMac}) != MME_OK) {
            state.SkipWithError(("set-up failed: " + error).c_str());
        } else {
            // Exchanges the upgrade makes: session start and commit around the chunks.
            const size_t chunk = moduleOperation ? 1200 : 1024;
            const size_t exchanges = (kFirmwareSize + chunk - 1) / chunk + (pib.size() + chunk - 1) / chunk +
                                     (moduleOperation ? 2 : 1);
            // One chunk-sized request, answered by the device, sent as a bare transaction.
            auto floorExchange = [&] {
                return engine.Transact(
                    sel.nicMac, sel.deviceMac, chip, "", 10000ms,
                    [&](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst,
                        MMEFrameBuffer& frame) {
                        sMMEParams p;
                        p.sourceMac = src;
                        p.destinationMac = dst;
                        p.operation = MME_OP_WRITE_FIRMWARE;
                        p.firmwareImage = firmware.data();
                        p.firmwareLength = static_cast<uint32_t>(firmware.size());
                        return family.BuildWriteRequest(p, frame);
                    },
                    [](const CDeviceOskel&, std::span<const uint8_t>) { return static_cast<int>(MME_OK); });
            };
            double upgradeMs = 0, floorMs = 0;
            int failures = 0;
            for (auto _ : state) {
                sMMEParams params;
                params.firmwareImage = firmware.data();
                params.firmwareLength = static_cast<uint32_t>(firmware.size());
                params.pibImage = pib.data();
                params.pibLength = static_cast<uint32_t>(pib.size());
                const auto start = Clock::now();
                failures += engine.UpgradeDevice(sel, params) != MME_OK;
                const double upgrade = Ms(Clock::now() - start);
                state.SetIterationTime(upgrade / 1000.0);

                const auto floorStart = Clock::now();
                for (size_t i = 0; i < exchanges; ++i) {
                    failures += floorExchange() != MME_OK;
                }
                upgradeMs += upgrade;
                floorMs += Ms(Clock::now() - floorStart);
            }
            const double n = static_cast<double>(state.iterations());
            state.counters["upgrade_ms"] = upgradeMs / n;
            state.counters["floor_ms"] = floorMs / n;
            state.counters["ratio_to_floor"] = upgradeMs / floorMs;
            state.counters["exchanges"] = static_cast<double>(exchanges);
            state.counters["failures"] = failures;
            const bool same = runner.With([&](plcsim::SimNetwork& net) {
                return net.Device(deviceMac)->Firmware() == plcsim::Bytes(firmware.begin(), firmware.end());
            });
            if (!same) {
                state.SkipWithError("the device's firmware is not the image sent");
            }
        }
        engine.Shutdown();
    }
    runner.Stop();
    halvex.Process() = {};
}

} // namespace

// Write-module (0x5E00) and module-operation (0x2E350F) chips.
BENCHMARK(BM_Upgrade)->Arg(0x5E00)->Arg(0x2E350F)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
