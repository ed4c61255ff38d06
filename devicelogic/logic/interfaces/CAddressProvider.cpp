#include "devicelogic/logic/interfaces/CAddressProvider.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <netinet/in.h>

const sOSInterface* FindOSInterface(const std::vector<sOSInterface>& table, const std::string& name,
                                    const _MacAddress& mac)
{
    if (!name.empty()) {
        const auto byName =
            std::find_if(table.begin(), table.end(), [&](const sOSInterface& i) { return i.name == name; });
        if (byName != table.end()) {
            return &*byName;
        }
    }
    if (mac.IsZero()) {
        return nullptr;
    }
    const auto byMac = std::find_if(table.begin(), table.end(), [&](const sOSInterface& i) { return i.mac == mac; });
    return byMac != table.end() ? &*byMac : nullptr;
}

namespace {

sOSInterface& EntryFor(std::vector<sOSInterface>& table, const char* name)
{
    const auto it = std::find_if(table.begin(), table.end(), [&](const sOSInterface& i) { return i.name == name; });
    if (it != table.end()) {
        return *it;
    }
    table.push_back({});
    table.back().name = name;
    return table.back();
}

uint32_t HostOrder(const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET) {
        return 0;
    }
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    return ntohl(in.sin_addr.s_addr);
}

} // namespace

int CAddressProvider::ReadInterfaces(std::vector<sOSInterface>& table)
{
    table.clear();
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) {
        return kAddressTableUnreadable;
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        sOSInterface& nic = EntryFor(table, entry->ifa_name);
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll link{};
            std::memcpy(&link, entry->ifa_addr, sizeof link);
            if (link.sll_hatype == ARPHRD_ETHER && link.sll_halen == 6) {
                nic.mac = _MacAddress(link.sll_addr);
            }
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            const uint32_t ip = HostOrder(entry->ifa_addr);
            if (ip != 0) {
                nic.ipList.push_back(ip);
                nic.maskList.push_back(HostOrder(entry->ifa_netmask));
            }
        }
    }
    return kAddressTableRead;
}
