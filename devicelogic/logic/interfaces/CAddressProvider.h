#pragma once
// The interface table from getifaddrs: Ethernet addresses from the AF_PACKET
// entries, IPv4 addresses and masks from the AF_INET ones, joined by name.

#include "devicelogic/logic/interfaces/CBaseAddressProvider.h"

class CAddressProvider : public CBaseAddressProvider {
public:
    // Reads the table of the calling thread's network namespace.
    [[nodiscard]] int ReadInterfaces(std::vector<sOSInterface>& table) override;
};
