// Access-point discovery: the raw-frame routing, announcements entering and
// leaving the list, and an access point dropped while its session's receive
// thread and its probe timer run.
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include <netinet/in.h>

#include <gtest/gtest.h>

#include "APFakes.h"
#include "ApCommandServer.h"
#include "ApSettings.h"
#include "ApSwitches.h"
#include "devicelogic/logic/accesspoint/ArpFrame.h"
#include "devicelogic/logic/accesspoint/CAPDiscovery.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "devicelogic/logic/accesspoint/CAddressAssigner.h"
#include "platform/CEvent.h"
#include "platform/CTimerManager.h"

namespace {

using aptest::FrameWriter;
using aptest::IP;
using Bytes = std::vector<uint8_t>;

const _MacAddress kNicMac = aptest::Mac(0x00, 0x1B, 0x21, 0x0A, 0x00, 0x10);
const _MacAddress kIssued = aptest::Mac(0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10);
const _MacAddress kAp = aptest::Mac(0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10);
const std::string kApKey = "00:1B:21:0B:00:10";

Bytes Announcement(const _MacAddress& to, std::vector<std::array<uint8_t, 4>> addresses,
                   const std::string& text = "Quarvelist AP-7")
{
    FrameWriter w(to);
    w.Text(6, text);
    for (const auto& a : addresses) {
        w.Address(a[0], a[1], a[2], a[3]);
    }
    return w.End();
}

Bytes Arp(uint16_t type, uint16_t operation)
{
    return aptest::ArpBytes(type, operation, kIssued, kAp, IP(127, 0, 0, 9), {});
}

class CAPDiscoveryTest : public ::testing::Test {
protected:
    std::vector<sDeviceInfoEx> Listed()
    {
        std::vector<sDeviceInfoEx> list;
        m_discovery.GetLocalAPDeviceList(list);
        return list;
    }
    size_t Sent() const { return m_sent.load(); }

    CExclusiveLock m_apLock;
    aptest::FakeInterfaceInfo m_interfaces;
    sNICInfoEx& m_nic = m_interfaces.Add(kNicMac, kIssued, {IP(127, 0, 0, 1)}, {IP(255, 0, 0, 0)});
    CStatusReporter m_status;
    aptest::TraceLog m_traces{m_status};
    CAPCommandLog m_log;
    apsim::ApSettings m_settings;
    apsim::ApSwitches m_switches;
    apsim::ApCommandServer m_server{m_settings, m_switches};
    std::optional<CAPSessions> m_sessionsSlot;
    CAPSessions& m_sessions = [this]() -> CAPSessions& {
        std::string error;
        EXPECT_TRUE(m_server.Start(INADDR_LOOPBACK, 0, error));
        return m_sessionsSlot.emplace(m_apLock, m_interfaces, m_status, m_log,
                                      sAPSessionSettings{m_server.Port(), 500, 500, 500});
    }();
    std::atomic<uint64_t> m_ms{1000};
    CTimerManager m_timers{[this] { return m_ms.load(); }};
    std::atomic<uint32_t> m_seconds{100};
    std::atomic<size_t> m_sent{0};
    CAddressAssigner m_assigner{m_sessions, m_interfaces, m_status, m_timers,
                                [this](const _MacAddress&, std::span<const uint8_t>) {
                                    ++m_sent;
                                    return 0;
                                },
                                [this] { return m_seconds.load(); }};
    CAPDiscovery m_discovery{m_sessions, m_assigner, m_status, [this] { return m_seconds.load(); }};
};

TEST_F(CAPDiscoveryTest, RawFramesAreRouted)
{
    const struct
    {
        const char* what;
        Bytes frame;
        int result;
    } kCases[] = {
        {"LLDP", Announcement(kIssued, {}), 0},
        {"ARP request: taken, not handled", Arp(kEtherTypeARP, ARP_REQUEST), 0},
        {"ARP reply", Arp(kEtherTypeARP, ARP_REPLY), 0},
        {"RARP request", Arp(kEtherTypeRARP, RARP_REQUEST), 0},
        {"RARP reply: taken, not handled", Arp(kEtherTypeRARP, RARP_REPLY), 0},
        {"ARP cut before its operation", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x06}, 0},
        {"HomePlug AV management", Bytes(60, 0x88), 1},
        {"nothing", Bytes{}, 1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(m_discovery.RawFrameCallBackFn(kIssued, c.frame), c.result) << c.what;
    }
    // The reply reached assignment: its sender counts as used.
    std::lock_guard lock(m_interfaces.GetLock());
    EXPECT_EQ(m_assigner.IsIpInExcludeList(m_nic, IP(127, 0, 0, 9)), 0);
}

TEST_F(CAPDiscoveryTest, AnnouncementsEnterTheList)
{
    const struct
    {
        const char* what;
        Bytes frame;
        bool listed;
    } kCases[] = {
        {"own identity, lower case", Announcement(kIssued, {}, "orv zem 7.0"), false},
        {"no description", FrameWriter(kIssued).Address(127, 0, 0, 5).End(), false},
        {"another station", Announcement(kIssued, {}, "Linux"), false},
        {"to another client's MAC", Announcement(aptest::Mac(2, 9, 9, 9, 9, 9), {}), false},
        {"to the LLDP multicast address", Announcement(aptest::Mac(1, 0x80, 0xC2, 0, 0, 0x0E), {}), false},
        {"access point in capitals", Announcement(kIssued, {{0, 0, 0, 0}, {127, 0, 0, 20}}, "QUARVELIST"), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_discovery.ProcessLLDPFrame(aptest::Mac(c.frame[0], c.frame[1], c.frame[2], c.frame[3],
                                                           c.frame[4], c.frame[5]),
                                               c.frame),
                  1);
        EXPECT_EQ(Listed().size(), c.listed ? 1u : 0u);
    }
    const auto list = Listed();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].apMac, kAp);
    EXPECT_EQ(list[0].nicMac, kIssued);
    EXPECT_EQ(list[0].deviceId, 0xAA55);
    EXPECT_EQ(list[0].Text(), "QUARVELIST");
    EXPECT_EQ(list[0].telnet.apIpList, std::vector<uint32_t>{IP(127, 0, 0, 20)});
    EXPECT_EQ(list[0].telnet.apIp, IP(127, 0, 0, 20));
    EXPECT_EQ(list[0].telnet.nic, &m_nic);
    EXPECT_EQ(Sent(), 0u) << "an access point with an address needs no probe";

    // A frame meant for another client never erases it.
    EXPECT_EQ(m_discovery.AddAPDevice([&] {
        sDeviceInfoEx fresh;
        fresh.apMac = kAp;
        fresh.nicMac = aptest::Mac(2, 9, 9, 9, 9, 9);
        return fresh;
    }()), 1);
    EXPECT_EQ(Listed().size(), 1u);
    EXPECT_TRUE(m_traces.Has("CZEMOperation::AddAPDevice- No Nic - UnLocked"));
}

TEST_F(CAPDiscoveryTest, NoAddressInTheSubnetStartsAssignment)
{
    m_discovery.ProcessLLDPFrame(kIssued, Announcement(kIssued, {{0, 0, 0, 0}, {10, 1, 1, 1}}));
    EXPECT_GT(Sent(), 0u);
    EXPECT_EQ(m_nic.probeState, kProbeRunning);
    EXPECT_EQ(Listed().front().telnet.apIp, 0u);
}

TEST_F(CAPDiscoveryTest, SilentAccessPointsLeaveAtCopyOut)
{
    std::vector<sDeviceInfoEx> list;
    EXPECT_EQ(m_discovery.GetLocalAPDeviceList(list), 1);
    EXPECT_TRUE(list.empty());
    const _MacAddress later = aptest::Mac(0x00, 0x1B, 0x21, 0x0B, 0x00, 0x20);
    m_discovery.ProcessLLDPFrame(kIssued, Announcement(kIssued, {{127, 0, 0, 20}}));
    m_seconds += 1;
    auto second = Announcement(kIssued, {{127, 0, 0, 21}});
    std::copy(std::begin(later.addr), std::end(later.addr), second.begin() + 6);
    m_discovery.ProcessLLDPFrame(kIssued, second);
    // In key order; 6 s of silence is still listed, 7 s is not.
    m_seconds += 5;
    list = Listed();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].apMac, kAp);
    EXPECT_EQ(list[1].apMac, later);
    m_seconds += 1;
    list = Listed();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].apMac, later);
    m_seconds += 1;
    EXPECT_EQ(m_discovery.GetLocalAPDeviceList(list), 0);
    EXPECT_EQ(Listed().size(), 0u);
}

TEST_F(CAPDiscoveryTest, AnAddressChangeEndsTheSessionAndClearsTheSettings)
{
    std::string error;
    ASSERT_TRUE(m_switches.Apply("silent 1", error)); // the session stays connected, unprompted
    m_discovery.ProcessLLDPFrame(kIssued, Announcement(kIssued, {{127, 0, 0, 1}}));
    auto done = std::make_shared<CEvent>();
    sAPRequest request;
    request.apMac = kAp;
    request.mode = AP_MODE_GET;
    ASSERT_EQ(m_sessions.GetTelnetSocketDataFrmDevice(request, "get x\n", done), 0);
    {
        std::lock_guard lock(m_apLock);
        std::strcpy(m_sessions.Find(kApKey)->record.config.ssid, "Net1");
    }
    m_discovery.ProcessLLDPFrame(kIssued, Announcement(kIssued, {{127, 0, 0, 2}}));
    // "quit" went out, the caller woke, the settings are gone.
    EXPECT_TRUE(aptest::Eventually([&] { return !m_settings.Lines().empty(); }));
    EXPECT_EQ(m_settings.Lines(), std::vector<std::string>{"quit"});
    EXPECT_EQ(done->Wait(2000), 0);
    const auto list = Listed();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].config.ssid[0], '\0');
    EXPECT_EQ(list[0].telnet.apIp, IP(127, 0, 0, 2));
    EXPECT_EQ(m_sessions.GetAPState(kAp), 0);
}

// Under the sanitizers: access points come and go while their receive
// threads wait and their probe timers fire on another thread.
TEST_F(CAPDiscoveryTest, AnAccessPointDroppedWhileItsThreadsRun)
{
    std::string error;
    ASSERT_TRUE(m_switches.Apply("silent 1", error));
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            m_ms += 100;
            m_timers.ProcessTimers();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Heard without an address in the subnet: a batch and its probe timer start.
        m_discovery.ProcessLLDPFrame(kIssued, Announcement(kIssued, {{10, 0, 0, 1}}));
        {
            std::lock_guard lock(m_apLock);
            auto entry = m_sessions.Find(kApKey);
            ASSERT_TRUE(entry);
            entry->record.telnet.apIp = IP(127, 0, 0, 1);
        }
        sAPRequest request;
        request.apMac = kAp;
        request.mode = AP_MODE_GET;
        EXPECT_EQ(m_sessions.GetTelnetSocketDataFrmDevice(request, "get x\n", std::make_shared<CEvent>()), 0);
        // Taken by the access point before it is dropped: connections its
        // accept thread has not reached yet fill the listen queue, and a
        // later connect then waits out the SYN retransmission.
        ASSERT_TRUE(aptest::Eventually([&] { return m_server.Accepted() == round + 1; }));
        // Silent for 7 s: dropped at the next copy-out.
        m_seconds += 7;
        EXPECT_TRUE(Listed().empty());
        m_assigner.RarpReqCallBackFn(kIssued, Arp(kEtherTypeRARP, RARP_REQUEST));
    }
    stop = true;
    ticker.join();
    EXPECT_TRUE(aptest::Eventually([&] { return m_sessions.LiveLinks() == 0; }));
    std::lock_guard lock(m_interfaces.GetLock());
    EXPECT_TRUE(m_nic.assignedIps.empty()) << "no address is kept for an access point that left";
}

} // namespace
