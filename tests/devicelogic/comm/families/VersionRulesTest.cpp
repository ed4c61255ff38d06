// Chip identifiers from version confirms under each family's rule, and the
// confirm parser on truncated and forged frames.
#include "devicelogic/comm/families/VersionRules.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "devicelogic/comm/families/CDeviceBrivo.h"
#include "devicelogic/comm/families/CDeviceCaldra.h"
#include "devicelogic/comm/families/CDeviceEttrin.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "devicelogic/comm/FrameBytes.h"

using mme::VersionRuleKind;

namespace {

struct Fields {
    uint8_t small = 0;
    const char* text = "1.0";
    uint32_t at88 = 0, at152 = 0, at277 = 0;
};

std::vector<uint8_t> VersionConfirm(const Fields& f, size_t length = 300)
{
    auto frame = commtest::Confirm(length, 0xA001);
    auto put = [&](size_t off, uint32_t v) {
        if (off + 4 <= frame.size()) commtest::PutLe32(frame, off, v);
    };
    frame[21] = f.small;
    frame[22] = static_cast<uint8_t>(std::strlen(f.text));
    std::memcpy(frame.data() + 23, f.text, std::strlen(f.text));
    put(88, f.at88);
    put(152, f.at152);
    put(277, f.at277);
    return frame;
}

} // namespace

TEST(VersionRulesTest, EachRuleYieldsItsIdentifier)
{
    using R = VersionRuleKind;
    const struct {
        const char* name;
        Fields fields;
        R rule;
        DeviceChipId expected;
    } kCases[] = {
        {"small id under every rule (oskel)", {2}, R::Oskel, 2},
        {"small id under every rule (brivo)", {2}, R::Brivo, 2},
        {"small id under every rule (caldra)", {2}, R::Caldra, 2},
        {"small id under every rule (ettrin)", {2}, R::Ettrin, 2},
        {"brivo long id at 152", {4, "v", 0, 0x5E00}, R::Brivo, 0x5E00},
        {"brivo refuses an unknown long id", {4, "v", 0, 0x2C97FC}, R::Brivo, 4},
        {"brivo bootloader reads 88", {4, "BootLoader", 0x0F002B46, 0x5E00}, R::Brivo, 0x0F002B46},
        {"ettrin hands 40 to the caldra rule", {40, "v", 0, 0, 0x2C97FC}, R::Ettrin, 0x2C97FC},
        {"ettrin bootloader in capitals, small 3", {3, "BOOTLOADER", 0x5E00}, R::Ettrin, 0x5E00},
        {"caldra bootloader takes 88 unchecked", {9, "bootloader", 0x123456}, R::Caldra, 0x123456},
        {"caldra accepts sebrin", {32, "v", 0, 0, 0x2B46}, R::Caldra, 0x2B46},
        {"caldra refuses ettrin ids, falls to brivo", {32, "v", 0, 0x5E00, 0x2E350F}, R::Caldra, 0x5E00},
        {"ettrin at 48 accepts its own ids", {48, "v", 0, 0, 0x2E3502}, R::Ettrin, 0x2E3502},
        {"ettrin at 48 refuses caldra ids", {48, "v", 0, 0, 0x2C97FC}, R::Ettrin, 48},
        {"bootloader prefix is not bootloader", {3, "bootloader2", 0x5E00, 0}, R::Ettrin, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto id = mme::ChipIdFromVersionConfirm(VersionConfirm(c.fields), c.rule);
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, c.expected);
    }
}

TEST(VersionRulesTest, ShortConfirmsNeverReadPastTheFrame)
{
    CDeviceEttrin ettrin;
    // A 60-byte confirm has no long identifiers: small ids still parse.
    sDeviceInfo info;
    EXPECT_EQ(ettrin.ParseGetVersionConfirm(VersionConfirm({2, "fw"}, 60), info), MME_OK);
    EXPECT_EQ(info.deviceId, 2);
    // From 32 on byte 21 announces the identifier at 277: a confirm cut before it is refused.
    EXPECT_EQ(ettrin.ParseGetVersionConfirm(VersionConfirm({50, "fw"}, 200), info), MME_WRONG_CONFIRM);
    EXPECT_EQ(CDeviceCaldra().ParseGetVersionConfirm(VersionConfirm({40, "fw"}, 280), info), MME_WRONG_CONFIRM);
    EXPECT_EQ(info.deviceId, 2);
    // A bootloader confirm whose identifier at 88 is cut off is a wrong confirm.
    EXPECT_EQ(ettrin.ParseGetVersionConfirm(VersionConfirm({9, "bootloader"}, 90), info), MME_WRONG_CONFIRM);
    // Cut before the small identifier or the text length.
    for (size_t length : {17u, 21u, 22u}) {
        SCOPED_TRACE(length);
        auto f = VersionConfirm({2, "fw"});
        f.resize(length);
        EXPECT_EQ(ettrin.ParseGetVersionConfirm(f, info), MME_WRONG_CONFIRM);
    }
}

TEST(VersionRulesTest, ParserFillsRecordAndClampsTheText)
{
    CDeviceCaldra caldra;
    auto frame = VersionConfirm({40, "MAC-7.1.2", 0, 0, 0x2C97FC});
    sDeviceInfo info;
    std::memset(info.version, 'x', sizeof info.version);
    ASSERT_EQ(caldra.ParseGetVersionConfirm(frame, info), MME_OK);
    EXPECT_EQ(info.deviceId, 0x2C97FC);
    EXPECT_EQ(info.versionLength, 9);
    EXPECT_EQ(std::string(info.version), "MAC-7.1.2");
    EXPECT_EQ(info.deviceMac, commtest::Mac("00 b0 52 aa bb cc"));

    // A stated length of 200 in a 60-byte frame copies only the 37 bytes present.
    auto forged = VersionConfirm({2, "abc"}, 60);
    forged[22] = 200;
    ASSERT_EQ(caldra.ParseGetVersionConfirm(forged, info), MME_OK);
    EXPECT_EQ(info.versionLength, 37);

    auto other = frame;
    other[15] = 0x51; // 0xA051
    EXPECT_EQ(caldra.ParseGetVersionConfirm(other, info), MME_FAIL);
}
