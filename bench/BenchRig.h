#pragma once
// Helpers of the benchmarks that measure against a direct libpcap floor: the
// Halvex to run, a capture handle opened and read the way Halvex opens and
// reads its own, CPU time and runs read per thread from the scheduler's
// counters, and the load average.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <pcap/pcap.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include "DeviceServerModule/CaptureFilter.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "fixtures/netns/CTestHalvex.h"
#include "fixtures/netns/CTestNetwork.h"

namespace bench {

#ifdef HALVEX_PROGRAM
// The device server to measure: the one built with the benchmark, or the
// build named by HALVEX_BENCH_SERVER (another commit's, for a before/after
// comparison under the same conditions).
inline std::string HalvexProgram()
{
    const char* other = std::getenv("HALVEX_BENCH_SERVER");
    return other != nullptr && other[0] != '\0' ? other : HALVEX_PROGRAM;
}
#endif

// A test network with the device server to measure started in its device
// namespace. The server is stopped before the network goes.
struct ServerNetwork {
    std::unique_ptr<netns::CTestNetwork> network;
    std::unique_ptr<netns::CTestHalvex> halvex;

    // False, with the reason in `whyNot`, when either cannot be had.
    bool Start(int pairs, const std::string& program, std::string& whyNot)
    {
        network = netns::CTestNetwork::Create(whyNot, pairs);
        if (!network) {
            return false;
        }
        halvex = std::make_unique<netns::CTestHalvex>(*network, program);
        if (!halvex->Started()) {
            whyNot = "no runtime folder";
            return false;
        }
        return true;
    }
};

// A libpcap handle on `interface` inside namespace `ns`, with Halvex's
// settings (slots of the longest frame passed and a 4 MiB ring, promiscuous,
// immediate, 1 ms time-out, inbound only, its filter, non-blocking: read it
// with NextFrame, which waits in poll as Halvex does); nullptr when it cannot
// be opened. The caller closes it.
inline pcap_t* OpenDirectCapture(const netns::CTestNetwork& network, const std::string& ns,
                                 const std::string& interface)
{
    pcap_t* pcap = nullptr;
    network.RunInNamespace(ns, [&] {
        char error[PCAP_ERRBUF_SIZE];
        pcap = pcap_create(interface.c_str(), error);
        if (pcap == nullptr) {
            return;
        }
        pcap_set_snaplen(pcap, static_cast<int>(ipc::kFrameAreaSize));
        pcap_set_promisc(pcap, 1);
        pcap_set_timeout(pcap, 1);
        pcap_set_immediate_mode(pcap, 1);
        pcap_set_buffer_size(pcap, 4 << 20);
        if (pcap_activate(pcap) < 0) {
            pcap_close(pcap);
            pcap = nullptr;
            return;
        }
        pcap_setdirection(pcap, PCAP_D_IN);
        auto instructions = capture::kFilterProgram;
        bpf_program program{static_cast<u_int>(instructions.size()), instructions.data()};
        pcap_setfilter(pcap, &program);
        pcap_setnonblock(pcap, 1, error);
    });
    return pcap;
}

// The next frame on a handle from OpenDirectCapture, waiting until `until`;
// nullptr when none came in time or the handle failed. It waits in poll
// first, as Halvex's capture thread does: a read of an empty non-blocking
// ring costs a poll inside libpcap as well.
inline const u_char* NextFrame(pcap_t* pcap, std::chrono::steady_clock::time_point until, pcap_pkthdr*& header)
{
    const u_char* bytes = nullptr;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd ready{pcap_get_selectable_fd(pcap), POLLIN, 0};
        if (::poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0) < 0 && errno != EINTR) {
            return nullptr;
        }
        const int rc = pcap_next_ex(pcap, &header, &bytes);
        if (rc == 1) {
            return bytes;
        }
        if (rc < 0 || left <= 0) {
            return nullptr;
        }
    }
}

// The thread ids of a process now.
inline std::set<pid_t> Threads(pid_t pid)
{
    std::set<pid_t> ids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return ids;
}

// What the scheduler counted for a thread so far: its run time, and how
// often it was put on a CPU (each wake-up, and each return after being
// preempted). All zero once the thread is gone.
struct SchedCounts {
    std::uint64_t runNs = 0;
    std::uint64_t runs = 0;

    SchedCounts& operator+=(const SchedCounts& other)
    {
        runNs += other.runNs;
        runs += other.runs;
        return *this;
    }
};

inline SchedCounts ThreadSched(pid_t pid, pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    SchedCounts counts;
    std::uint64_t waitNs = 0;
    in >> counts.runNs >> waitNs >> counts.runs;
    return counts;
}

// The same summed over every thread of a process, less the threads in `except`.
inline SchedCounts ProcessSched(pid_t pid, const std::set<pid_t>& except = {})
{
    SchedCounts sum;
    for (pid_t tid : Threads(pid)) {
        if (except.count(tid) == 0) {
            sum += ThreadSched(pid, tid);
        }
    }
    return sum;
}

// Run time of one thread so far, in ns (0 once it is gone).
inline std::uint64_t ThreadCpuNs(pid_t pid, pid_t tid)
{
    return ThreadSched(pid, tid).runNs;
}

// Run time of every thread of a process so far, in ns, less the threads in `except`.
inline std::uint64_t ProcessCpuNs(pid_t pid, const std::set<pid_t>& except = {})
{
    return ProcessSched(pid, except).runNs;
}

// Load average over the last minute, as the machine reports it.
inline double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

} // namespace bench
