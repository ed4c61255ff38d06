// The transaction engine against a scripted device server: link set-up,
// transactions and their windows, dispatch, fragments and local discovery.
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "devicelogic/comm/FakeServerLink.h"
#include "devicelogic/comm/FrameBytes.h"

using namespace std::chrono_literals;
using commtest::FakeServerLink;

namespace {

using commtest::M;

const ipc::MacBytes kNic0{0x00, 0x11, 0x11, 0x11, 0x11, 0x00};
const ipc::MacBytes kNic1{0x00, 0x11, 0x11, 0x11, 0x11, 0x01};
const ipc::MacBytes kIssued0{0x02, 0x22, 0x22, 0x22, 0x22, 0x00};
const ipc::MacBytes kIssued1{0x02, 0x22, 0x22, 0x22, 0x22, 0x01};

std::string Hex6(const ipc::MacBytes& b)
{
    char t[18];
    std::snprintf(t, sizeof t, "%02x %02x %02x %02x %02x %02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    return t;
}

// A version confirm from `device` to `to`, small chip id and text.
std::vector<uint8_t> VersionConfirm(const ipc::MacBytes& to, const ipc::MacBytes& device, uint8_t chip,
                                    const char* text)
{
    auto f = commtest::Confirm(300, 0xA001, 0, Hex6(to), Hex6(device));
    f[21] = chip;
    f[22] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(f.data() + 23, text, std::strlen(text));
    return f;
}

CommTimings FastTimings()
{
    CommTimings t;
    t.transactionBound = 3000ms;
    t.replyWait = 300ms;
    t.initLockWait = 300ms;
    t.discoveryWindow = 400ms;
    t.fragmentTimeout = 300ms;
    t.timerTick = 10ms;
    return t;
}

class CDeviceMMEManagerTest : public ::testing::Test {
protected:
    CDeviceMMEManagerTest()
    {
        link.nics = {commtest::Nic(kNic0, kIssued0, "veth0"), commtest::Nic(kNic1, kIssued1, "veth1")};
    }

    std::unique_ptr<CDeviceMMEManager> Make()
    {
        return std::make_unique<CDeviceMMEManager>(link, commtest::FreeInitLock, FastTimings());
    }

    FakeServerLink link;
};

} // namespace

TEST_F(CDeviceMMEManagerTest, InitFillsTheMapsAndRegistersOneStandingWaiter)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    _MacAddress issued, nic;
    ASSERT_TRUE(engine->GetSpoofedMac(M(kNic1), issued));
    EXPECT_EQ(issued, M(kIssued1));
    ASSERT_TRUE(engine->GetNICMacForSpoofed(M(kIssued0), nic));
    EXPECT_EQ(nic, M(kNic0));

    std::vector<sNICInfo> list(1); // appended to, not replaced
    engine->GetNICList(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].index, 0);
    EXPECT_EQ(list[2].index, 1);
    EXPECT_STREQ(list[2].name, "veth1");

    // A reconnect does not pile up discovery waiters.
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    EXPECT_EQ(engine->WaiterCount(), 1u);
}

TEST_F(CDeviceMMEManagerTest, InitFailures)
{
    const struct {
        const char* name;
        std::function<void(FakeServerLink&)> setup;
        int expected;
    } kCases[] = {
        {"connect fails", [](auto& l) { l.connectResult = IPC_OPEN_SERVER_PIPE_FAILED; }, 30},
        {"send fails", [](auto& l) { l.sendResult = IPC_NOT_CONNECTED; }, -2},
        {"no init reply", [](auto& l) { l.answerInit = false; }, -1},
        {"init reply with payload", [](auto& l) { l.initPayload = {1}; }, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeServerLink fresh;
        c.setup(fresh);
        CDeviceMMEManager engine(fresh, commtest::FreeInitLock, FastTimings());
        EXPECT_EQ(engine.InitializeDeviceServer(), c.expected);
        _MacAddress issued;
        EXPECT_FALSE(engine.GetSpoofedMac(M(kNic0), issued));
    }
    // The cross-process init lock not had in time: no connect at all.
    FakeServerLink fresh;
    CDeviceMMEManager engine(fresh, [](auto) { return std::shared_ptr<void>(); }, FastTimings());
    EXPECT_EQ(engine.InitializeDeviceServer(), MME_INIT_FAILED);
    EXPECT_EQ(fresh.connects, 0);
}

TEST_F(CDeviceMMEManagerTest, ListenAndFrameMessages)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    EXPECT_EQ(engine->ListenOnNICs({}), MME_OK);
    link.answerListen = false;
    EXPECT_EQ(engine->ListenOnNICs({M(kNic0)}), MME_TIMEOUT);
    link.sendResult = IPC_WRITE_FAILED;
    EXPECT_EQ(engine->ListenOnNICs({M(kNic0)}), MME_SEND_FAILED);
    link.sendResult = IPC_OK;

    std::vector<uint8_t> frame(60, 0xAB);
    link.sent.clear();
    ASSERT_EQ(engine->SendFrame(M(kIssued0), frame), IPC_OK);
    ASSERT_EQ(link.sent.size(), 1u);
    const auto& msg = link.sent[0];
    ASSERT_EQ(msg.size(), 1540u);
    EXPECT_EQ(msg[0], 7);
    EXPECT_EQ(msg[2] | (msg[3] << 8), 1534);
    EXPECT_TRUE(std::equal(kIssued0.begin(), kIssued0.end(), msg.begin() + 10));
    EXPECT_EQ(msg[16] | (msg[17] << 8), 60);
    EXPECT_EQ(msg[18], 0xAB);
}

TEST_F(CDeviceMMEManagerTest, VersionTransactionAndItsWindow)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    const ipc::MacBytes device{0x00, 0xB0, 0x52, 0x00, 0x00, 0x42};
    link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
        if (f[15] == 0x00 && f[16] == 0xA0) {
            link.DeliverFrame(kNic0, VersionConfirm(selector, device, 2, "fw-1.2"));
        }
    };
    const size_t baseline = engine->WaiterCount();
    sDeviceInfo info;
    ASSERT_EQ(engine->GetDeviceVersion(M(kNic0), M(device), info), MME_OK);
    EXPECT_EQ(info.deviceId, 2);
    EXPECT_EQ(std::string(info.version, info.versionLength), "fw-1.2");
    EXPECT_EQ(info.deviceMac, M(device));
    EXPECT_EQ(engine->WaiterCount(), baseline);

    // A silent device gives 25 once its 200 ms window closes, well inside the bound.
    link.device = nullptr;
    EXPECT_EQ(engine->GetDeviceVersion(M(kNic0), M(device), info), MME_TIMEOUT);
    EXPECT_EQ(engine->WaiterCount(), baseline);

    // Another device's confirm does not wake this transaction.
    link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t>) {
        link.DeliverFrame(kNic0, VersionConfirm(selector, {0x00, 0xB0, 0x52, 0, 0, 0x99}, 2, "x"));
    };
    EXPECT_EQ(engine->GetDeviceVersion(M(kNic0), M(device), info), MME_TIMEOUT);

    EXPECT_EQ(engine->GetDeviceVersion(M({9, 9, 9, 9, 9, 9}), M(device), info), MME_UNKNOWN_NIC);
    link.sendResult = IPC_NOT_CONNECTED;
    EXPECT_EQ(engine->GetDeviceVersion(M(kNic0), M(device), info), IPC_NOT_CONNECTED);
    EXPECT_EQ(engine->WaiterCount(), baseline);
}

TEST(CResponseWaiterTest, MatchRule)
{
    const _MacAddress d = commtest::Mac("02 22 22 22 22 00"), s = commtest::Mac("00 b0 52 00 00 42");
    const _MacAddress other = commtest::Mac("02 99 99 99 99 99"), ff = commtest::Mac("ff ff ff ff ff ff"),
                      local = commtest::Mac("00 b0 52 00 00 01");
    const struct { _MacAddress localMac, deviceMac; bool match; } kCases[] = {
        {d, s, true},      {d, other, false},    {d, ff, true},      {d, local, true},
        {other, s, false}, {other, other, false}, {other, ff, false}, {other, local, true},
        {ff, s, true},     {ff, other, false},    {ff, ff, true},     {ff, local, true},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CResponseWaiter::Matches(kCases[i].localMac, kCases[i].deviceMac, d, s), kCases[i].match);
    }
}

TEST_F(CDeviceMMEManagerTest, DiscoveryFindsOnlyLocalDevicesDuringAPoll)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    const ipc::MacBytes devA{0x00, 0xB0, 0x52, 0, 0, 0x0A}, devB{0x00, 0xB0, 0x52, 0, 0, 0x0B};
    const ipc::MacBytes remote{0x00, 0xB0, 0x52, 0, 0, 0x0C};
    link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
        const bool toLocal = f[0] == 0x00 && f[1] == 0xB0 && f[5] == 0x01;
        if (toLocal && selector == kIssued0) link.DeliverFrame(kNic0, VersionConfirm(selector, devA, 3, "a"));
        if (toLocal && selector == kIssued1) link.DeliverFrame(kNic1, VersionConfirm(selector, devB, 2, "b"));
        if (!toLocal) link.DeliverFrame(kNic0, VersionConfirm(selector, remote, 2, "r"));
    };
    ASSERT_EQ(engine->SinglePoll({M(kNic0), M(kNic1), M({7, 7, 7, 7, 7, 7})}), MME_OK);
    EXPECT_EQ(link.FramesSent(), 2u);

    // A remote station answering its own version request during the poll stays remote.
    sDeviceInfo info;
    ASSERT_EQ(engine->GetDeviceVersion(M(kNic0), M(remote), info), MME_OK);
    // A confirm to an address this client was not issued is dropped.
    link.DeliverFrame(kNic0, VersionConfirm({2, 5, 5, 5, 5, 5}, {0, 0xB0, 0x52, 0, 0, 0x0D}, 2, "x"));

    std::vector<sDeviceInfo> list;
    ASSERT_EQ(engine->GetLocalDeviceList(list), MME_OK);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].deviceMac, M(devA));
    EXPECT_EQ(list[0].nicMac, M(kNic0));
    EXPECT_EQ(list[0].deviceId, 3);
    EXPECT_EQ(list[1].deviceMac, M(devB));
    EXPECT_EQ(list[1].nicMac, M(kNic1));

    // After the poll's window a stray confirm adds nothing.
    std::this_thread::sleep_for(FastTimings().discoveryWindow + 50ms);
    link.DeliverFrame(kNic0, VersionConfirm(kIssued0, {0, 0xB0, 0x52, 0, 0, 0x0E}, 2, "late"));
    list.clear();
    engine->GetLocalDeviceList(list);
    EXPECT_EQ(list.size(), 2u);

    // No interface with an issued MAC: nothing sent, 25, empty list.
    EXPECT_EQ(engine->SinglePoll({M({7, 7, 7, 7, 7, 7})}), MME_TIMEOUT);
    list.clear();
    engine->GetLocalDeviceList(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(CDeviceMMEManagerTest, FragmentedConfirmIsJoinedForItsWaiter)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    const ipc::MacBytes device{0x00, 0xB0, 0x52, 0, 0, 0x42};
    // Two fragments of a version-1 confirm to the station-list request, second first.
    auto fragment = [&](uint8_t own, uint8_t fill) {
        auto f = commtest::Confirm(100, 0xA075, 1, Hex6(kIssued0), Hex6(device));
        f[17] = static_cast<uint8_t>(0x10 | own);
        f[18] = 9;
        std::fill(f.begin() + 19, f.end(), fill);
        return f;
    };
    link.device = [&](const ipc::MacBytes&, std::span<const uint8_t>) {
        link.DeliverFrame(kNic0, fragment(1, 0x22));
        link.DeliverFrame(kNic0, fragment(0, 0x11));
    };
    size_t joined = 0;
    int r = engine->Transact(
        M(kNic0), M(device), 0x5E00, "", kShortWindow,
        [](const CDeviceOskel& fam, const _MacAddress& s, const _MacAddress& d, MMEFrameBuffer& f) {
            return fam.BuildStationListRequest(s, d, 0, f);
        },
        [&](const CDeviceOskel&, std::span<const uint8_t> c) {
            joined = c.size();
            return c[17] == 0 && c[18] == 0 && c[99] == 0x11 && c[100] == 0x22 ? MME_OK : MME_FAIL;
        });
    EXPECT_EQ(r, MME_OK);
    EXPECT_EQ(joined, 100u + 81u);
    EXPECT_EQ(engine->PendingFragments(), 0u);

    // A last fragment that claims another type (one the standing waiter takes)
    // still completes the message for the waiter of its first fragment.
    link.device = [&](const ipc::MacBytes&, std::span<const uint8_t>) {
        link.DeliverFrame(kNic0, fragment(0, 0x11));
        auto last = fragment(1, 0x22);
        last[15] = 0x01;
        last[16] = 0xA0;
        link.DeliverFrame(kNic0, last);
    };
    joined = 0;
    r = engine->Transact(
        M(kNic0), M(device), 0x5E00, "", kShortWindow,
        [](const CDeviceOskel& fam, const _MacAddress& s, const _MacAddress& d, MMEFrameBuffer& f) {
            return fam.BuildStationListRequest(s, d, 0, f);
        },
        [&](const CDeviceOskel&, std::span<const uint8_t> c) {
            joined = c.size();
            return c[15] == 0x75 && c[16] == 0xA0 ? MME_OK : MME_FAIL;
        });
    EXPECT_EQ(r, MME_OK);
    EXPECT_EQ(joined, 100u + 81u);

    // A lost fragment leaves the transaction to time out and the entry to expire.
    link.device = [&](const ipc::MacBytes&, std::span<const uint8_t>) { link.DeliverFrame(kNic0, fragment(0, 1)); };
    r = engine->Transact(
        M(kNic0), M(device), 0x5E00, "", 200ms,
        [](const CDeviceOskel& fam, const _MacAddress& s, const _MacAddress& d, MMEFrameBuffer& f) {
            return fam.BuildStationListRequest(s, d, 0, f);
        },
        [](const CDeviceOskel&, std::span<const uint8_t>) { return MME_OK; });
    EXPECT_EQ(r, MME_TIMEOUT);
    for (int i = 0; i < 100 && engine->PendingFragments() != 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(engine->PendingFragments(), 0u);
}

TEST_F(CDeviceMMEManagerTest, RawFrameHookAndForeignFrames)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    std::atomic<int> seen{0};
    engine->SetRawFrameCallback([&](const _MacAddress&, std::span<const uint8_t> f) {
        ++seen;
        return f[12] == 0x88 && f[13] == 0xCC ? 0 : 1; // takes LLDP only
    });
    auto lldp = commtest::Confirm(60, 0);
    lldp[13] = 0xCC;
    EXPECT_EQ(engine->DispatchReceivedFrame(M(kNic0), M(kIssued0), lldp), 0);
    auto arp = commtest::Confirm(60, 0);
    arp[12] = 0x08; arp[13] = 0x06;
    EXPECT_EQ(engine->DispatchReceivedFrame(M(kNic0), M(kIssued0), arp), 1);
    EXPECT_EQ(engine->DispatchReceivedFrame(M(kNic0), M(kIssued0), std::span<const uint8_t>(arp).first(10)), 1);
    EXPECT_EQ(seen, 3);

    // A malformed frame message from the pipe is dropped, not dispatched.
    auto bad = *ipc::BuildMessage(IPC_ETH_FRAME, std::vector<uint8_t>(10, 0));
    EXPECT_EQ(engine->ServerMessageCBFn(bad), -1);
}

TEST_F(CDeviceMMEManagerTest, ServerLossIsReportedOncePerLoss)
{
    auto engine = Make();
    std::vector<std::pair<int, std::string>> reports;
    engine->SetStatusCallback([&](int type, const std::string& text) {
        reports.emplace_back(type, text);
        if (type == 3) {
            // A second notice while this report runs is not reported again.
            engine->ServerMessageCBFn(*ipc::BuildMessage(IPC_SERVER_CLOSED));
        }
    });
    auto closed = *ipc::BuildMessage(IPC_SERVER_CLOSED);
    engine->ServerMessageCBFn(closed);
    engine->ServerMessageCBFn(closed);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(3, std::string("DeviceServer got closed. Restarting...")));
}

// No confirm comes over a lost link: a transaction waiting on it ends at once
// with what a send after the loss gives, not when its window closes; a
// confirm that came before the loss still counts.
TEST_F(CDeviceMMEManagerTest, ALostLinkEndsAWaitingTransactionAtOnce)
{
    CommTimings timings = FastTimings();
    timings.transactionBound = 20000ms;
    auto engine = std::make_unique<CDeviceMMEManager>(link, commtest::FreeInitLock, timings);
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    const ipc::MacBytes device{0x00, 0xB0, 0x52, 0x00, 0x00, 0x42};
    const auto closed = *ipc::BuildMessage(IPC_SERVER_CLOSED);
    std::thread later;
    const struct {
        const char* name;
        std::function<void(const ipc::MacBytes& selector)> device;
        int expected;
    } kCases[] = {
        {"lost while it sends", [&](const ipc::MacBytes&) { link.Deliver(closed); }, IPC_NOT_CONNECTED},
        {"lost while it waits",
         [&](const ipc::MacBytes&) {
             later = std::thread([&] {
                 std::this_thread::sleep_for(100ms);
                 link.Deliver(closed);
             });
         },
         IPC_NOT_CONNECTED},
        {"answered, then lost",
         [&](const ipc::MacBytes& selector) {
             link.DeliverFrame(kNic0, VersionConfirm(selector, device, 2, "fw-1.2"));
             link.Deliver(closed);
         },
         MME_OK},
    };
    int reports = 0;
    engine->SetStatusCallback([&](int type, const std::string&) { reports += type == 3 ? 1 : 0; });
    const size_t baseline = engine->WaiterCount();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t>) { c.device(selector); };
        sDeviceInfo info;
        const auto start = std::chrono::steady_clock::now();
        const int result = engine->Transact(
            M(kNic0), M(device), CHIP_DEFAULT, "", kLongWindow,
            [](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst, MMEFrameBuffer& frame) {
                return family.BuildGetVersionRequest(src, dst, frame);
            },
            [&info](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
                return family.ParseGetVersionConfirm(confirm, info);
            });
        EXPECT_EQ(result, c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLongWindow / 2);
        EXPECT_EQ(engine->WaiterCount(), baseline);
        if (later.joinable()) {
            later.join();
        }
    }
    EXPECT_EQ(reports, 3);
}

TEST_F(CDeviceMMEManagerTest, NoNewLinkAfterShutdown)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    // A loss reported while the engine shuts down: the application's
    // reconnect from that report must not open a link nothing will close.
    int reconnect = 100;
    engine->SetStatusCallback([&](int type, const std::string&) {
        if (type == 3) {
            reconnect = engine->InitializeDeviceServer();
        }
    });
    engine->Shutdown();
    engine->ServerMessageCBFn(*ipc::BuildMessage(IPC_SERVER_CLOSED));
    EXPECT_EQ(reconnect, MME_INIT_FAILED);
    EXPECT_EQ(link.connects, 1);
}

TEST_F(CDeviceMMEManagerTest, TransactionsSideBySideAndInterfaceChanges)
{
    auto engine = Make();
    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    // Both devices answer, last request first and from another thread, only
    // once both requests went out: the two transactions wait side by side.
    std::vector<std::thread> answers;
    std::mutex answersLock;
    std::vector<std::pair<ipc::MacBytes, ipc::MacBytes>> requests;
    link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
        ipc::MacBytes device{};
        std::copy_n(f.begin(), 6, device.begin());
        std::lock_guard lock(answersLock);
        requests.emplace_back(selector, device);
        if (requests.size() == 2) {
            answers.emplace_back([&, pending = requests] {
                for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
                    link.DeliverFrame(kNic0, VersionConfirm(it->first, it->second, it->second[5], "v"));
                }
            });
        }
    };
    sDeviceInfo a, b;
    int ra = -1, rb = -1;
    std::thread first([&] { ra = engine->GetDeviceVersion(M(kNic0), M({0, 0xB0, 0x52, 0, 0, 0x21}), a); });
    std::thread second([&] { rb = engine->GetDeviceVersion(M(kNic0), M({0, 0xB0, 0x52, 0, 0, 0x22}), b); });
    first.join();
    second.join();
    for (auto& t : answers) t.join();
    EXPECT_EQ(ra, MME_OK);
    EXPECT_EQ(rb, MME_OK);
    EXPECT_EQ(a.deviceId, 0x21);
    EXPECT_EQ(b.deviceId, 0x22);

    // An interface-change notice refreshes the maps off the reader thread.
    const ipc::MacBytes nic2{0x00, 0x11, 0x11, 0x11, 0x11, 0x02}, issued2{0x02, 0x22, 0x22, 0x22, 0x22, 0x02};
    link.nics.push_back(commtest::Nic(nic2, issued2, "veth2"));
    engine->ServerMessageCBFn(*ipc::BuildMessage(IPC_NIC_CHANGE));
    _MacAddress issued;
    for (int i = 0; i < 200 && !engine->GetSpoofedMac(M(nic2), issued); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(issued, M(issued2));
}
