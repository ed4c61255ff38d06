#include "devicelogic/logic/accesspoint/ArpFrame.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ArpFrameTest, BytesOfAProbeAndARarpReply)
{
    const uint8_t issued[6] = {0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10};
    const uint8_t ap[6] = {0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10};
    sArpFrame probe;
    probe.destination = _MacAddress(std::span<const uint8_t, 6>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    probe.source = _MacAddress(issued);
    probe.senderMac = _MacAddress(issued);
    probe.targetMac = probe.destination;
    probe.targetIp = 0xC0A84D03;
    const auto bytes = BuildArpFrame(probe);
    const std::vector<uint8_t> golden = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10, 0x08, 0x06, // Ethernet
        0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01,                                     // IPv4 over Ethernet, request
        0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,                         // sender, 0.0.0.0
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xA8, 0x4D, 0x03,                         // target
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), golden);

    sArpFrame reply;
    reply.destination = _MacAddress(ap);
    reply.source = _MacAddress(issued);
    reply.etherType = kEtherTypeRARP;
    reply.operation = RARP_REPLY;
    reply.senderMac = _MacAddress(issued);
    reply.senderIp = 0xC0A84D01;
    reply.targetMac = _MacAddress(ap);
    reply.targetIp = 0xC0A84D03;
    const auto replyBytes = BuildArpFrame(reply);
    EXPECT_EQ(replyBytes[12], 0x80);
    EXPECT_EQ(replyBytes[13], 0x35);
    EXPECT_EQ(replyBytes[21], 4);
    const auto back = ParseArpFrame(replyBytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->destination, reply.destination);
    EXPECT_EQ(back->operation, RARP_REPLY);
    EXPECT_EQ(back->senderIp, 0xC0A84D01u);
    EXPECT_EQ(back->targetMac, reply.targetMac);
    EXPECT_EQ(back->targetIp, 0xC0A84D03u);
    EXPECT_EQ(FrameEtherType(replyBytes), kEtherTypeRARP);
}

TEST(ArpFrameTest, RefusesShortAndForeignFrames)
{
    sArpFrame f;
    const auto good = BuildArpFrame(f);
    for (size_t n = 0; n < kArpFrameLength; ++n) {
        const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(ParseArpFrame(prefix)) << n;
    }
    EXPECT_EQ(FrameEtherType(std::vector<uint8_t>(13, 0)), 0);
    // Another hardware type, protocol, address length or EtherType.
    for (const size_t at : {13u, 15u, 16u, 18u, 19u}) {
        auto bad = good;
        bad[at] ^= 0x01;
        EXPECT_FALSE(ParseArpFrame(bad)) << at;
    }
    // A padded 60-byte frame reads the same.
    std::vector<uint8_t> padded(good.begin(), good.end());
    padded.resize(60, 0);
    EXPECT_TRUE(ParseArpFrame(padded));
}

} // namespace
