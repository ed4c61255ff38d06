// Image core costs that run inside device requests: the checksum over a
// whole parameter block and one key derivation (1000 SHA-256 hashings).

#include <vector>

#include <benchmark/benchmark.h>

#include "devicelogic/imagecore/CKeyDerivation.h"
#include "devicelogic/imagecore/ImageChecksum.h"

namespace {

void BM_ImageChecksum(benchmark::State& state)
{
    std::vector<uint8_t> block(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(halvex::ComputeImageChecksum(block.data(), block.size() / 4));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ImageChecksum)->Arg(16440)->Arg(1 << 20);

void BM_DeriveNMK(benchmark::State& state)
{
    for (auto _ : state) {
        halvex::CKeyDerivation kd;
        benchmark::DoNotOptimize(kd.DeriveNMK("HomePlugAV").Digest().data());
    }
}
BENCHMARK(BM_DeriveNMK);

} // namespace

BENCHMARK_MAIN();
