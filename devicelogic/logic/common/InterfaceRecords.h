#pragma once
// sNICInfoEx: one host interface of the device logic's working list, the
// device server's record joined with its IPv4 addresses and the per-subnet
// state of address assignment to access points.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/SharedRecords.h"

// One address seen in use in a subnet.
struct _sExcludedIP_
{
    uint32_t ip = 0;       // host order
    uint32_t timeSeen = 0; // seconds of the comm module's clock
    uint32_t state = 2;    // 2: seen in an ARP reply, or one of the interface's own
    uint32_t probes = 0;   // ageing probes sent since last seen: one at 20 s, one at 30 s
};

inline constexpr uint16_t kProbeIdle = 1;
inline constexpr uint16_t kProbeRunning = 2;

struct sNICInfoEx : sNICInfo
{
    uint64_t probeTimerId = 0;
    uint32_t senderIp = 0;   // ARP/RARP sender address, host order; 0 = none
    uint32_t senderMask = 0;
    uint32_t linkStatus = 1;
    uint32_t lastProbeTime = 0; // seconds; 0 = never
    uint16_t dhcpState = 2;     // 1 would mean DHCP in progress; nothing sets it
    uint16_t probeState = kProbeIdle;
    std::vector<uint32_t> ipList;   // host order, in the order the system lists them
    std::vector<uint32_t> maskList; // same length as ipList
    std::map<uint32_t, std::vector<_sExcludedIP_>> usedIps; // subnet -> used addresses
    std::map<uint32_t, uint32_t> subnetCursors;             // subnet -> next host number to probe
    std::map<std::string, uint32_t> assignedIps;            // access-point MAC text -> address

    sNICInfoEx() = default;
    // The head copied, everything else at its initial value.
    explicit sNICInfoEx(const sNICInfo& head) : sNICInfo(head) {}
};
