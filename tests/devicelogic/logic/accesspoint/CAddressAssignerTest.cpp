// Address assignment by ARP and RARP on a fake interface list, a recording
// raw send, a fake seconds clock and a timer manager ticked by hand.
#include <atomic>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "APFakes.h"
#include "devicelogic/logic/accesspoint/ArpFrame.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "devicelogic/logic/accesspoint/CAddressAssigner.h"
#include "platform/CTimerManager.h"

namespace {

using aptest::IP;

const _MacAddress kNicMac = aptest::Mac(0x00, 0x1B, 0x21, 0x0A, 0x00, 0x10);
const _MacAddress kIssued = aptest::Mac(0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10);
const _MacAddress kAp = aptest::Mac(0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10);
const _MacAddress kOther = aptest::Mac(0x00, 0x1B, 0x21, 0x0C, 0x00, 0x01);
const _MacAddress kBroadcast = aptest::Mac(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF);
const std::string kApKey = "00:1B:21:0B:00:10";

class CAddressAssignerTest : public ::testing::Test {
protected:
    CAddressAssignerTest() { AddAccessPoint(kAp, &m_nic); }

    void AddAccessPoint(const _MacAddress& mac, sNICInfoEx* nic, std::vector<uint32_t> announced = {})
    {
        sDeviceInfoEx record;
        record.apMac = mac;
        record.telnet.apIpList = std::move(announced);
        record.telnet.nic = nic;
        std::lock_guard lock(m_apLock);
        m_sessions.Insert(record)->record.telnet.nic = nic;
    }

    // Frames sent since the last call.
    std::vector<sArpFrame> Sent()
    {
        std::lock_guard lock(m_sentLock);
        return std::exchange(m_sent, {});
    }
    static std::vector<uint32_t> Targets(const std::vector<sArpFrame>& frames)
    {
        std::vector<uint32_t> out;
        for (const auto& f : frames) {
            out.push_back(f.targetIp);
        }
        return out;
    }
    // An ARP reply of `from` for `address`, to the issued MAC.
    static std::vector<uint8_t> Reply(const _MacAddress& from, uint32_t address)
    {
        return aptest::ArpBytes(kEtherTypeARP, ARP_REPLY, kIssued, from, address, kIssued);
    }
    static std::vector<uint8_t> RarpRequest(const _MacAddress& from)
    {
        return aptest::ArpBytes(kEtherTypeRARP, RARP_REQUEST, kIssued, from, 0, from);
    }
    uint32_t Cached(const std::string& key = kApKey)
    {
        std::lock_guard lock(m_interfaces.GetLock());
        const auto it = m_nic.assignedIps.find(key);
        return it == m_nic.assignedIps.end() ? 0 : it->second;
    }
    void Tick(uint64_t ms)
    {
        m_ms += ms;
        m_timers.ProcessTimers();
    }

    CExclusiveLock m_apLock;
    aptest::FakeInterfaceInfo m_interfaces;
    sNICInfoEx& m_nic = m_interfaces.Add(kNicMac, kIssued, {IP(192, 168, 1, 10)}, {IP(255, 255, 255, 0)});
    CStatusReporter m_status;
    aptest::TraceLog m_traces{m_status};
    CAPCommandLog m_log;
    CAPSessions m_sessions{m_apLock, m_interfaces, m_status, m_log};
    std::atomic<uint64_t> m_ms{1000};
    CTimerManager m_timers{[this] { return m_ms.load(); }};
    std::atomic<uint32_t> m_seconds{100};
    std::mutex m_sentLock;
    std::vector<sArpFrame> m_sent;
    // An assigner over the fixture's fakes, sending into m_sent.
    CAddressAssigner::RawSendFn RecordingSend()
    {
        return [this](const _MacAddress& selector, std::span<const uint8_t> frame) {
            EXPECT_EQ(selector, kIssued);
            EXPECT_EQ(frame.size(), kArpFrameLength);
            std::lock_guard lock(m_sentLock);
            m_sent.push_back(*ParseArpFrame(frame));
            return 0;
        };
    }
    CAddressAssigner::SecondsFn FakeSeconds()
    {
        return [this] { return m_seconds.load(); };
    }
    CAddressAssigner m_assigner{m_sessions, m_interfaces, m_status, m_timers, RecordingSend(), FakeSeconds()};
};

TEST_F(CAddressAssignerTest, FramesOfAProbeAndARarpReply)
{
    std::lock_guard lock(m_interfaces.GetLock());
    m_nic.senderIp = IP(192, 168, 1, 10);
    m_nic.senderMask = IP(255, 255, 255, 0);
    EXPECT_EQ(m_assigner.SendArpRarpReqtResp(m_nic, IP(192, 168, 1, 3), kEtherTypeARP, ARP_REQUEST, kBroadcast), 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destination, kBroadcast);
    EXPECT_EQ(sent[0].source, kIssued);
    EXPECT_EQ(sent[0].senderMac, kIssued);
    EXPECT_EQ(sent[0].senderIp, 0u); // a probe never pairs the host's address with the issued MAC
    EXPECT_EQ(sent[0].targetMac, kBroadcast);
    EXPECT_EQ(sent[0].targetIp, IP(192, 168, 1, 3));

    EXPECT_EQ(m_assigner.SendArpRarpReqtResp(m_nic, IP(192, 168, 1, 3), kEtherTypeRARP, RARP_REPLY, kAp), 0);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].etherType, kEtherTypeRARP);
    EXPECT_EQ(sent[0].operation, RARP_REPLY);
    EXPECT_EQ(sent[0].destination, kAp);
    EXPECT_EQ(sent[0].senderIp, IP(192, 168, 1, 10));
    EXPECT_EQ(sent[0].targetMac, kAp);
    EXPECT_EQ(sent[0].targetIp, IP(192, 168, 1, 3));
    // The address given out counts as used.
    EXPECT_EQ(m_assigner.IsIpInExcludeList(m_nic, IP(192, 168, 1, 3)), 0);

    // Nothing goes out for the interface's own address.
    EXPECT_EQ(m_assigner.SendArpRarpReqtResp(m_nic, IP(192, 168, 1, 10), kEtherTypeARP, ARP_REQUEST, kBroadcast), 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CAddressAssignerTest, BatchesWalkTheSubnet)
{
    std::lock_guard lock(m_interfaces.GetLock());
    const uint32_t subnet = IP(192, 168, 1, 0);
    m_assigner.SendArpBcastReqt(m_nic, kAp);
    auto sent = Sent();
    EXPECT_EQ(sent.size(), 24u);
    std::vector<uint32_t> expected;
    for (uint32_t h = 1; h <= 25; ++h) {
        if (h != 10) {
            expected.push_back(subnet | h);
        }
    }
    EXPECT_EQ(Targets(sent), expected);
    EXPECT_EQ(m_nic.subnetCursors[subnet], 26u);

    m_nic.subnetCursors[subnet] = 251;
    m_assigner.SendArpBcastReqt(m_nic, kAp);
    EXPECT_EQ(Targets(Sent()), (std::vector<uint32_t>{subnet | 251, subnet | 252, subnet | 253, subnet | 254}));
    EXPECT_EQ(m_nic.subnetCursors[subnet], 255u);
    // The window of that batch ends at the broadcast address: nothing free behind .254.
    for (uint32_t h = 251; h <= 254; ++h) {
        m_assigner.AddIpAddrToUsedList(subnet | h, IP(255, 255, 255, 0), m_nic);
    }
    uint32_t address = 0;
    EXPECT_EQ(m_assigner.GetFreeIpAddrInLanNetwork(m_nic, address), 1);
    // And the next batch starts over.
    m_assigner.SendArpBcastReqt(m_nic, kAp);
    EXPECT_EQ(Targets(Sent()).front(), subnet | 1);

    // A /28: one batch covers it, the window is 1 to 15.
    auto& small = m_interfaces.Add(kOther, kIssued, {IP(10, 0, 0, 14)}, {IP(255, 255, 255, 240)});
    m_assigner.SendArpBcastReqt(small, kAp);
    sent = Sent();
    EXPECT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent.back().targetIp, IP(10, 0, 0, 13));
    EXPECT_EQ(small.subnetCursors[IP(10, 0, 0, 0)], 15u);
    EXPECT_EQ(m_assigner.GetFreeIpAddrInLanNetwork(small, address), 0);
    EXPECT_EQ(address, IP(10, 0, 0, 1));
}

TEST_F(CAddressAssignerTest, FreeAddressWindow)
{
    std::lock_guard lock(m_interfaces.GetLock());
    uint32_t address = 0;
    // No batch yet: the window is empty.
    EXPECT_EQ(m_assigner.GetFreeIpAddrInLanNetwork(m_nic, address), 1);
    m_nic.subnetCursors[IP(192, 168, 1, 0)] = 26;
    m_assigner.ProcessArpResponse(Reply(kOther, IP(192, 168, 1, 1)), m_nic);
    m_assigner.ProcessArpResponse(Reply(kOther, IP(192, 168, 1, 2)), m_nic);
    EXPECT_EQ(m_assigner.GetFreeIpAddrInLanNetwork(m_nic, address), 0);
    EXPECT_EQ(address, IP(192, 168, 1, 3));
    // An address given to another access point is not free either.
    m_nic.assignedIps["00:00:00:00:00:01"] = IP(192, 168, 1, 3);
    EXPECT_EQ(m_assigner.GetFreeIpAddrInLanNetwork(m_nic, address), 0);
    EXPECT_EQ(address, IP(192, 168, 1, 4));
    // A station that answers for it takes it back from that access point.
    m_assigner.ProcessArpResponse(Reply(kOther, IP(192, 168, 1, 3)), m_nic);
    EXPECT_TRUE(m_nic.assignedIps.empty());
    // An ARP reply also sets the sender address of the subnet.
    EXPECT_EQ(m_nic.senderIp, IP(192, 168, 1, 10));
}

TEST_F(CAddressAssignerTest, AssignmentFromBatchToRarpReply)
{
    EXPECT_EQ(m_assigner.ReqArpBcast(kApKey, false), 0);
    EXPECT_EQ(Sent().size(), 24u);
    EXPECT_EQ(m_nic.probeState, kProbeRunning);
    // While the batch runs, a RARP request finds no address to give.
    EXPECT_EQ(m_assigner.RarpReqCallBackFn(kIssued, RarpRequest(kAp)), 0);
    EXPECT_TRUE(Sent().empty());
    // Replies come in through the device server ...
    EXPECT_EQ(m_assigner.ArpResponseCallBackFn(kIssued, Reply(kOther, IP(192, 168, 1, 1))), 0);
    EXPECT_EQ(m_assigner.ArpResponseCallBackFn(kNicMac, Reply(kOther, IP(192, 168, 1, 2))), 0);
    EXPECT_EQ(m_assigner.ArpResponseCallBackFn(kOther, Reply(kOther, IP(192, 168, 1, 3))), 1);
    // ... and the choice waits a second for them.
    Tick(999);
    EXPECT_EQ(Cached(), 0u);
    Tick(1);
    EXPECT_EQ(Cached(), IP(192, 168, 1, 3));
    EXPECT_EQ(m_nic.probeState, kProbeIdle);
    EXPECT_TRUE(m_traces.Has("ArpReqTimerCallbackFn - Free IP: 3232235779"));

    EXPECT_EQ(m_assigner.RarpReqCallBackFn(kIssued, RarpRequest(kAp)), 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].operation, RARP_REPLY);
    EXPECT_EQ(sent[0].targetIp, IP(192, 168, 1, 3));
    // From discovery with a cached address and an old batch: nothing more happens.
    m_seconds += 10;
    EXPECT_EQ(m_assigner.ReqArpBcast(kApKey, false), 0);
    EXPECT_TRUE(Sent().empty());
    // Once it announces the address in the subnet, nothing is sent at all.
    {
        std::lock_guard lock(m_apLock);
        m_sessions.Find(kApKey)->record.telnet.apIpList = {IP(192, 168, 1, 3)};
    }
    EXPECT_EQ(m_assigner.ReqArpBcast(kApKey, true), 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CAddressAssignerTest, RarpIsAnsweredOnlyForAccessPointsHeardThere)
{
    {
        std::lock_guard lock(m_interfaces.GetLock());
        m_nic.assignedIps[kApKey] = IP(192, 168, 1, 3);
        m_nic.probeState = kProbeRunning; // a cached address is given even during a batch
        m_nic.lastProbeTime = m_seconds;
    }
    EXPECT_EQ(m_assigner.RarpReqCallBackFn(kIssued, RarpRequest(kAp)), 0);
    EXPECT_EQ(Sent().size(), 1u);

    EXPECT_EQ(m_assigner.RarpReqCallBackFn(kIssued, RarpRequest(kOther)), 1);
    EXPECT_TRUE(m_traces.Has("CZEMOperation::RarpReqCallBackFn -No Device - UnLocked"));
    // Heard on another interface than the one the request arrived on.
    auto& second = m_interfaces.Add(aptest::Mac(0, 1, 2, 3, 4, 5), aptest::Mac(2, 1, 2, 3, 4, 5), {IP(10, 0, 0, 1)},
                                    {IP(255, 0, 0, 0)});
    const _MacAddress elsewhere = aptest::Mac(0x00, 0x1B, 0x21, 0x0B, 0x00, 0x77);
    AddAccessPoint(elsewhere, &second);
    EXPECT_EQ(m_assigner.RarpReqCallBackFn(kIssued, RarpRequest(elsewhere)), 1);
    // Addressed to none of our interfaces.
    EXPECT_EQ(m_assigner.RarpReqCallBackFn(kBroadcast, RarpRequest(kAp)), 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CAddressAssignerTest, ABatchThatNeverEndedIsResetAndNoFreeAddressProbesAgain)
{
    EXPECT_EQ(m_assigner.ReqArpBcast(kApKey, false), 0);
    Sent();
    // Its timer never fires (no tick); after 6 s the batch is stale.
    m_seconds += 7;
    EXPECT_EQ(m_assigner.ReqArpBcast(kApKey, false), 0);
    EXPECT_EQ(Sent().size(), 25u); // the next batch, .26 to .50
    Tick(1000);
    // Both timers fired: only the current batch's choice counts.
    EXPECT_EQ(Cached(), IP(192, 168, 1, 26));

    // A RARP request when nothing is free: a new batch at once.
    {
        std::lock_guard lock(m_interfaces.GetLock());
        m_nic.assignedIps.clear();
        for (uint32_t h = 26; h <= 50; ++h) {
            m_assigner.AddIpAddrToUsedList(IP(192, 168, 1, h), IP(255, 255, 255, 0), m_nic);
        }
    }
    EXPECT_EQ(m_assigner.ReqArpBcast(kApKey, true), 0);
    EXPECT_EQ(Targets(Sent()).front(), IP(192, 168, 1, 51));
    EXPECT_EQ(m_nic.lastProbeTime, m_seconds.load());
}

TEST_F(CAddressAssignerTest, AgeingOnAFakeClock)
{
    const uint32_t start = m_seconds;
    {
        std::lock_guard lock(m_interfaces.GetLock());
        m_assigner.AddIpAddrToUsedList(IP(192, 168, 1, 20), IP(255, 255, 255, 0), m_nic); // silent from 0
        m_assigner.AddIpAddrToUsedList(IP(192, 168, 1, 21), IP(255, 255, 255, 0), m_nic); // answers at 25
        m_assigner.AddIpAddrToUsedList(IP(192, 168, 1, 10), IP(255, 255, 255, 0), m_nic); // own
        m_nic.assignedIps["00:00:00:00:00:01"] = IP(192, 168, 1, 20);
    }
    std::vector<uint32_t> probesOf20;
    // Ticks every 50 ms of ageing time, as the comm module's timer thread would.
    for (uint32_t tenth = 0; tenth <= 450; ++tenth) {
        m_seconds = start + tenth / 10;
        if (tenth == 250) {
            std::lock_guard lock(m_interfaces.GetLock());
            m_assigner.AddIpAddrToUsedList(IP(192, 168, 1, 21), IP(255, 255, 255, 0), m_nic);
        }
        m_assigner.ReqUpdateExcludeIPList();
        for (const auto& f : Sent()) {
            if (f.targetIp == IP(192, 168, 1, 20)) {
                probesOf20.push_back(m_seconds - start);
            }
        }
        if (m_seconds - start == 40) {
            std::lock_guard lock(m_interfaces.GetLock());
            EXPECT_EQ(m_assigner.IsIpInExcludeList(m_nic, IP(192, 168, 1, 20)), 1) << "dropped at 40 s";
            EXPECT_EQ(m_assigner.IsIpInExcludeList(m_nic, IP(192, 168, 1, 21)), 0) << "refreshed at 25 s";
        }
    }
    // Probed once at 20 s and once at 30 s, never in between.
    EXPECT_EQ(probesOf20, (std::vector<uint32_t>{20, 30}));
    std::lock_guard lock(m_interfaces.GetLock());
    EXPECT_EQ(m_assigner.IsIpInExcludeList(m_nic, IP(192, 168, 1, 10)), 0) << "own addresses stay";
    EXPECT_TRUE(m_nic.assignedIps.empty()) << "the cache lets go of a dropped address";
    EXPECT_TRUE(m_traces.Has("CZEMOperation::ExcludeLstTimerHandler - Excluded IP: 3232235796"));
}

// Every tick of the manager, and the threads that ticked it.
struct TickLog {
    std::mutex lock;
    int ticks = 0;                     // guarded by lock
    std::set<std::thread::id> threads; // guarded by lock

    static void Fired(void* self)
    {
        auto* log = static_cast<TickLog*>(self);
        std::lock_guard guard(log->lock);
        ++log->ticks;
        log->threads.insert(std::this_thread::get_id());
    }
    int Ticks()
    {
        std::lock_guard guard(lock);
        return ticks;
    }
    size_t Threads()
    {
        std::lock_guard guard(lock);
        return threads.size();
    }
};

// The thread ticks the timer manager (the ageing timer probes a silent
// address), a second start while it runs starts no second thread and does
// not replace its stop function, and once the stop function says so the
// thread ticks no more.
TEST_F(CAddressAssignerTest, TimerThreadTicksUntilStopped)
{
    TickLog log;
    uint64_t tickTimer = 900;
    ASSERT_EQ(m_timers.StartTimer(tickTimer, true, 0, &TickLog::Fired, &log), 0); // due at every tick
    sAssignTimings timings;
    timings.timerThreadMs = 5;
    CAddressAssigner assigner{m_sessions, m_interfaces, m_status, m_timers, RecordingSend(), FakeSeconds(), timings};

    std::atomic<bool> stop{false};
    std::atomic<int> ticksAtStop{-1};   // the ticks when the stop function first said so
    std::atomic<int> askedAfterStop{0}; // later calls of it
    std::atomic<int> secondAsked{0};
    assigner.StartTimerThread([&] {
        if (!stop) {
            return false;
        }
        if (ticksAtStop < 0) {
            ticksAtStop = log.Ticks();
        } else {
            ++askedAfterStop;
        }
        return true;
    });
    assigner.StartTimerThread([&] {
        ++secondAsked;
        return false;
    });
    {
        std::lock_guard lock(m_interfaces.GetLock());
        assigner.AddIpAddrToUsedList(IP(192, 168, 1, 20), IP(255, 255, 255, 0), m_nic);
    }
    m_seconds += 20;
    m_ms += 10;
    EXPECT_TRUE(aptest::Eventually([&] { return !Sent().empty(); }));
    ASSERT_TRUE(aptest::Eventually([&] { return log.Ticks() >= 10; }));

    stop = true;
    ASSERT_TRUE(aptest::Eventually([&] { return ticksAtStop >= 0; }, std::chrono::seconds(10)));
    assigner.Shutdown(); // joins the thread
    m_timers.StopTimer(tickTimer);
    EXPECT_EQ(log.Ticks(), ticksAtStop.load()) << "ticked after its stop function said so";
    EXPECT_EQ(askedAfterStop, 0);
    EXPECT_EQ(secondAsked, 0) << "the second start replaced the stop function or started a thread";
    EXPECT_EQ(log.Threads(), 1u);
}

} // namespace
