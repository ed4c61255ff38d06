#pragma once
// The device logic's view of the host's interfaces: the device server's list
// joined with the system's IPv4 addresses, followed by a watching thread.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicelogic/logic/interfaces/CBaseAddressProvider.h"
#include "devicelogic/logic/interfaces/CBaseAddressWatcher.h"
#include "devicelogic/logic/common/CBaseInterfaceInfo.h"
#include "devicelogic/logic/common/CStatusReporter.h"

class CInterfaceInfo : public CBaseInterfaceInfo {
public:
    // The device server's interface list (empty when it cannot be reached).
    using NICListFn = std::function<std::vector<sNICInfo>()>;

    // The process-wide instance, built and initialised by its first use.
    static CInterfaceInfo& GetInstance();
    // The same object without that first initialisation: an owner that uses
    // it from a thread touches it first, so that it is destroyed after the owner.
    static CInterfaceInfo& Object();

    // Not initialised yet: Initialize reads the list and starts the watcher.
    CInterfaceInfo(NICListFn nicList, std::unique_ptr<CBaseAddressProvider> addresses,
                   std::unique_ptr<CBaseAddressWatcher> watcher);
    ~CInterfaceInfo() override;
    CInterfaceInfo(const CInterfaceInfo&) = delete;
    CInterfaceInfo& operator=(const CInterfaceInfo&) = delete;

    // Runs Initialize the first time it is called (the first use of the
    // instance), then returns it.
    CInterfaceInfo& InitializeOnce();

    void SetLogCallback(LogicStatusCBFn callback) { m_status.SetCallback(std::move(callback)); }
    void LogMessage(int type, const std::string& text) const { m_status.Report(type, text); }
    // Stops and joins the watching thread; nothing refreshes afterwards.
    void Shutdown();

    int Initialize() override;
    int IsReady() override { return 1; }
    int GetInterfaceList(std::list<sNICInfoEx>*& list) override;
    int GetInterfaceIP(const std::string& name, std::vector<uint32_t>& ips, std::vector<uint32_t>& masks) override;
    int IsDHCPInProgress(const std::string& name, bool& inProgress) override;
    int IPChangeHandler(void* unused) override;
    int InterfaceLinkStatus(const std::string& name, int& status) override;
    int UpdateInterfaceList4IPChange(const std::list<sNICInfoEx>& fresh, std::list<sNICInfoEx>& working) override;
    std::recursive_mutex& GetLock() override { return m_lock; }
    std::vector<std::string> GetNICNameList() override;
    int GetNICMACByName(const std::string& name, _MacAddress& spoofedMac) override;
    int GetIPListFromNicMAC(const _MacAddress& nicMac, std::vector<uint32_t>& ips,
                            std::vector<uint32_t>& masks) override;
    void RefreshInterfaceList() override;
    int FillInterfaceList(std::list<sNICInfoEx>& list) override;

    // Brings the working record that stands for `fresh` (same interface MAC,
    // the same name first) to the fresh addresses: gone ones leave with their
    // used-address list and sender role, new ones come with their subnet
    // cursors at 1. Nothing when no working record matches.
    void CheckIPChange(const sNICInfoEx& fresh, std::list<sNICInfoEx>& working);
    // Starts the watching thread unless one runs; 0.
    int PollForNicIPChange();
    // Number of refreshes the watching thread made (for tests).
    [[nodiscard]] unsigned RefreshCount() const { return m_refreshes; }

private:
    using OSTable = std::optional<std::vector<sOSInterface>>;

    void OnAddressEvent(AddressEvent event);
    // The system's interface table; nothing when it cannot be read.
    OSTable ReadTable();
    // Joins the server list into the working list by interface MAC: heads
    // updated in place, new interfaces appended, unserved ones left without
    // addresses. An unreadable table changes no addresses. Caller holds the lock.
    void MergeServerList(const OSTable& table);
    // Appends to `list` a record with its addresses per served interface.
    void FillFrom(const OSTable& table, std::list<sNICInfoEx>& list);
    // Appends the addresses of the interface `head` stands for (traced as the
    // system lookup of that name).
    void AddAddressesFrom(const OSTable& table, const sNICInfo& head, std::vector<uint32_t>& ips,
                          std::vector<uint32_t>& masks) const;
    // One set difference of (address, mask) pairs; see CheckIPChange.
    static void SyncAddresses(sNICInfoEx& record, const sNICInfoEx& fresh);

    NICListFn m_nicList;
    std::unique_ptr<CBaseAddressProvider> m_addresses;
    std::unique_ptr<CBaseAddressWatcher> m_watcher;
    CStatusReporter m_status;

    std::recursive_mutex m_lock;
    std::vector<sNICInfo> m_vServerNICList;   // guarded by m_lock
    std::list<sNICInfoEx> m_vInterfaceList;   // guarded by m_lock; records never move
    std::mutex m_watcherLock;                 // serialises starting and stopping the watcher
    bool m_shutDown = false;                  // guarded by m_watcherLock
    std::atomic<unsigned> m_refreshes{0};
    std::once_flag m_firstUse;
};
