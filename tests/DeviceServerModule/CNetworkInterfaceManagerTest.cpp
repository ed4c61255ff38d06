// The adapter table over a scripted capture layer: which devices enter it,
// with which index, and what a send puts on the wire.

#include "DeviceServerModule/CNetworkInterfaceManager.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "DeviceServerModule/FakePcapWrapper.h"

namespace {

class NetworkInterfaceManagerTest : public ::testing::Test {
protected:
    NetworkInterfaceManagerTest()
    {
        pcap.devices = {
            {"eth0", "First", true, Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}), true},
            {"nflog", "", false, {}, true},
            {"eth2", std::string(300, 'd'), true, Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x56}), true},
            {"eth3", "Will not open", true, Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x57}), false},
        };
        manager.OpenAdapters();
    }

    FakePcapWrapper pcap;
    CNetworkInterfaceManager manager{pcap};
};

TEST_F(NetworkInterfaceManagerTest, ListKeepsDevicePositionsAndCutsTexts)
{
    std::vector<sNICInfo> list;
    manager.GetNICList(list);
    ASSERT_EQ(list.size(), 3u);
    const struct {
        int index;
        const char* name;
        std::uint8_t last;
    } kExpected[] = {{0, "eth0", 0x55}, {2, "eth2", 0x56}, {3, "eth3", 0x57}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(kExpected[i].name);
        EXPECT_EQ(list[i].index, kExpected[i].index);
        EXPECT_EQ(list[i].NameText(), kExpected[i].name);
        EXPECT_EQ(list[i].nicMac.addr[5], kExpected[i].last);
        EXPECT_TRUE(list[i].spoofedMac.IsZero());
    }
    EXPECT_EQ(list[1].DescriptionText(), std::string(255, 'd'));
}

TEST_F(NetworkInterfaceManagerTest, SendResultsAndPadding)
{
    std::vector<std::uint8_t> shortFrame(14, 0x77);
    EXPECT_EQ(manager.SendFrame(0, shortFrame), 0);
    std::vector<std::uint8_t> longFrame(61, 0x66);
    EXPECT_EQ(manager.SendFrame(2, longFrame), 0);
    EXPECT_EQ(manager.SendFrame(1, shortFrame), kSendNoInterface);   // left out of the table
    EXPECT_EQ(manager.SendFrame(9, shortFrame), kSendNoInterface);
    EXPECT_EQ(manager.SendFrame(3, shortFrame), kSendNotOpen);

    const auto sent = pcap.TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].device, "eth0");
    ASSERT_EQ(sent[0].bytes.size(), 60u);
    EXPECT_TRUE(std::equal(shortFrame.begin(), shortFrame.end(), sent[0].bytes.begin()));
    EXPECT_TRUE(std::all_of(sent[0].bytes.begin() + 14, sent[0].bytes.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(sent[1].bytes, longFrame);

    pcap.sendResult = -1;
    EXPECT_EQ(manager.SendFrame(0, longFrame), -1);
}

TEST_F(NetworkInterfaceManagerTest, HandleLookupAndClose)
{
    _MacAddress seen;
    manager.StartCaptureThreads([&](CaptureHandle handle, auto) { EXPECT_EQ(manager.GetMacOfHandle(handle, seen), 0); });
    pcap.Capture("eth2", std::vector<std::uint8_t>(60));
    EXPECT_EQ(seen.addr[5], 0x56);

    _MacAddress untouched = Mac({1, 2, 3, 4, 5, 6});
    int unknown = 0;
    EXPECT_EQ(manager.GetMacOfHandle(&unknown, untouched), -1);
    EXPECT_EQ(untouched, Mac({1, 2, 3, 4, 5, 6}));

    manager.CloseAdapters();
    EXPECT_TRUE(pcap.WasClosed("eth0"));
    EXPECT_TRUE(pcap.WasClosed("eth2"));
    std::vector<sNICInfo> list;
    manager.GetNICList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(manager.SendFrame(0, std::vector<std::uint8_t>(60)), kSendNoInterface);
}

} // namespace
