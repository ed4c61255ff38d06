// The identity frame's bytes: golden layout, one management address per
// listed address, and the caps that keep it inside its 1514 bytes.
#include "devicelogic/comm/frames/IdentityFrame.h"

#include <string>

#include <gtest/gtest.h>

#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/comm/LldpTlvs.h"

using commtest::Hex;
using commtest::Mac;

namespace {

IdentityFields Fields(std::span<const uint32_t> addresses, std::string_view text)
{
    IdentityFields f;
    f.destination = Mac("ff ff ff ff ff ff");
    f.source = Mac("02 11 22 33 44 55");
    f.lanMac = Mac("00 11 22 33 44 55");
    f.processId = 0x1A2B;
    f.addresses = addresses;
    f.text = text;
    return f;
}

size_t CountType(const std::vector<commtest::LldpTlv>& tlvs, uint8_t type)
{
    size_t n = 0;
    for (const auto& t : tlvs) n += t.type == type ? 1 : 0;
    return n;
}

} // namespace

TEST(IdentityFrameTest, GoldenBytesWithOneAddress)
{
    const uint32_t addresses[] = {0xC0A80105};
    const auto frame = BuildIdentityFrameBytes(Fields(addresses, "ORV ZEM"));
    ASSERT_EQ(frame.size(), kIdentityFrameLength);
    const auto expected = Hex(
        "ff ff ff ff ff ff  02 11 22 33 44 55  88 cc"
        // chassis id, subtype 6, text and two zero bytes
        "02 2b 06"
        "4c 41 4e 2d 4d 41 43 3d 30 30 3a 31 31 3a 32 32 3a 33 33 3a 34 34 3a 35 35"  // LAN-MAC=00:11:22:33:44:55
        "23 49 44 45 4e 54 3d 30 30 30 30 31 41 32 42 00 00"                          // #IDENT=00001A2B
        "04 05 05 5a 45 4d 20"                                                        // port "ZEM "
        "06 02 00 06"                                                                 // TTL 6 s
        "10 0e 05 01 c0 a8 01 05 00 00 00 00 00 02 00 00"                             // management address
        "0c 07 4f 52 56 20 5a 45 4d"                                                  // description
        "00 00");
    ASSERT_LE(expected.size(), frame.size());
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    for (size_t i = expected.size(); i < frame.size(); ++i) {
        ASSERT_EQ(frame[i], 0) << "byte " << i;
    }
}

TEST(IdentityFrameTest, EveryListedAddressGetsATlvInOrderZerosIncluded)
{
    const uint32_t addresses[] = {0, 0xC0A80105};
    const auto tlvs = commtest::WalkLldp(BuildIdentityFrameBytes(Fields(addresses, "x")));
    ASSERT_TRUE(tlvs);
    ASSERT_EQ(CountType(*tlvs, 8), 2u);
    EXPECT_EQ((*tlvs)[3].value, Hex("05 01 00 00 00 00 00 00 00 00 00 02 00 00"));
    EXPECT_EQ((*tlvs)[4].value, Hex("05 01 c0 a8 01 05 00 00 00 00 00 02 00 00"));
    EXPECT_TRUE(HasIPAddress(addresses));
    const uint32_t zeros[] = {0, 0};
    EXPECT_FALSE(HasIPAddress(zeros));
    EXPECT_FALSE(HasIPAddress({}));
}

TEST(IdentityFrameTest, EndTlvFollowsTheAddressesAndDescription)
{
    const std::string text(20, 'd');
    for (size_t k : {1u, 3u, 10u}) {
        SCOPED_TRACE(k);
        const std::vector<uint32_t> addresses(k, 0x0A000001);
        const auto frame = BuildIdentityFrameBytes(Fields(addresses, text));
        const auto tlvs = commtest::WalkLldp(frame);
        ASSERT_TRUE(tlvs);
        EXPECT_EQ(tlvs->back().offset, 14 + 45 + 7 + 4 + 16 * k + 22);
    }
}

TEST(IdentityFrameTest, LongTextsAndAddressListsAreCutToWhatFits)
{
    const struct {
        size_t textLength;
        size_t addresses;
        size_t textKept;
        size_t addressesKept;
    } kCases[] = {
        {255, 74, 255, 74},   // exactly full
        {255, 75, 255, 74},   // one address too many
        {300, 10, 255, 10},   // text beyond a TLV length
        {600, 200, 255, 74},  // both
        {0, 500, 0, 90},      // no text: more addresses fit
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.textLength << " / " << c.addresses);
        const std::string text(c.textLength, 't');
        const std::vector<uint32_t> addresses(c.addresses, 0x0A000001);
        const auto frame = BuildIdentityFrameBytes(Fields(addresses, text));
        ASSERT_EQ(frame.size(), kIdentityFrameLength);
        const auto tlvs = commtest::WalkLldp(frame);
        ASSERT_TRUE(tlvs) << "not a well-formed TLV list";
        EXPECT_EQ(CountType(*tlvs, 8), c.addressesKept);
        EXPECT_EQ((*tlvs)[tlvs->size() - 2].value.size(), c.textKept);
        EXPECT_LE(tlvs->back().offset + 2, kIdentityFrameLength);
    }
}
