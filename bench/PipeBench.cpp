// Round-trip latency and one-way throughput of 1540-byte messages (one frame
// message of the device-server protocol) over CPipe between two processes.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/TempRuntimeDir.h"
#include "platform/CPipe.h"

namespace {

constexpr uint32_t kFrameMessage = 1540;
constexpr uint8_t kEcho = 'E';  // answer with the same message
constexpr uint8_t kSink = 'S';  // no answer
constexpr uint8_t kAck = 'A';   // answer with one byte

int g_toPeer = 0;    // we write, the peer reads
int g_fromPeer = 0;  // the peer writes, we read

// The peer process: reads every message and answers as its first byte asks.
[[noreturn]] void RunPeer(const std::string& inbound, const std::string& outbound)
{
    CPipe& pipe = CPipe::GetInstance();
    const int in = pipe.CreateServerPipe(inbound.c_str(), kPipeBufferSize);
    int out = 0;
    for (int i = 0; i < 5000 && out == 0; ++i) {
        out = pipe.OpenPipe(outbound.c_str());
        if (out == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (in == 0 || out == 0 || !pipe.WaitForClient(in)) {
        _exit(1);
    }
    std::vector<uint8_t> buffer(kPipeBufferSize);
    uint32_t read = 0;
    while (pipe.ReadPipe(in, buffer.data(), kPipeBufferSize, &read) == PipeReadResult::Whole) {
        if (read == 0) {
            continue;
        }
        if (buffer[0] == kEcho) {
            pipe.WritePipe(out, buffer.data(), read);
        } else if (buffer[0] == kAck) {
            pipe.WritePipe(out, &kAck, 1);
        }
    }
    _exit(0);
}

void BM_PipeRoundTrip(benchmark::State& state)
{
    CPipe& pipe = CPipe::GetInstance();
    std::vector<uint8_t> message(kFrameMessage, 0x5A);
    message[0] = kEcho;
    std::vector<uint8_t> reply(kPipeBufferSize);
    uint32_t read = 0;
    for (auto _ : state) {
        if (pipe.WritePipe(g_toPeer, message.data(), kFrameMessage) != 0 ||
            pipe.ReadPipe(g_fromPeer, reply.data(), kPipeBufferSize, &read) != PipeReadResult::Whole ||
            read != kFrameMessage) {
            state.SkipWithError("pipe failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * kFrameMessage);
}
BENCHMARK(BM_PipeRoundTrip)->UseRealTime();

// Batches of one-way messages, each batch closed by one acknowledged message.
void BM_PipeThroughput(benchmark::State& state)
{
    CPipe& pipe = CPipe::GetInstance();
    const auto batch = static_cast<int>(state.range(0));
    std::vector<uint8_t> message(kFrameMessage, 0x5A);
    message[0] = kSink;
    const uint8_t ack = kAck;
    uint8_t reply[16];
    uint32_t read = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            if (pipe.WritePipe(g_toPeer, message.data(), kFrameMessage) != 0) {
                state.SkipWithError("write failed");
                return;
            }
        }
        if (pipe.WritePipe(g_toPeer, &ack, 1) != 0 ||
            pipe.ReadPipe(g_fromPeer, reply, sizeof reply, &read) != PipeReadResult::Whole) {
            state.SkipWithError("ack failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * kFrameMessage);
}
BENCHMARK(BM_PipeThroughput)->Arg(64)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const TempRuntimeDir runtime;
    if (!runtime.Ok()) {
        return 1;
    }
    const std::string toPeer = "BenchToPeer";
    const std::string fromPeer = "BenchFromPeer";

    CPipe& pipe = CPipe::GetInstance();
    g_fromPeer = pipe.CreateServerPipe(fromPeer.c_str(), kPipeBufferSize);
    const pid_t peer = fork();
    if (peer == 0) {
        RunPeer(toPeer, fromPeer);
    }
    for (int i = 0; i < 5000 && g_toPeer == 0; ++i) {
        g_toPeer = pipe.OpenPipe(toPeer.c_str());
        if (g_toPeer == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int rc = 1;
    if (peer > 0 && g_fromPeer != 0 && g_toPeer != 0 && pipe.WaitForClient(g_fromPeer)) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    pipe.ClosePipe(g_toPeer);  // the peer reads 41 and leaves
    if (peer > 0) {
        waitpid(peer, nullptr, 0);
    }
    pipe.ClosePipe(g_fromPeer);
    return rc;
}
