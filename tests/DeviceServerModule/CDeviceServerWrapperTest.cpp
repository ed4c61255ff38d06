// Issued MACs: the allocation sequence, release and reuse, exhaustion, and
// sending and receiving through them.

#include "DeviceServerModule/CDeviceServerWrapper.h"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "DeviceServerModule/FakePcapWrapper.h"

namespace {

std::vector<std::uint8_t> HomePlugFrame(std::size_t length)
{
    std::vector<std::uint8_t> frame(length, 0x11);
    frame[12] = 0x88;
    frame[13] = 0xE1;
    return frame;
}

class DeviceServerWrapperTest : public ::testing::Test {
protected:
    void Start(std::vector<_MacAddress> macs)
    {
        for (std::size_t i = 0; i < macs.size(); ++i) {
            pcap.devices.push_back({"eth" + std::to_string(i), "", true, macs[i], true});
        }
        ASSERT_EQ(wrapper.Initialize(), 0);
    }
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
    CDeviceServerWrapper wrapper{adapters};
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

TEST_F(DeviceServerWrapperTest, ConcurrentClientsNeverShareAMac)
{
    Start({kNic55});
    constexpr int kThreads = 8;
    constexpr int kEach = 40;   // more attempts than there are MACs
    std::vector<std::vector<_MacAddress>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                _MacAddress mac;
                if (wrapper.AllocateSpoofedMAC(kNic55, mac) == 0) {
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
