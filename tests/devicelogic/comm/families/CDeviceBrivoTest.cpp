// Station-list and network-information confirms in both versions: fields,
// paging, and pages cut short or forged.
#include "devicelogic/comm/families/CDeviceBrivo.h"

#include <gtest/gtest.h>

#include "devicelogic/comm/FrameBytes.h"

namespace {

// A version-1 station-list page holding `count` entries (frame sized to fit them).
std::vector<uint8_t> PageV1(uint8_t count, size_t entriesInFrame)
{
    auto f = commtest::Confirm(60 + 24 * entriesInFrame, 0xA075, 1);
    f[26] = 0x77; f[27] = count; f[30] = 0x88;
    for (size_t i = 0; i < 7; ++i) f[31 + i] = static_cast<uint8_t>(0x31 + i);
    f[39] = 0x01; f[40] = 0x02; f[43] = 0x03;
    for (size_t i = 0; i < 6; ++i) f[44 + i] = static_cast<uint8_t>(0xC0 + i);
    f[50] = 0x05; f[51] = 0x06; f[52] = 0x04;
    for (size_t n = 0; n < entriesInFrame; ++n) {
        uint8_t* e = &f[60 + 24 * n];
        e[0] = 0x00; e[5] = static_cast<uint8_t>(n);
        e[6] = 9;
        e[15] = 0xBB;
        e[16] = 0x2C; e[17] = 0x01;  // tx 300
        e[18] = 0xA5;                // nibbles 5 / 10
        e[20] = 0x90; e[21] = 0x01;  // rx 400
    }
    return f;
}

// The network block that both page forms below carry, in either form's layout.
void ExpectNetworkBlock(const sNetworkInfo& info)
{
    EXPECT_EQ(info.netField3, 0x77);
    EXPECT_EQ(info.netField4, 0x88);
    EXPECT_EQ(info.nid[0], 0x31);
    EXPECT_EQ(info.nid[6], 0x37);
    EXPECT_EQ(info.snid, 0x01);
    EXPECT_EQ(info.tei, 0x02);
    EXPECT_EQ(info.role, 0x03);
    EXPECT_EQ(info.ccoTei, 0x04);
    EXPECT_EQ(info.netField1, 0x05);
    EXPECT_EQ(info.netField2, 0x06);
    EXPECT_EQ(info.mac, commtest::Mac("c0 c1 c2 c3 c4 c5"));
}

} // namespace

TEST(CDeviceBrivoTest, StationListPageFieldsAndEntries)
{
    CDeviceBrivo brivo;
    sNetworkInfo info;
    uint8_t next = 0xFF;
    ASSERT_EQ(brivo.ParseStationListConfirm(PageV1(2, 2), info, next), MME_OK);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(info.stationCount, 2u);
    ExpectNetworkBlock(info);
    ASSERT_EQ(info.stations.size(), 2u);
    const auto& s = info.stations[1];
    EXPECT_EQ(s.stationMac, commtest::Mac("00 00 00 00 00 01"));
    EXPECT_EQ(s.tei, 9);
    EXPECT_EQ(s.bridgedMac.addr[5], 0xBB);
    EXPECT_EQ(s.txRate, 300);
    EXPECT_EQ(s.rxRate, 400);
    EXPECT_EQ(s.nibbleLow, 5);
    EXPECT_EQ(s.nibbleHigh, 10);
    EXPECT_EQ(s.chipId, 0);
}

TEST(CDeviceBrivoTest, StationListVersionZeroFields)
{
    CDeviceOskel oskel;
    auto f = commtest::Confirm(42 + 15, 0xA075);
    f[20] = 0x77; f[21] = 0x88;
    for (size_t i = 0; i < 7; ++i) f[22 + i] = static_cast<uint8_t>(0x31 + i);
    f[29] = 0x01; f[30] = 0x02; f[31] = 0x03;
    for (size_t i = 0; i < 6; ++i) f[32 + i] = static_cast<uint8_t>(0xC0 + i);
    f[38] = 0x05; f[39] = 0x06; f[40] = 0x04; f[41] = 1;
    sNetworkInfo info;
    uint8_t next = 0xFF;
    ASSERT_EQ(oskel.ParseStationListConfirm(f, info, next), MME_OK);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(info.stationCount, 1u);
    ExpectNetworkBlock(info);

    // Cut before the count: nothing of the block is copied.
    sNetworkInfo untouched;
    EXPECT_EQ(oskel.ParseStationListConfirm(std::span(f).first(41), untouched, next), MME_WRONG_CONFIRM);
    EXPECT_EQ(untouched.snid, 0);
    EXPECT_EQ(untouched.nid[0], 0);
}

TEST(CDeviceBrivoTest, PagingIndex)
{
    CDeviceBrivo brivo;
    const struct { uint32_t before; uint8_t pageCount; size_t inFrame; uint8_t next; } kCases[] = {
        {140, 60, 60, 201},  // reaching 200
        {193, 60, 60, 0},    // reaching 253
        {0, 59, 59, 0},      // a short page is the last
        {0, 60, 60, 61},
        {60, 60, 60, 121},
        {0, 60, 10, 0},      // claims 60, holds 10: only 10 are read and paging ends
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.before);
        sNetworkInfo info;
        info.stationCount = c.before;
        uint8_t next = 0xFF;
        ASSERT_EQ(brivo.ParseStationListConfirm(PageV1(c.pageCount, c.inFrame), info, next), MME_OK);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(info.stations.size(), c.inFrame);
    }
}

TEST(CDeviceBrivoTest, ForgedAndShortConfirms)
{
    CDeviceBrivo brivo;
    CDeviceOskel oskel;
    sNetworkInfo info;
    uint8_t next = 0;
    auto wrongType = PageV1(1, 1);
    wrongType[15] = 0x39; // 0xA039
    EXPECT_EQ(brivo.ParseStationListConfirm(wrongType, info, next), MME_FAIL);
    EXPECT_EQ(oskel.ParseStationListConfirm(wrongType, info, next), MME_FAIL);
    auto shortPage = PageV1(0, 0);
    shortPage.resize(50);
    EXPECT_EQ(brivo.ParseStationListConfirm(shortPage, info, next), MME_WRONG_CONFIRM);
    EXPECT_EQ(brivo.ParseNetworkInfoConfirm(shortPage, info), MME_WRONG_CONFIRM);
    EXPECT_TRUE(info.stations.empty());

    // Version 0: a count of 255 in a 60-byte frame reads only what is there.
    auto v0 = commtest::Confirm(60 + 15, 0xA075);
    v0[41] = 255;
    v0[42] = 0xAA;
    ASSERT_EQ(oskel.ParseStationListConfirm(v0, info, next), MME_OK);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(info.stations.size(), 2u); // bytes 42..71 hold two whole entries
    EXPECT_EQ(info.stations[0].stationMac.addr[0], 0xAA);
}

TEST(CDeviceBrivoTest, NetworkInformationBothVersions)
{
    CDeviceOskel oskel;
    CDeviceBrivo brivo;
    auto v0 = commtest::Confirm(60, 0xA039);
    v0[20] = 1; // in one network
    v0[37] = 0x44; v0[28] = 0x11; v0[38] = 1; v0[39] = 0x5A;
    sNetworkInfo info;
    ASSERT_EQ(oskel.ParseNetworkInfoConfirm(v0, info), MME_OK);
    EXPECT_EQ(info.ccoTei, 0x44);
    EXPECT_EQ(info.snid, 0x11);
    ASSERT_EQ(info.stations.size(), 1u);
    EXPECT_EQ(info.stations[0].chipId, -1);
    EXPECT_EQ(info.stations[0].stationMac.addr[0], 0x5A);
    v0[38] = 0;
    EXPECT_EQ(oskel.ParseNetworkInfoConfirm(v0, info), MME_FAIL);

    auto v1 = commtest::Confirm(60 + 24, 0xA039, 1);
    v1[27] = 1; // in one network
    v1[50] = 0x44; v1[54] = 1; v1[60] = 0x5B; v1[16 + 60] = 100;
    sNetworkInfo info1;
    ASSERT_EQ(brivo.ParseNetworkInfoConfirm(v1, info1), MME_OK);
    EXPECT_EQ(info1.ccoTei, 0x44);
    ASSERT_EQ(info1.stations.size(), 1u);
    EXPECT_EQ(info1.stations[0].txRate, 100);
    EXPECT_EQ(brivo.ParseNetworkInfoConfirm(commtest::Confirm(100, 0xA075, 1), info1), MME_WRONG_CONFIRM);
}

// An adapter in no network sends the count of networks 0 and nothing behind
// it: an empty list and success, whatever padding follows, and nothing read
// past the count.
TEST(CDeviceBrivoTest, NetworkInformationOfAnAdapterInNoNetwork)
{
    CDeviceOskel oskel;
    CDeviceBrivo brivo;
    const struct { const CDeviceOskel* family; uint8_t mmv; size_t networksAt; } kForms[] = {
        {&oskel, 0, 20},
        {&brivo, 1, 27},
    };
    for (const auto& form : kForms) {
        SCOPED_TRACE(int(form.mmv));
        auto bare = commtest::Confirm(form.networksAt + 1, 0xA039, form.mmv);
        auto padded = commtest::Confirm(60 + 24 * 3, 0xA039, form.mmv);
        std::fill(padded.begin() + static_cast<std::ptrdiff_t>(form.networksAt) + 1, padded.end(), uint8_t{0x5A});
        for (const auto& frame : {bare, padded}) {
            sNetworkInfo info;
            EXPECT_EQ(form.family->ParseNetworkInfoConfirm(frame, info), MME_OK);
            EXPECT_TRUE(info.stations.empty());
            EXPECT_EQ(info.snid, 0);
            EXPECT_EQ(info.ccoTei, 0);
        }
        sNetworkInfo info;
        EXPECT_EQ(form.family->ParseNetworkInfoConfirm(std::span(bare).first(form.networksAt), info),
                  MME_WRONG_CONFIRM);
        // In a network, a frame that ends inside the block is refused.
        auto cut = bare;
        cut[form.networksAt] = 1;
        EXPECT_EQ(form.family->ParseNetworkInfoConfirm(cut, info), MME_WRONG_CONFIRM);
        EXPECT_TRUE(info.stations.empty());
    }
}
