#pragma once
// Abstract base of the interface information: the working list of host
// interfaces with their addresses, its lock, and the queries on it.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "devicelogic/logic/common/InterfaceRecords.h"

class CBaseInterfaceInfo {
public:
    virtual ~CBaseInterfaceInfo() = default;

    // Joins the device server's interface list into the working list; 0.
    virtual int Initialize() = 0;
    // Always 1.
    virtual int IsReady() = 0;
    // Points `list` at the working list, whose records never move; 0. The
    // caller holds GetLock while it uses the list.
    virtual int GetInterfaceList(std::list<sNICInfoEx>*& list) = 0;
    // The addresses and masks of the first record named `name` (case
    // ignored): 0; 1 when none is (addresses emptied, masks untouched).
    virtual int GetInterfaceIP(const std::string& name, std::vector<uint32_t>& ips, std::vector<uint32_t>& masks) = 0;
    // 0 with `inProgress` set when a record named `name` (case ignored) is in
    // DHCP, else 1.
    virtual int IsDHCPInProgress(const std::string& name, bool& inProgress) = 0;
    // Traces only; 1.
    virtual int IPChangeHandler(void* unused) = 0;
    // The link status of the first record named `name` (case ignored) when it
    // has an address: 0; 1 when no record has the name.
    virtual int InterfaceLinkStatus(const std::string& name, int& status) = 0;
    // Merges the addresses of each fresh record into the working list; 0.
    virtual int UpdateInterfaceList4IPChange(const std::list<sNICInfoEx>& fresh,
                                             std::list<sNICInfoEx>& working) = 0;
    // The interface-list lock; recursive. Taken after the access-point lock
    // whenever both are held.
    virtual std::recursive_mutex& GetLock() = 0;
    // The capture name of every record, in list order.
    virtual std::vector<std::string> GetNICNameList() = 0;
    // The issued MAC of the last record named exactly `name`: 0; 1 when none is.
    virtual int GetNICMACByName(const std::string& name, _MacAddress& spoofedMac) = 0;
    // Appends the addresses of the interface with this MAC; always 1.
    virtual int GetIPListFromNicMAC(const _MacAddress& nicMac, std::vector<uint32_t>& ips,
                                    std::vector<uint32_t>& masks) = 0;
    // Reads the addresses of the served interfaces again and merges them.
    virtual void RefreshInterfaceList() = 0;
    // Appends a record, with its addresses, per served interface; 1.
    virtual int FillInterfaceList(std::list<sNICInfoEx>& list) = 0;
};
