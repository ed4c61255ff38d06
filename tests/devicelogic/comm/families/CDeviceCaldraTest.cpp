// Transfer frames: write-module, read-module and commit requests and
// confirms, and the module-operation requests and confirms of later chips.
#include "devicelogic/comm/families/CDeviceCaldra.h"

#include <numeric>

#include <gtest/gtest.h>

#include "devicelogic/comm/FrameBytes.h"
#include "fixtures/images/NvmImageBuilder.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& f, size_t off)
{
    return f[off] | (f[off + 1] << 8) | (f[off + 2] << 16) | (static_cast<uint32_t>(f[off + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& f, size_t off) { return static_cast<uint16_t>(f[off] | (f[off + 1] << 8)); }

sMMEParams Params(int op)
{
    sMMEParams p;
    p.operation = op;
    p.sourceMac = commtest::Mac("02 11 22 33 44 55");
    p.destinationMac = commtest::Mac("00 b0 52 00 00 42");
    return p;
}

} // namespace

TEST(WriteModuleTest, LastChunkOfAPib)
{
    CDeviceOskel oskel;
    std::vector<uint8_t> pib(1624);
    std::iota(pib.begin(), pib.end(), uint8_t{0});
    auto p = Params(MME_OP_WRITE_PIB);
    p.pibImage = pib.data();
    p.pibLength = static_cast<uint32_t>(pib.size());
    p.chunkProgress = 1024; // 600 bytes left
    MMEFrameBuffer f;
    ASSERT_EQ(oskel.BuildWriteRequest(p, f), MME_OK);
    ASSERT_EQ(f.size(), 1056u);
    EXPECT_EQ(Le16(f, 15), 0xA020);
    EXPECT_EQ(f[20], 2);
    EXPECT_EQ(Le16(f, 22), 600);
    EXPECT_EQ(Le32(f, 24), 1024u);
    EXPECT_EQ(Le32(f, 28), halvex::test::FixtureChecksum(std::span(pib).subspan(1024, 600)));
    EXPECT_EQ(f[32], pib[1024]);
    EXPECT_EQ(f[32 + 599], pib[1623]);
    EXPECT_EQ(f[32 + 600], 0);

    // The confirm moves the offset; a count past the image is refused.
    auto cnf = commtest::Confirm(60, 0xA021);
    cnf[23] = 0x58; cnf[24] = 0x02; // 600
    EXPECT_EQ(oskel.ParseWriteConfirm(cnf, p), MME_OK);
    EXPECT_EQ(p.chunkProgress, 1624u);
    EXPECT_EQ(oskel.BuildWriteRequest(p, f), MME_MORE);
    p.chunkProgress = 1024;
    cnf[24] = 0x03; // 856 > 600 left
    EXPECT_EQ(oskel.ParseWriteConfirm(cnf, p), MME_FAIL);
    cnf[20] = 1;
    EXPECT_EQ(oskel.ParseWriteConfirm(cnf, p), MME_FAIL);
    EXPECT_EQ(oskel.ParseWriteConfirm(commtest::Confirm(60, 0xA029), p), MME_WRONG_CONFIRM);
}

TEST(ReadModuleTest, ChunksAppendWithinBufferAndFrame)
{
    CDeviceOskel oskel;
    std::vector<uint8_t> buffer(2000, 0);
    auto p = Params(MME_OP_READ_PIB);
    p.readBuffer = buffer.data();
    p.readCapacity = 2000;
    p.readOffset = 1024;
    MMEFrameBuffer f;
    ASSERT_EQ(oskel.BuildReadModuleRequest(p, 1624, f), MME_OK);
    ASSERT_EQ(f.size(), 28u);
    EXPECT_EQ(f[20], 2);
    EXPECT_EQ(Le16(f, 22), 600);
    EXPECT_EQ(Le32(f, 24), 1024u);
    EXPECT_EQ(p.readChunk, 600u);

    auto cnf = commtest::Confirm(36 + 600, 0xA025);
    cnf[26] = 0x58; cnf[27] = 0x02;
    cnf[36] = 0xAB;
    EXPECT_EQ(oskel.ParseReadModuleConfirm(cnf, p, 1624), MME_OK);
    EXPECT_EQ(buffer[1024], 0xAB);
    EXPECT_EQ(p.readOffset, 1624u);

    const struct { const char* name; size_t frameLength; uint16_t length; uint8_t status; uint32_t offset; int expected; } kCases[] = {
        {"more to read", 36 + 100, 100, 0, 0, MME_MORE},
        {"length past the frame", 60, 100, 0, 0, MME_FAIL},
        {"length past the buffer", 36 + 100, 100, 0, 1950, MME_FAIL},
        {"no progress", 60, 0, 0, 0, MME_FAIL},
        {"end status", 60, 0, 0x20, 0, MME_OK},
        {"device status", 60, 0, 0x07, 0, 0x07},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto q = p;
        q.readOffset = c.offset;
        auto r = commtest::Confirm(c.frameLength, 0xA025);
        r[20] = c.status;
        r[26] = static_cast<uint8_t>(c.length); r[27] = static_cast<uint8_t>(c.length >> 8);
        EXPECT_EQ(oskel.ParseReadModuleConfirm(r, q, 1624), c.expected);
    }
}

TEST(CommitTest, FlagBits)
{
    CDeviceOskel oskel;
    CDeviceCaldra caldra;
    const struct { int op; uint8_t flags[4]; DeviceChipId chip; uint8_t byte20; uint32_t at21; uint32_t moduleFlags; } kCases[] = {
        {MME_OP_COMMIT, {0, 0, 0, 0}, 0x2C97FC, 3, 0, 0},
        {MME_OP_COMMIT_PIB, {1, 0, 0, 0}, 0x2C97FC, 0x12, 0, 1},
        {MME_OP_COMMIT, {0, 1, 0, 1}, 0x2C97FC, 0x23, 1, 2},             // bit 30 only for Ettrin ids
        {MME_OP_COMMIT, {1, 1, 1, 1}, 0x2E350F, 0x33, 1, 0xC0000003u},
        {MME_OP_COMMIT, {0, 0, 0, 1}, 0x2E3500, 3, 1, 0x40000000u},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.byte20);
        auto p = Params(c.op);
        std::copy(std::begin(c.flags), std::end(c.flags), p.commitFlags);
        p.chipId = c.chip;
        p.session = 0x01020304;
        MMEFrameBuffer f;
        ASSERT_EQ(oskel.BuildCommitRequest(p, f), MME_OK);
        ASSERT_EQ(f.size(), 1056u);
        EXPECT_EQ(f[20], c.byte20);
        EXPECT_EQ(Le32(f, 21), c.at21);
        if (c.op == MME_OP_COMMIT) {
            ASSERT_EQ(caldra.BuildWriteRequest(p, f), MME_OK);
            ASSERT_EQ(f.size(), 49u);
            EXPECT_EQ(Le16(f, 25), 0x12);
            EXPECT_EQ(Le16(f, 27), 20);
            EXPECT_EQ(Le32(f, 33), 0x01020304u);
            EXPECT_EQ(Le32(f, 37), c.moduleFlags);
        }
    }
    auto cnf = commtest::Confirm(60, 0xA029);
    cnf[20] = 0x11;
    EXPECT_EQ(oskel.ParseCommitConfirm(cnf), 0x11);
}

TEST(ModuleOperationTest, RequestLayouts)
{
    CDeviceCaldra caldra;
    std::vector<uint8_t> firmware(5000, 0x5A);
    auto nvm = halvex::test::MakeNvmImage(8836);
    auto p = Params(MME_OP_START_ALL);
    p.pibImage = nvm.data();
    p.pibLength = static_cast<uint32_t>(nvm.size());
    p.firmwareImage = firmware.data();
    p.firmwareLength = 5000;
    MMEFrameBuffer f;
    ASSERT_EQ(caldra.BuildWriteRequest(p, f), MME_OK);
    ASSERT_EQ(f.size(), 167u);
    EXPECT_EQ(Le16(f, 15), 0xA0B0);
    EXPECT_EQ(f[24], 1);
    EXPECT_EQ(Le16(f, 25), 0x10);
    EXPECT_EQ(Le16(f, 27), 133);
    EXPECT_EQ(Le32(f, 33), static_cast<uint32_t>(p.session));
    EXPECT_EQ(f[37], 2);
    EXPECT_EQ(Le16(f, 38), 0x7002);
    EXPECT_EQ(Le32(f, 42), nvm.size());
    EXPECT_EQ(Le32(f, 46), halvex::test::FixtureChecksum(nvm));
    EXPECT_EQ(Le16(f, 50), 0x7001);
    EXPECT_EQ(Le32(f, 54), 5000u);
    EXPECT_EQ(Le32(f, 58), halvex::test::FixtureChecksum(firmware));

    p.operation = MME_OP_WRITE_FIRMWARE;
    p.moduleOffset = 4800;
    ASSERT_EQ(caldra.BuildWriteRequest(p, f), MME_OK);
    ASSERT_EQ(f.size(), 1252u);
    EXPECT_EQ(Le16(f, 25), 0x11);
    EXPECT_EQ(Le16(f, 27), 200 + 23);
    EXPECT_EQ(f[37], 1);
    EXPECT_EQ(Le16(f, 38), 0x7001);
    EXPECT_EQ(Le16(f, 42), 200);
    EXPECT_EQ(Le32(f, 44), 4800u);
    EXPECT_EQ(f[48], 0x5A);
    EXPECT_EQ(p.chunkProgress, 200u);

    p.operation = MME_OP_READ_PIB;
    p.readTotal = 2400;
    ASSERT_EQ(caldra.BuildWriteRequest(p, f), MME_OK);
    ASSERT_EQ(f.size(), 47u);
    EXPECT_EQ(Le16(f, 33), 0x7002);
    EXPECT_EQ(Le16(f, 37), 1200);
    EXPECT_EQ(Le32(f, 39), 2400u);

    // A PIB without a PIB header, and an unknown step, build nothing.
    std::vector<uint8_t> plain(8836, 0);
    p.operation = MME_OP_START_PIB;
    p.pibImage = plain.data();
    p.pibLength = 8836;
    EXPECT_EQ(caldra.BuildWriteRequest(p, f), MME_IMAGE_INVALID);
    p.operation = 99;
    EXPECT_EQ(caldra.BuildWriteRequest(p, f), MME_FAIL);
    EXPECT_TRUE(f.empty());
}

TEST(ModuleOperationTest, ConfirmResults)
{
    CDeviceCaldra caldra;
    std::vector<uint8_t> buffer(1300, 0);
    const struct { const char* name; int op; uint16_t status; size_t frame; uint16_t length; int expected; } kCases[] = {
        {"start refused", MME_OP_START_ALL, 1, 60, 0, MME_SESSION_FAILED},
        {"commit refused", MME_OP_COMMIT, 1, 60, 0, MME_COMMIT_FAILED},
        {"pib chunk refused", MME_OP_WRITE_PIB, 1, 60, 0, MME_PIB_WRITE_FAILED},
        {"firmware chunk refused", MME_OP_WRITE_FIRMWARE, 2, 60, 0, MME_FW_WRITE_FAILED},
        {"pib chunk, more", MME_OP_WRITE_PIB, 0, 60, 0, MME_MORE},
        {"read refused", MME_OP_READ_PIB, 3, 60, 0, MME_READ_FAILED},
        {"read end", MME_OP_READ_PIB, 0, 60, 0, MME_OK},
        {"read chunk", MME_OP_READ_PIB, 0, 47 + 1200, 1200, MME_MORE},
        {"read past the frame", MME_OP_READ_PIB, 0, 60, 1200, MME_FAIL},
        {"read past the buffer", MME_OP_READ_PIB, 0, 47 + 1400, 1400, MME_FAIL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto p = Params(c.op);
        p.pibLength = 8836;
        p.chunkProgress = 1200;
        p.readBuffer = buffer.data();
        p.readCapacity = 1300;
        auto cnf = commtest::Confirm(c.frame, 0xA0B1);
        cnf[20] = static_cast<uint8_t>(c.status);
        cnf[41] = static_cast<uint8_t>(c.length); cnf[42] = static_cast<uint8_t>(c.length >> 8);
        EXPECT_EQ(caldra.ParseWriteConfirm(cnf, p), c.expected);
    }
    auto p = Params(MME_OP_WRITE_PIB);
    EXPECT_EQ(caldra.ParseWriteConfirm(commtest::Confirm(60, 0xA021), p), MME_WRONG_CONFIRM);
}
