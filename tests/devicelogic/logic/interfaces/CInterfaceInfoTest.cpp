// The interface information over a fake interface table and a watcher fired
// by hand: merging the device server's list, following address changes.
#include <gtest/gtest.h>

#include "tests/devicelogic/logic/LogicFakes.h"
#include "devicelogic/logic/interfaces/CInterfaceInfo.h"

using logictest::FakeAddressProvider;
using logictest::FakeAddressWatcher;
using logictest::MacN;

namespace {

constexpr uint32_t IP(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
constexpr uint32_t kMask24 = 0xFFFFFF00;
constexpr uint32_t kMask16 = 0xFFFF0000;

sNICInfo Served(const _MacAddress& nic, const _MacAddress& spoofed, const char* name)
{
    sNICInfo r;
    r.nicMac = nic;
    r.spoofedMac = spoofed;
    StoreRecordText(r.name, name);
    StoreRecordText(r.description, name);
    return r;
}

sOSInterface OS(const char* name, const _MacAddress& mac, std::vector<uint32_t> ips, std::vector<uint32_t> masks)
{
    return {name, mac, std::move(ips), std::move(masks)};
}

class CInterfaceInfoTest : public ::testing::Test {
protected:
    CInterfaceInfoTest()
    {
        auto provider = std::make_unique<FakeAddressProvider>();
        auto watcher = std::make_unique<FakeAddressWatcher>();
        m_provider = provider.get();
        m_watcher = watcher.get();
        m_info = std::make_unique<CInterfaceInfo>([this] { return m_served; }, std::move(provider),
                                                  std::move(watcher));
    }

    std::list<sNICInfoEx>& Working()
    {
        std::list<sNICInfoEx>* list = nullptr;
        m_info->GetInterfaceList(list);
        return *list;
    }
    sNICInfoEx* Record(const _MacAddress& nic)
    {
        for (sNICInfoEx& r : Working()) {
            if (r.nicMac == nic) return &r;
        }
        return nullptr;
    }

    std::vector<sNICInfo> m_served;
    FakeAddressProvider* m_provider = nullptr;
    FakeAddressWatcher* m_watcher = nullptr;
    std::unique_ptr<CInterfaceInfo> m_info;
};

} // namespace

TEST_F(CInterfaceInfoTest, CheckIPChangeIsOneSetDifference)
{
    const uint32_t a = IP(10, 0, 0, 1), b = IP(192, 168, 1, 1), c = IP(10, 0, 1, 5);
    const uint32_t netA = IP(10, 0, 0, 0), netB = IP(192, 168, 1, 0), netC = IP(10, 0, 1, 0);
    struct Case {
        const char* name;
        std::vector<uint32_t> ips, masks;        // working before
        std::map<uint32_t, uint32_t> cursors;    // working before
        uint32_t sender;
        std::vector<uint32_t> freshIps, freshMasks;
        bool otherInterface;
        std::vector<uint32_t> wantIps, wantMasks;
        std::map<uint32_t, uint32_t> wantCursors;
        std::vector<uint32_t> wantUsedSubnets;
        uint32_t wantSender;
    };
    const Case cases[] = {
        {"add one", {a}, {kMask24}, {}, a, {a, b}, {kMask24, kMask24}, false,
         {a, b}, {kMask24, kMask24}, {{netA, 1}, {netB, 1}}, {netA}, a},
        {"remove one of two", {a, b}, {kMask24, kMask24}, {{netB, 26}}, b, {a}, {kMask24}, false,
         {a}, {kMask24}, {{netB, 1}}, {netA}, 0},
        {"replace in one notification", {a}, {kMask24}, {{netA, 26}}, a, {c}, {kMask24}, false,
         {c}, {kMask24}, {{netA, 1}, {netC, 1}}, {}, 0},
        {"mask changed", {a}, {kMask24}, {}, a, {a}, {kMask16}, false,
         {a}, {kMask16}, {{IP(10, 0, 0, 0), 1}}, {}, 0},
        {"remove all", {a, b}, {kMask24, kMask24}, {{netA, 3}}, a, {}, {}, false,
         {}, {}, {}, {}, 0},
        {"0.0.0.0 never listed", {a}, {kMask24}, {}, a, {0, a}, {0, kMask24}, false,
         {a}, {kMask24}, {}, {netA}, a},
        {"interface not served", {a}, {kMask24}, {}, a, {b}, {kMask24}, true,
         {a}, {kMask24}, {}, {netA}, a},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::list<sNICInfoEx> working;
        sNICInfoEx& record = working.emplace_back(Served(MacN(1), MacN(0xF1), "veth0"));
        record.ipList = tc.ips;
        record.maskList = tc.masks;
        for (size_t i = 0; i < tc.ips.size(); ++i) {
            record.usedIps[tc.ips[i] & tc.masks[i]].push_back({tc.ips[i], 0, 2});
        }
        record.subnetCursors = tc.cursors;
        record.senderIp = tc.sender;
        record.senderMask = tc.sender != 0 ? kMask24 : 0;
        record.assignedIps["00:0A:1B:2C:3D:4E"] = a + 20;

        sNICInfoEx fresh(Served(tc.otherInterface ? MacN(2) : MacN(1), MacN(0xF1), "veth0"));
        fresh.ipList = tc.freshIps;
        fresh.maskList = tc.freshMasks;
        m_info->CheckIPChange(fresh, working);

        EXPECT_EQ(record.ipList, tc.wantIps);
        EXPECT_EQ(record.maskList, tc.wantMasks);
        EXPECT_EQ(record.subnetCursors, tc.wantCursors);
        std::vector<uint32_t> used;
        for (const auto& [subnet, list] : record.usedIps) used.push_back(subnet);
        EXPECT_EQ(used, tc.wantUsedSubnets);
        EXPECT_EQ(record.senderIp, tc.wantSender);
        EXPECT_EQ(record.senderMask, tc.wantSender != 0 ? kMask24 : 0u);
        EXPECT_EQ(record.assignedIps.empty(), tc.wantIps.empty());
    }
}

TEST_F(CInterfaceInfoTest, InitializeMergesByInterfaceMacAndKeepsRecordsInPlace)
{
    const uint32_t a = IP(192, 168, 77, 1), b = IP(10, 1, 0, 1);
    m_provider->Set({OS("veth0", MacN(1), {a}, {kMask24}), OS("veth1", MacN(2), {b}, {kMask16}),
                     OS("veth2", MacN(3), {IP(172, 16, 0, 1)}, {kMask16})});
    m_served = {Served(MacN(1), MacN(0xF1), "veth0"), Served(MacN(2), MacN(0xF2), "veth1")};
    ASSERT_EQ(m_info->Initialize(), 0);
    ASSERT_EQ(Working().size(), 2u);
    sNICInfoEx* first = Record(MacN(1));
    sNICInfoEx* second = Record(MacN(2));
    ASSERT_NE(first, nullptr);
    first->senderIp = a;
    first->assignedIps["00:0A:1B:2C:3D:4E"] = IP(192, 168, 77, 3);

    // The server restarted: other issued MACs, another order, a new interface.
    m_served = {Served(MacN(3), MacN(0xE3), "veth2"), Served(MacN(2), MacN(0xE2), "veth1"),
                Served(MacN(1), MacN(0xE1), "veth0")};
    ASSERT_EQ(m_info->Initialize(), 0);
    ASSERT_EQ(Working().size(), 3u);
    EXPECT_EQ(Record(MacN(1)), first);
    EXPECT_EQ(Record(MacN(2)), second);
    EXPECT_EQ(first->spoofedMac, MacN(0xE1));
    EXPECT_EQ(second->spoofedMac, MacN(0xE2));
    EXPECT_EQ(first->ipList, std::vector<uint32_t>{a});
    EXPECT_EQ(first->senderIp, a);
    EXPECT_EQ(first->assignedIps.size(), 1u);
    EXPECT_EQ(Record(MacN(3))->ipList, std::vector<uint32_t>{IP(172, 16, 0, 1)});

    // No longer served: kept at its place without addresses, so nothing goes out from it.
    m_served = {Served(MacN(2), MacN(0xD2), "veth1"), Served(MacN(3), MacN(0xD3), "veth2")};
    ASSERT_EQ(m_info->Initialize(), 0);
    ASSERT_EQ(Working().size(), 3u);
    EXPECT_EQ(Record(MacN(1)), first);
    EXPECT_TRUE(first->ipList.empty());
    EXPECT_TRUE(first->maskList.empty());
    EXPECT_EQ(first->senderIp, 0u);
    EXPECT_TRUE(first->assignedIps.empty());
    EXPECT_EQ(second->spoofedMac, MacN(0xD2));
    EXPECT_EQ(second->ipList, std::vector<uint32_t>{b});

    // One watcher for all of it.
    EXPECT_EQ(m_watcher->starts, 1);
}

TEST_F(CInterfaceInfoTest, WatcherRefreshReadsEveryServedInterfaceAgain)
{
    const uint32_t a = IP(192, 168, 77, 1), c = IP(192, 168, 78, 1);
    m_provider->Set({OS("veth0", MacN(1), {a}, {kMask24})});
    m_served = {Served(MacN(1), MacN(0xF1), "veth0")};
    ASSERT_EQ(m_info->Initialize(), 0);
    sNICInfoEx* record = Record(MacN(1));

    m_provider->Set({OS("veth0", MacN(1), {c}, {kMask24}), OS("lo", _MacAddress(), {IP(127, 0, 0, 1)}, {0xFF000000})});
    m_watcher->Fire(AddressEvent::Changed);
    EXPECT_EQ(record->ipList, std::vector<uint32_t>{c});
    EXPECT_EQ(m_info->RefreshCount(), 1u);

    // A table that cannot be read says nothing: the addresses stay.
    m_provider->SetUnreadable(true);
    m_watcher->Fire(AddressEvent::Overflowed);
    EXPECT_EQ(record->ipList, std::vector<uint32_t>{c});
    EXPECT_EQ(Working().size(), 1u);
}

TEST_F(CInterfaceInfoTest, AddressesComeFromTheCaptureNameElseTheMac)
{
    // A bridge and its port share the port's MAC; the bridge is listed first.
    const std::vector<sOSInterface> table = {OS("br0", MacN(1), {IP(10, 0, 0, 1)}, {kMask24}),
                                             OS("eth0", MacN(1), {IP(10, 9, 0, 1)}, {kMask24})};
    EXPECT_EQ(FindOSInterface(table, "eth0", MacN(1))->name, "eth0");
    EXPECT_EQ(FindOSInterface(table, "renamed", MacN(1))->name, "br0");
    EXPECT_EQ(FindOSInterface(table, "", MacN(9)), nullptr);
    EXPECT_EQ(FindOSInterface(table, "renamed", _MacAddress()), nullptr);

    m_provider->Set(table);
    std::vector<uint32_t> ips{7}, masks{7};
    EXPECT_EQ(m_info->GetIPListFromNicMAC(MacN(1), ips, masks), 1);
    EXPECT_EQ(ips, (std::vector<uint32_t>{7, IP(10, 0, 0, 1)})); // appended
    EXPECT_EQ(masks, (std::vector<uint32_t>{7, kMask24}));
}

TEST_F(CInterfaceInfoTest, NameQueries)
{
    m_provider->Set({OS("veth0", MacN(1), {IP(10, 0, 0, 1)}, {kMask24})});
    m_served = {Served(MacN(1), MacN(0xF1), "veth0"), Served(MacN(2), MacN(0xF2), "veth0"),
                Served(MacN(3), MacN(0xF3), "Veth1")};
    ASSERT_EQ(m_info->Initialize(), 0);

    _MacAddress spoofed;
    EXPECT_EQ(m_info->GetNICMACByName("veth0", spoofed), 0);
    EXPECT_EQ(spoofed, MacN(0xF2)); // the last match
    EXPECT_EQ(m_info->GetNICMACByName("VETH0", spoofed), 1);

    std::vector<uint32_t> ips{9}, masks;
    EXPECT_EQ(m_info->GetInterfaceIP("VETH0", ips, masks), 0);
    EXPECT_EQ(ips, std::vector<uint32_t>{IP(10, 0, 0, 1)});
    EXPECT_EQ(m_info->GetInterfaceIP("wlan0", ips, masks), 1);
    EXPECT_TRUE(ips.empty());
    int status = -5;
    EXPECT_EQ(m_info->InterfaceLinkStatus("veth1", status), 0);
    EXPECT_EQ(status, -5); // no address: not touched
    EXPECT_EQ(m_info->InterfaceLinkStatus("VETH0", status), 0);
    EXPECT_EQ(status, 1);
    bool dhcp = false;
    EXPECT_EQ(m_info->IsDHCPInProgress("veth0", dhcp), 1);
    EXPECT_EQ(m_info->GetNICNameList(), (std::vector<std::string>{"veth0", "veth0", "Veth1"}));
}

TEST_F(CInterfaceInfoTest, TracesGoToTheCallbackOnceRegistered)
{
    std::vector<std::string> lines;
    m_provider->Set({OS("veth0", MacN(1), {IP(192, 168, 77, 1)}, {kMask24})});
    m_served = {Served(MacN(1), MacN(0xF1), "veth0")};
    m_info->InitializeOnce(); // before any callback: dropped
    m_info->SetLogCallback([&](int type, std::string text) {
        EXPECT_EQ(type, 2);
        lines.push_back(std::move(text));
    });
    m_info->InitializeOnce(); // only once
    EXPECT_TRUE(lines.empty());
    m_info->Initialize();
    const std::vector<std::string> want = {
        "CInterfaceInfo::Initialize - Entering", "CInterfaceInfo::Initialize - Locked",
        "GetIPListFromNicMAC - Entering",        "GetIPListFromNicMAC - IP: 3232255233",
        "GetIPListFromNicMAC - Return",          "CInterfaceInfo::Initialize - UnLocked",
        "CInterfaceInfo::PollForNicIPChange - Entering", "CInterfaceInfo::PollForNicIPChange - Return",
        "CInterfaceInfo::Initialize - Return"};
    EXPECT_EQ(lines, want);
}
