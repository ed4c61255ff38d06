#include "devicelogic/logic/accesspoint/LldpFrame.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "APFakes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using aptest::FrameWriter;

Bytes AccessPointFrame()
{
    return FrameWriter()
        .Tlv(1, {4, 0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10})
        .Tlv(2, {3, 0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10})
        .Tlv(3, {0, 120})
        .Text(6, "Quarvelist AP-7 1.0")
        .Address(0, 0, 0, 0)
        .Address(192, 168, 1, 20)
        .End();
}

TEST(LldpFrameTest, AcceptsAccessPointsOnly)
{
    sLldpAnnouncement ap;
    ASSERT_EQ(ParseAPAnnouncement(AccessPointFrame(), ap), eLldpVerdict::Accepted);
    EXPECT_EQ(ap.apMac.ToString(), "00:1B:21:0B:00:10");
    EXPECT_EQ(ap.text, "Quarvelist AP-7 1.0");
    // 0.0.0.0 is left out.
    EXPECT_EQ(ap.addresses, std::vector<uint32_t>{0xC0A80114});

    const struct
    {
        const char* what;
        Bytes frame;
        eLldpVerdict verdict;
    } kCases[] = {
        {"own identity in lower case", FrameWriter().Text(6, "orv zem 7.1").End(), eLldpVerdict::OwnIdentity},
        {"access point in capitals", FrameWriter().Text(6, "QUARVELIST").End(), eLldpVerdict::Accepted},
        {"another station", FrameWriter().Text(6, "Linux 6.1").End(), eLldpVerdict::NotAccessPoint},
        {"name cut short", FrameWriter().Text(6, "Quarveli").End(), eLldpVerdict::NotAccessPoint},
        {"no description", FrameWriter().Address(10, 0, 0, 1).End(), eLldpVerdict::NoDescription},
        {"description behind the end TLV", FrameWriter().Tlv(0, {}).Text(6, "Quarvelist").End(),
         eLldpVerdict::NoDescription},
        {"Ethernet header cut", Bytes(13, 0), eLldpVerdict::Short},
    };
    for (const auto& c : kCases) {
        sLldpAnnouncement out;
        EXPECT_EQ(ParseAPAnnouncement(c.frame, out), c.verdict) << c.what;
    }
}

TEST(LldpFrameTest, ReadsNineBitLengthsAndChecksAddresses)
{
    // A 300-byte TLV first: with 8-bit lengths the walk would go astray.
    const Bytes frame = FrameWriter()
                            .Tlv(127, Bytes(300, 0x11))
                            .Text(6, "Quarvelist " + std::string(400, 'd'))
                            .Tlv(8, {17, 2, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}) // IPv6
                            .Tlv(8, {5, 1, 10, 0})                                                  // too short
                            .Tlv(8, {5, 1, 10, 0, 0, 9})
                            .End();
    sLldpAnnouncement ap;
    ASSERT_EQ(ParseAPAnnouncement(frame, ap), eLldpVerdict::Accepted);
    EXPECT_EQ(ap.text.size(), kLldpTextMax);
    EXPECT_EQ(ap.addresses, std::vector<uint32_t>{0x0A000009});

    const auto second = FindLLDPTLV(frame, 8, 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 6u);
    EXPECT_FALSE(FindLLDPTLV(frame, 8, 4));
}

TEST(LldpFrameTest, EveryPrefixOfAFrameIsReadSafely)
{
    const Bytes whole = AccessPointFrame();
    for (size_t n = 0; n <= whole.size(); ++n) {
        // An exact-size copy, so a read past it shows under the sanitizer.
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        sLldpAnnouncement ap;
        const eLldpVerdict verdict = ParseAPAnnouncement(prefix, ap);
        SCOPED_TRACE(n);
        if (verdict == eLldpVerdict::Accepted) {
            // A management address is taken only when its TLV is whole.
            EXPECT_LE(ap.addresses.size(), 1u);
        }
        // The description TLV ends at byte 14 + 9 + 9 + 4 + 21.
        EXPECT_EQ(verdict == eLldpVerdict::Accepted, n >= 57);
    }
}

} // namespace
