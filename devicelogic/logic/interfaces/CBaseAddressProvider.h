#pragma once
// The operating system's table of network interfaces with their IPv4
// addresses, behind a base so the interface information runs on a fake.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MacAddress.h"

struct sOSInterface
{
    std::string name;               // the kernel's interface name (= the capture name)
    _MacAddress mac;                // zero when the interface has no Ethernet address
    std::vector<uint32_t> ipList;   // host order, in the system's order; 0.0.0.0 left out
    std::vector<uint32_t> maskList; // the mask of each address
};

// Results of a table read.
inline constexpr int kAddressTableRead = 0;
inline constexpr int kAddressTableUnreadable = 34;

class CBaseAddressProvider {
public:
    virtual ~CBaseAddressProvider() = default;
    // Replaces `table` with every interface, in the system's order; 34 when
    // the table cannot be read (then `table` is left empty).
    [[nodiscard]] virtual int ReadInterfaces(std::vector<sOSInterface>& table) = 0;
};

// The interface a device-server record stands for: the one named `name`
// (capture names are kernel names), else the first whose MAC is `mac`, since
// bridges, VLANs and bonds share their port's MAC; nullptr when none matches.
const sOSInterface* FindOSInterface(const std::vector<sOSInterface>& table, const std::string& name,
                                    const _MacAddress& mac);
