// Request builders against golden bytes written from the frame layouts, and
// the header parser and confirm parsers against short and forged frames.
#include "devicelogic/comm/families/CDeviceOskel.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "devicelogic/comm/families/CDeviceBrivo.h"
#include "devicelogic/comm/families/CDeviceEttrin.h"
#include "devicelogic/comm/families/CDeviceFamilyMap.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "devicelogic/comm/FrameBytes.h"

using commtest::Hex;
using commtest::Mac;

namespace {

const _MacAddress kSrc = Mac("02 11 22 33 44 55");
const _MacAddress kDst = Mac("00 b0 52 00 00 01");
const std::string_view kHead = "00 b0 52 00 00 01  02 11 22 33 44 55  88 e1";

std::array<uint8_t, 16> Key(uint8_t first)
{
    std::array<uint8_t, 16> k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(first + i);
    return k;
}

} // namespace

TEST(MMERequestTest, BuildersWriteExactBytes)
{
    CDeviceOskel oskel;
    CDeviceBrivo brivo;
    const auto nmk = Key(0x10);
    const auto dak = Key(0x40);
    using Build = std::function<int(MMEFrameBuffer&)>;
    const struct {
        const char* name;
        Build build;
        std::string body; // from byte 14 on
    } kCases[] = {
        {"version", [&](auto& f) { return oskel.BuildGetVersionRequest(kSrc, kDst, f); },
         "00 00 a0 00 b0 52 00 00 00 00"},
        {"reset", [&](auto& f) { return oskel.BuildResetRequest(kSrc, kDst, f); }, "00 1c a0 00 b0 52"},
        {"factory defaults", [&](auto& f) { return oskel.BuildFactoryDefaultsRequest(kSrc, kDst, f); },
         "00 7c a0 00 b0 52"},
        {"network info v0", [&](auto& f) { return oskel.BuildNetworkInfoRequest(kSrc, kDst, f); },
         "00 38 a0 00 b0 52"},
        {"network info v1", [&](auto& f) { return brivo.BuildNetworkInfoRequest(kSrc, kDst, f); },
         "01 38 a0 00 00 00 b0 52 00 00"},
        {"station list v0", [&](auto& f) { return oskel.BuildStationListRequest(kSrc, kDst, 61, f); },
         "00 74 a0 00 b0 52 3d"},
        {"station list v1", [&](auto& f) { return brivo.BuildStationListRequest(kSrc, kDst, 121, f); },
         "01 74 a0 00 00 00 b0 52 00 00 00 00 79 3c"},
        {"set key local", [&](auto& f) { return oskel.BuildSetLocalKeyRequest(kSrc, kDst, nmk, f); },
         "00 50 a0 00 b0 52 01 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 0f"
         " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"set key remote",
         [&](auto& f) { return oskel.BuildSetRemoteKeyRequest(kSrc, kDst, nmk, Mac("ff ff ff ff ff ff"), dak, f); },
         "00 50 a0 00 b0 52 01 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 00 ff ff ff ff ff ff"
         " 40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 00 00 00 00"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MMEFrameBuffer frame;
        ASSERT_EQ(c.build(frame), MME_OK);
        const auto expected = Hex(std::string(kHead) + " " + c.body);
        EXPECT_EQ(frame, expected);
    }
}

TEST(MMERequestTest, PropertyCarriesFieldsOnlyForKind103)
{
    CDeviceOskel oskel;
    sDeviceProperty p;
    p.option = 0x1234;
    p.value = 0x01020304;
    p.kind = 103;
    p.payloadLength = 10;
    for (uint8_t i = 0; i < 10; ++i) p.payload[i] = static_cast<uint8_t>(0xA0 + i);

    MMEFrameBuffer f;
    ASSERT_EQ(oskel.BuildSetPropertyRequest(kSrc, kDst, p, f), MME_OK);
    EXPECT_EQ(f, Hex(std::string(kHead) +
                     " 00 00 a1 00 b0 52 00 00 00 00 34 00 00 00 04 03 02 01 67 00 00 00 0a 00 00 00"
                     " a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 00"));

    p.kind = 7; // any other kind: header, OUI and zeros
    ASSERT_EQ(oskel.BuildSetPropertyRequest(kSrc, kDst, p, f), MME_OK);
    ASSERT_EQ(f.size(), 51u);
    for (size_t i = 20; i < f.size(); ++i) EXPECT_EQ(f[i], 0) << i;

    p.payloadLength = 301; // more than the record holds
    EXPECT_EQ(oskel.BuildSetPropertyRequest(kSrc, kDst, p, f), MME_BAD_ARGUMENT);
    EXPECT_TRUE(f.empty());
}

TEST(MMEHeaderTest, ParsesOnlyManagementFrames)
{
    auto good = commtest::Confirm(60, 0xA001);
    auto h = mme::ParseHeader(good);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->mmType, 0xA001);
    EXPECT_EQ(h->source, Mac("00 b0 52 aa bb cc"));
    EXPECT_EQ(h->destination, Mac("02 00 00 00 00 01"));

    auto arp = good;
    arp[12] = 0x08; arp[13] = 0x06;
    EXPECT_FALSE(mme::ParseHeader(arp));
    EXPECT_FALSE(mme::ParseHeader(std::span(good).first(16)));
    EXPECT_FALSE(mme::ParseHeader({}));
}

TEST(MMEHeaderTest, FragmentBitsOfVersionOneFrames)
{
    const struct { uint8_t mmv; uint8_t numbers; bool fragment; } kCases[] = {
        {1, 0x0F, false}, {1, 0x10, true}, {1, 0xF3, true}, {1, 0x00, false}, {0, 0x10, false},
    };
    for (const auto& c : kCases) {
        auto f = commtest::Confirm(60, 0xA075, c.mmv);
        f[17] = c.numbers;
        f[18] = 0x2A; // the sequence number says nothing about fragmenting
        EXPECT_EQ(mme::IsFragment(f), c.fragment) << int(c.mmv) << " " << int(c.numbers);
    }
}

TEST(MMEConfirmTest, SetKeyStatusAndForgedConfirms)
{
    CDeviceOskel oskel;
    auto ok = commtest::Confirm(60, 0xA051);
    ok[20] = 0x03;
    EXPECT_EQ(oskel.ParseSetKeyConfirm(ok), 3);
    EXPECT_EQ(oskel.ParseSetKeyConfirm(commtest::Confirm(60, 0xA021)), MME_WRONG_CONFIRM);
    EXPECT_EQ(oskel.ParseSetKeyConfirm(std::span(ok).first(20)), MME_WRONG_CONFIRM);
}

TEST(MMERequestTest, TestRunnerProfilePadsRequestsAndKeepsBlockLengths)
{
    const auto runner = CommProfile::TestRunner;
    CDeviceOskel oskel(runner);
    CDeviceBrivo brivo(runner);
    sMMEParams params;
    params.sourceMac = kSrc;
    params.destinationMac = kDst;
    params.readOffset = 0x0400;
    using Build = std::function<int(MMEFrameBuffer&)>;
    // The same bodies as the main program's, then zeros up to the longer length.
    const struct { const char* name; Build build; std::string body; size_t length; } kCases[] = {
        {"version", [&](auto& f) { return oskel.BuildGetVersionRequest(kSrc, kDst, f); },
         "00 00 a0 00 b0 52", 164},
        {"reset", [&](auto& f) { return oskel.BuildResetRequest(kSrc, kDst, f); }, "00 1c a0 00 b0 52", 21},
        {"factory defaults", [&](auto& f) { return oskel.BuildFactoryDefaultsRequest(kSrc, kDst, f); },
         "00 7c a0 00 b0 52", 21},
        {"network info v0", [&](auto& f) { return oskel.BuildNetworkInfoRequest(kSrc, kDst, f); },
         "00 38 a0 00 b0 52", 1509},
        {"network info v1", [&](auto& f) { return brivo.BuildNetworkInfoRequest(kSrc, kDst, f); },
         "01 38 a0 00 00 00 b0 52", 1498},
        {"read module", [&](auto& f) { return oskel.BuildReadModuleRequest(params, 0x0500, f); },
         "00 24 a0 00 b0 52 02 00 00 01 00 04 00 00", 1060},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MMEFrameBuffer frame;
        ASSERT_EQ(c.build(frame), MME_OK);
        auto expected = Hex(std::string(kHead) + " " + c.body);
        expected.resize(c.length, 0);
        EXPECT_EQ(frame, expected);
    }
    // Both profiles read and write the whole block each family validates.
    for (const CommProfile profile : {CommProfile::Main, runner}) {
        EXPECT_EQ(CDeviceFamilyMap(profile).Get(0x2C97FC).GetPIBLength(), 8836);
        EXPECT_EQ(CDeviceFamilyMap(profile).Get(-1).GetPIBLength(), 21384);
        EXPECT_EQ(CDeviceFamilyMap(profile).Get(0x5E00).GetPIBLength(), 16440);
        EXPECT_EQ(CDeviceFamilyMap(profile).Get(3).GetPIBLength(), 16252);
    }
}

TEST(MMEKeysTest, DefaultNetworkKey)
{
    // The standard's published NMK of its default network password.
    const auto kDefaultNmk = Hex("50 d3 e4 93 3f 85 5b 70 40 78 4d f8 15 aa 8d b7");
    CDeviceEttrin ettrin;
    const auto derived = ettrin.GetNMKFromPassword(ettrin.GetDefaultNetworkName());
    EXPECT_TRUE(std::equal(derived.begin(), derived.end(), kDefaultNmk.begin()));
    EXPECT_TRUE(ettrin.IsNMKDefault(NetworkKeyView(kDefaultNmk.data(), 16)));
    auto other = kDefaultNmk;
    other[15] ^= 1;
    EXPECT_FALSE(ettrin.IsNMKDefault(NetworkKeyView(other.data(), 16)));
    EXPECT_NE(ettrin.GetDAKFromPassword("HomePlugAV"), derived); // another salt
}
