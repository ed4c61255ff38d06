#pragma once
// Helpers of the benchmarks that measure against a direct libpcap floor: a
// capture handle opened the way Halvex opens its own, and CPU time read
// per thread from the scheduler's nanosecond counters.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <pcap/pcap.h>
#include <sys/types.h>
#include <unistd.h>

#include "DeviceServerModule/CaptureFilter.h"
#include "fixtures/netns/CTestNetwork.h"

namespace bench {

// A libpcap handle on `interface` inside namespace `ns`, with Halvex's
// settings (promiscuous, immediate, 1 ms time-out, inbound only, its filter,
// non-blocking: the caller waits in poll on its descriptor, as Halvex does);
// nullptr when it cannot be opened. The caller closes it.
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
        pcap_setnonblock(pcap, 1, error);
    });
    return pcap;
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

// Run time of one thread so far, in ns (0 once it is gone).
inline std::uint64_t ThreadCpuNs(pid_t pid, pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    std::uint64_t ns = 0;
    in >> ns;
    return ns;
}

// Run time of every thread of a process so far, in ns, less the threads in `except`.
inline std::uint64_t ProcessCpuNs(pid_t pid, const std::set<pid_t>& except = {})
{
    std::uint64_t sum = 0;
    for (pid_t tid : Threads(pid)) {
        if (except.count(tid) == 0) {
            sum += ThreadCpuNs(pid, tid);
        }
    }
    return sum;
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
