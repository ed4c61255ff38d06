// Issued MACs: the allocation sequence, release and reuse, exhaustion, MACs
// that another server of the namespace holds, and sending and receiving
// through them.

#include "DeviceServerModule/CDeviceServerWrapper.h"

#include <cerrno>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "DeviceServerModule/FakeMacClaims.h"
#include "DeviceServerModule/FakePcapWrapper.h"

namespace {

std::vector<std::uint8_t> HomePlugFrame(std::size_t length)
{
    std::vector<std::uint8_t> frame(length, 0x11);
    frame[12] = 0x88;
    frame[13] = 0xE1;
    return frame;
}

// Another device server of the same namespace, serving the same interfaces.
struct OtherServer {
    OtherServer(const FakePcapWrapper& same, CBaseMacClaims& claims) : wrapper(adapters, claims)
    {
        pcap.devices = same.devices;
        wrapper.Initialize();
    }
    FakePcapWrapper pcap;
    CNetworkInterfaceManager adapters{pcap};
    CDeviceServerWrapper wrapper;
};

class DeviceServerWrapperTest : public ::testing::Test {
protected:
    void Start(std::vector<_MacAddress> macs)
    {
        for (std::size_t i = 0; i < macs.size(); ++i) {
            pcap.devices.push_back({"eth" + std::to_string(i), "", true, macs[i], true});
        }
        ASSERT_EQ(wrapper.Initialize(), 0);
    }
    std::unique_ptr<OtherServer> StartOther() { return std::make_unique<OtherServer>(pcap, claims); }
    _MacAddress Issue(const _MacAddress& nic)
    {
        _MacAddress issued;
        EXPECT_EQ(wrapper.AllocateSpoofedMAC(nic, issued), 0);
        return issued;
    }

    const _MacAddress kNic55 = Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    const _MacAddress kNic56 = Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x56});
    FakePcapWrapper pcap;
    CNetworkInterfaceManager adapters{pcap};
    FakeMacClaims claims;   // the namespace's, shared with any other server
    CDeviceServerWrapper wrapper{adapters, claims};
};

TEST_F(DeviceServerWrapperTest, AllocationSequenceAndReuse)
{
    Start({kNic55, kNic56});
    EXPECT_EQ(Issue(kNic55), Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(Issue(kNic56), Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x56}));
    // Second client on the first interface skips the MAC issued on the second.
    const _MacAddress second = Issue(kNic55);
    EXPECT_EQ(second, Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x57}));

    wrapper.RemoveSpoofedMAC(Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(Issue(kNic55), Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    wrapper.RemoveSpoofedMAC(_MacAddress());   // not issued: nothing changes
    EXPECT_TRUE(wrapper.IsSpoofedMACInUse(second));
}

TEST_F(DeviceServerWrapperTest, AllocationEdges)
{
    const _MacAddress endsFF = Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0xFF});
    const _MacAddress local = Mac({0x06, 0x11, 0x22, 0x33, 0x44, 0x01});
    Start({endsFF, local});
    EXPECT_EQ(Issue(endsFF), Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0xFF}));
    EXPECT_EQ(Issue(endsFF), Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x00}));
    EXPECT_EQ(Issue(local), local);   // already locally administered: the interface's own MAC

    for (int i = 2; i < CDeviceServerWrapper::kMaxAllocationTries; ++i) {
        Issue(endsFF);
    }
    _MacAddress untouched = Mac({9, 9, 9, 9, 9, 9});
    EXPECT_EQ(wrapper.AllocateSpoofedMAC(endsFF, untouched), 1);
    EXPECT_EQ(untouched, Mac({9, 9, 9, 9, 9, 9}));
}

// Two servers in one namespace take the candidates in their order: a MAC
// the other server or anyone else holds is skipped, and issued here once
// its holder gives it up or ends.
TEST_F(DeviceServerWrapperTest, MacsHeldElsewhereInTheNamespaceAreSkippedUntilFreed)
{
    Start({kNic55, kNic56});
    auto other = StartOther();
    const auto issuedOther = [&](const _MacAddress& nic) {
        _MacAddress mac;
        EXPECT_EQ(other->wrapper.AllocateSpoofedMAC(nic, mac), 0);
        return mac;
    };
    const auto ending = [](std::uint8_t last) { return Mac({0x02, 0x11, 0x22, 0x33, 0x44, last}); };

    EXPECT_EQ(Issue(kNic55), ending(0x55));   // the first server's first client
    EXPECT_EQ(issuedOther(kNic55), ending(0x56));   // the next candidate, in the second server
    EXPECT_EQ(Issue(kNic56), ending(0x57));
    EXPECT_EQ(issuedOther(kNic56), ending(0x58));
    auto squatter = claims.Hold(ending(0x59));
    EXPECT_EQ(Issue(kNic55), ending(0x5A));
    // Recording a MAC held elsewhere records nothing.
    EXPECT_EQ(wrapper.AddSpoofedMAC(ending(0x59), kNic55), EADDRINUSE);
    EXPECT_FALSE(wrapper.IsSpoofedMACInUse(ending(0x59)));
    EXPECT_EQ(wrapper.SendFrame(ending(0x56), HomePlugFrame(42)), kSendNoInterface);   // the other's, not ours

    // Freed by its client leaving, by the holder letting go, or by the other
    // server ending: issued here again, each as the search reaches it.
    other->wrapper.RemoveSpoofedMAC(ending(0x56));
    EXPECT_FALSE(claims.Held(ending(0x56)));
    EXPECT_EQ(Issue(kNic55), ending(0x56));
    squatter.reset();
    EXPECT_EQ(Issue(kNic55), ending(0x59));
    other.reset();
    EXPECT_EQ(Issue(kNic56), ending(0x58));
    EXPECT_EQ(wrapper.SendFrame(ending(0x58), HomePlugFrame(42)), 0);

    // This server's own MACs go with their clients and with the server.
    wrapper.RemoveSpoofedMAC(ending(0x55));
    EXPECT_FALSE(claims.Held(ending(0x55)));
    EXPECT_EQ(claims.HeldCount(), 5u);
}

// A candidate that cannot be claimed is never issued. Claims that fail for
// want of descriptors end the walk at once; candidates all held elsewhere
// (a squatter's names, say) end it after the usual tries. Either way the
// caller gets 1 and the zero MAC stays its answer.
TEST_F(DeviceServerWrapperTest, NoMacIsIssuedThatCannotBeClaimed)
{
    Start({kNic55});
    const struct {
        const char* name;
        int failWith;   // every claim fails with this errno
        bool squatAll;  // every candidate held elsewhere
        int error;
        int takes;
    } kCases[] = {
        {"no descriptor left", EMFILE, false, EMFILE, 1},
        {"every candidate held elsewhere", 0, true, EADDRINUSE, CDeviceServerWrapper::kMaxAllocationTries},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<CBaseMacClaims::Claim>> squatted;
        for (int last = 0; c.squatAll && last < 256; ++last) {
            squatted.push_back(claims.Hold(Mac({0x02, 0x11, 0x22, 0x33, 0x44, static_cast<std::uint8_t>(last)})));
        }
        claims.failWith = c.failWith;
        claims.takes = 0;
        _MacAddress untouched = Mac({9, 9, 9, 9, 9, 9});
        int error = 0;
        EXPECT_EQ(wrapper.AllocateSpoofedMAC(kNic55, untouched, error), 1);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(claims.takes.load(), c.takes);
        EXPECT_EQ(untouched, Mac({9, 9, 9, 9, 9, 9}));
        EXPECT_FALSE(wrapper.IsSpoofedMACInUse(Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55})));

        // Once claims work again, the first candidate is issued as ever.
        claims.failWith = 0;
        squatted.clear();
        EXPECT_EQ(Issue(kNic55), Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
        wrapper.RemoveSpoofedMAC(Mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    }
}

// Clients of two servers in one namespace, arriving at once: no MAC is
// issued twice, within a server or across them.
TEST_F(DeviceServerWrapperTest, ConcurrentClientsNeverShareAMac)
{
    Start({kNic55});
    auto other = StartOther();
    constexpr int kThreads = 8;   // half on each server
    constexpr int kEach = 40;     // more attempts than there are MACs
    std::vector<std::vector<_MacAddress>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        CDeviceServerWrapper& server = t % 2 == 0 ? wrapper : other->wrapper;
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                _MacAddress mac;
                if (server.AllocateSpoofedMAC(kNic55, mac) == 0) {
                    got[t].push_back(mac);
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::set<std::string> unique;
    std::size_t total = 0;
    for (const auto& list : got) {
        total += list.size();
        for (const auto& mac : list) {
            unique.insert(mac.ToString());
        }
    }
    EXPECT_EQ(total, 255u);
    EXPECT_EQ(unique.size(), total);
}

TEST_F(DeviceServerWrapperTest, SendsOnlyByIssuedMacAndCapturedTypes)
{
    Start({kNic55, kNic56});
    Issue(kNic55);
    const _MacAddress onSecond = Issue(kNic56);

    EXPECT_EQ(wrapper.SendFrame(onSecond, HomePlugFrame(42)), 0);
    EXPECT_EQ(wrapper.SendFrame(kNic55, HomePlugFrame(42)), kSendNoInterface);   // own MAC, not issued
    EXPECT_EQ(wrapper.SendFrame(Mac({0x02, 0, 0, 0, 0, 1}), HomePlugFrame(42)), kSendNoInterface);
    auto ipv4 = HomePlugFrame(60);
    ipv4[12] = 0x08;
    ipv4[13] = 0x00;
    EXPECT_EQ(wrapper.SendFrame(onSecond, ipv4), CDeviceServerWrapper::kSendRefusedType);
    EXPECT_EQ(wrapper.SendFrame(onSecond, std::vector<std::uint8_t>(12)), CDeviceServerWrapper::kSendRefusedType);

    wrapper.RemoveSpoofedMAC(onSecond);
    EXPECT_EQ(wrapper.SendFrame(onSecond, HomePlugFrame(42)), kSendNoInterface);

    const auto sent = pcap.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, "eth1");
    EXPECT_EQ(sent[0].bytes.size(), 60u);
}

TEST_F(DeviceServerWrapperTest, CapturedFramesReachTheCallbackOnceSet)
{
    Start({kNic55});
    int calls = 0;
    _MacAddress seen;
    pcap.Capture("eth0", HomePlugFrame(60));   // no callback yet: dropped
    EXPECT_EQ(wrapper.DispatchReceivedFrame(nullptr, HomePlugFrame(60)), -1);
    wrapper.SetReceiveCallback([&](_MacAddress nic, std::span<const std::uint8_t>) {
        ++calls;
        seen = nic;
        return 0;
    });
    pcap.Capture("eth0", HomePlugFrame(60));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, kNic55);

    int unknown = 0;
    EXPECT_EQ(wrapper.DispatchReceivedFrame(&unknown, HomePlugFrame(60)), 0);
    EXPECT_TRUE(seen.IsZero());
}

} // namespace
