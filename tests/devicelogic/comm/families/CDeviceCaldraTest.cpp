// Transfer frames: write-module, read-module and commit requests and
// confirms, and the module-operation requests and confirms of later chips.
#include "devicelogic/comm/families/CDeviceCaldra.h"

#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/comm/families/CDeviceEttrin.h"
#include "devicelogic/imagecore/ByteOrder.h"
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
        {"data past the block's end", 36 + 100, 100, 0, 1600, MME_FAIL},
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
        {"read refused: the adapter's status", MME_OP_READ_PIB, 3, 60, 0, 3},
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

namespace {

using halvex::StoreLeN;

// Confirms written from the layouts. Read module: status 20, module 24,
// length sent u16 26, offset u32 28, data 36 (two bytes further on in
// version 1). Write module: status 20, module 21, count u16 23, offset u32 25.
// Commit: status 20, the request's commit byte 21.
std::vector<uint8_t> ReadModuleConfirm(uint32_t offset, uint8_t module, uint16_t length, uint8_t status = 0,
                                       uint8_t mmv = 0)
{
    const size_t body = mmv == 0 ? 20 : 22;
    auto f = commtest::Confirm(body + 16 + length, 0xA025, mmv);
    f[body] = status;
    f[body + 4] = module;
    StoreLeN(&f[body + 6], 2, length);
    StoreLeN(&f[body + 8], 4, offset);
    return f;
}

std::vector<uint8_t> WriteModuleConfirm(uint32_t offset, uint8_t module, uint16_t count, uint8_t status = 0)
{
    auto f = commtest::Confirm(60, 0xA021);
    f[20] = status;
    f[21] = module;
    StoreLeN(&f[23], 2, count);
    StoreLeN(&f[25], 4, offset);
    return f;
}

std::vector<uint8_t> CommitConfirm(uint8_t what)
{
    auto f = commtest::Confirm(60, 0xA029);
    f[21] = what;
    return f;
}

// Module operation: status u16 20, then the request's body from 24 (its
// byte n at n + 4): operation u16 29, session u32 37 (start, chunk, commit);
// a chunk's module u16 42 and offset u32 48; a read's module u16 37, length
// sent u16 41, offset u32 43 and data 47.
std::vector<uint8_t> ModuleConfirm(uint16_t op, uint32_t session, uint16_t module = 0, uint32_t offset = 0)
{
    auto f = commtest::Confirm(60, 0xA0B1);
    StoreLeN(&f[29], 2, op);
    StoreLeN(&f[37], 4, session);
    StoreLeN(&f[42], 2, module);
    StoreLeN(&f[48], 4, offset);
    return f;
}

std::vector<uint8_t> ModuleReadConfirm(uint32_t offset, uint16_t length, uint16_t module = 0x7002)
{
    auto f = commtest::Confirm(47 + length, 0xA0B1);
    StoreLeN(&f[37], 2, module);
    StoreLeN(&f[41], 2, length);
    StoreLeN(&f[43], 4, offset);
    return f;
}

} // namespace

TEST(ConfirmEchoTest, AConfirmAnswersOnlyTheRequestWhoseFieldsItEchoes)
{
    CDeviceOskel oskel;
    CDeviceCaldra caldra;
    std::vector<uint8_t> image(1624, 0x11);
    auto nvm = halvex::test::MakeNvmImage(8836);

    // Read module: 1024 bytes at 2048. Write module: the PIB's last 600 bytes at 1024. Commit: the PIB alone.
    auto p = Params(MME_OP_READ_PIB);
    p.readOffset = 2048;
    MMEFrameBuffer readModule, writeModule, commit;
    ASSERT_EQ(oskel.BuildReadModuleRequest(p, 16252, readModule), MME_OK);
    p = Params(MME_OP_WRITE_PIB);
    p.pibImage = image.data();
    p.pibLength = 1624;
    p.chunkProgress = 1024;
    ASSERT_EQ(oskel.BuildWriteRequest(p, writeModule), MME_OK);
    p.operation = MME_OP_COMMIT_PIB;
    ASSERT_EQ(oskel.BuildCommitRequest(p, commit), MME_OK);

    // Module operation: a session, its PIB chunk at 2400, its commit; a read at 3600.
    p = Params(MME_OP_START_PIB);
    p.pibImage = nvm.data();
    p.pibLength = static_cast<uint32_t>(nvm.size());
    MMEFrameBuffer start, chunk, moduleCommit, moduleRead;
    ASSERT_EQ(caldra.BuildWriteRequest(p, start), MME_OK);
    const auto session = static_cast<uint32_t>(p.session);
    p.operation = MME_OP_WRITE_PIB;
    p.moduleOffset = 2400;
    ASSERT_EQ(caldra.BuildWriteRequest(p, chunk), MME_OK);
    p.operation = MME_OP_COMMIT;
    ASSERT_EQ(caldra.BuildWriteRequest(p, moduleCommit), MME_OK);
    p.operation = MME_OP_READ_PIB;
    p.readTotal = 3600;
    ASSERT_EQ(caldra.BuildWriteRequest(p, moduleRead), MME_OK);

    auto cut = [](std::vector<uint8_t> f, size_t length) {
        f.resize(length);
        return f;
    };
    const struct {
        const char* name;
        const CDeviceOskel& family;
        const MMEFrameBuffer& request;
        std::vector<uint8_t> confirm;
        bool answers;
    } kCases[] = {
        {"read: its offset and module", oskel, readModule, ReadModuleConfirm(2048, 2, 1024), true},
        {"read: less than asked", oskel, readModule, ReadModuleConfirm(2048, 2, 100), true},
        {"read: the end of the block", oskel, readModule, ReadModuleConfirm(2048, 2, 0, 0x20), true},
        {"read: refused", oskel, readModule, ReadModuleConfirm(2048, 2, 0, 0x07), true},
        {"read: in version 1", oskel, readModule, ReadModuleConfirm(2048, 2, 1024, 0, 1), true},
        {"read: the chunk before", oskel, readModule, ReadModuleConfirm(1024, 2, 1024), false},
        {"read: another module", oskel, readModule, ReadModuleConfirm(2048, 1, 1024), false},
        {"read: more than asked", oskel, readModule, ReadModuleConfirm(2048, 2, 1025), false},
        {"read: cut before its offset", oskel, readModule, cut(ReadModuleConfirm(2048, 2, 0), 30), false},
        {"write: its module, offset and count", oskel, writeModule, WriteModuleConfirm(1024, 2, 600), true},
        {"write: refused, nothing written", oskel, writeModule, WriteModuleConfirm(1024, 2, 0, 1), true},
        {"write: the chunk before", oskel, writeModule, WriteModuleConfirm(0, 2, 1024), false},
        {"write: another offset, the same count", oskel, writeModule, WriteModuleConfirm(424, 2, 600), false},
        {"write: the chunk before refused", oskel, writeModule, WriteModuleConfirm(0, 2, 0, 1), false},
        {"write: another module", oskel, writeModule, WriteModuleConfirm(1024, 1, 600), false},
        {"write: another count", oskel, writeModule, WriteModuleConfirm(1024, 2, 1024), false},
        {"write: taken, nothing written", oskel, writeModule, WriteModuleConfirm(1024, 2, 0), false},
        {"write: cut before its offset", oskel, writeModule, cut(WriteModuleConfirm(1024, 2, 600), 26), false},
        {"commit: its commit byte", oskel, commit, CommitConfirm(0x02), true},
        {"commit: of firmware and block", oskel, commit, CommitConfirm(0x03), false},
        {"start: its session", caldra, start, ModuleConfirm(0x10, session), true},
        {"start: another session", caldra, start, ModuleConfirm(0x10, session + 1), false},
        {"start: a chunk's confirm", caldra, start, ModuleConfirm(0x11, session, 0x7002, 0), false},
        {"chunk: its session, module and offset", caldra, chunk, ModuleConfirm(0x11, session, 0x7002, 2400), true},
        {"chunk: the chunk before", caldra, chunk, ModuleConfirm(0x11, session, 0x7002, 1200), false},
        {"chunk: of firmware", caldra, chunk, ModuleConfirm(0x11, session, 0x7001, 2400), false},
        {"chunk: another session", caldra, chunk, ModuleConfirm(0x11, session ^ 1, 0x7002, 2400), false},
        {"chunk: a read's confirm", caldra, chunk, ModuleConfirm(0x00, session, 0x7002, 2400), false},
        {"commit: its session", caldra, moduleCommit, ModuleConfirm(0x12, session), true},
        {"commit: a chunk's confirm", caldra, moduleCommit, ModuleConfirm(0x11, session, 0x7002, 0), false},
        {"commit: another session", caldra, moduleCommit, ModuleConfirm(0x12, session + 1), false},
        {"module read: its offset", caldra, moduleRead, ModuleReadConfirm(3600, 1200), true},
        {"module read: the end of the block", caldra, moduleRead, ModuleReadConfirm(3600, 0), true},
        {"module read: the chunk before", caldra, moduleRead, ModuleReadConfirm(2400, 1200), false},
        {"module read: more than asked", caldra, moduleRead, ModuleReadConfirm(3600, 1201), false},
        {"module read: another module", caldra, moduleRead, ModuleReadConfirm(3600, 1200, 0x7001), false},
        {"module read: cut before its offset", caldra, moduleRead, cut(ModuleReadConfirm(3600, 0), 44), false},
        {"write-module requests as before", caldra, readModule, ReadModuleConfirm(2048, 2, 1024), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.family.AnswersRequest(c.request, c.confirm), c.answers);
    }
    // Requests whose confirms repeat nothing are answered by their type alone.
    MMEFrameBuffer reset;
    ASSERT_EQ(oskel.BuildResetRequest(commtest::Mac("02 11 22 33 44 55"), commtest::Mac("00 b0 52 00 00 42"), reset),
              MME_OK);
    EXPECT_TRUE(oskel.AnswersRequest(reset, commtest::Confirm(60, 0xA01D)));
}

// A fence reads 4 bytes of the PIB at an odd offset inside the family's
// block, which moves with its serial: no chunk of a read (whole chunks from
// 0) asks that, so only the fence's own request can cause its answer, and its
// answer (data or a refusal) answers no ordinary read nor another fence.
TEST(FenceTest, AFenceIsAReadNoOtherRequestAsks)
{
    const auto source = commtest::Mac("02 11 22 33 44 55");
    const auto device = commtest::Mac("00 b0 52 00 00 42");
    MMEFrameBuffer f;
    // Golden bytes: read module 20 module 2, 22 length, 24 offset; module
    // operation 24 count 1, 25 read (0), 27 data length 18, 33 module 0x7002, 37 length, 39 offset.
    ASSERT_EQ(CDeviceOskel().BuildFenceRequest(source, device, 0, f), MME_OK);
    ASSERT_EQ(f.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 15, f.end()),
              commtest::Hex("24 a0 00 b0 52 02 00 04 00 01 00 00 00"));
    ASSERT_EQ(CDeviceCaldra().BuildFenceRequest(source, device, 2, f), MME_OK);
    ASSERT_EQ(f.size(), 47u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 15, f.begin() + 43),
              commtest::Hex("b0 a0 00 b0 52 00 00 00 00 01 00 00 12 00 00 00 00 00 02 70 00 00 04 00 05 00 00 00"));

    const CDeviceOskel oskel;
    const CDeviceBrivo brivo;
    const CDeviceCaldra caldra;
    const CDeviceEttrin ettrin;
    const struct { const char* name; const CDeviceOskel& family; bool module; } kFamilies[] = {
        {"read module, oldest block", oskel, false},
        {"read module", brivo, false},
        {"module operation", caldra, true},
        {"module operation, largest block", ettrin, true},
    };
    for (const auto& c : kFamilies) {
        SCOPED_TRACE(c.name);
        const size_t lengthAt = c.module ? 37 : 22;
        const size_t offsetAt = c.module ? 39 : 24;
        const auto block = static_cast<uint32_t>(c.family.GetPIBLength());
        std::set<uint32_t> offsets;
        for (uint32_t serial : {0u, 1u, 2u, 100u, 4000u, 4415u, 4416u, 8123u, 0xFFFFFFFFu}) {
            ASSERT_EQ(c.family.BuildFenceRequest(source, device, serial, f), MME_OK);
            ASSERT_EQ(Le16(f, 15), c.module ? 0xA0B0 : 0xA024);
            EXPECT_EQ(Le16(f, lengthAt), 4);
            const uint32_t offset = Le32(f, offsetAt);
            EXPECT_EQ(offset % 2, 1u) << serial;
            EXPECT_LE(offset + 4, block) << serial;
            offsets.insert(offset);
        }
        EXPECT_GE(offsets.size(), 7u); // few places repeat, and only far apart

        // The fence of serial 7 against its own answers, a read of chunk 1's, and the next fence's.
        MMEFrameBuffer fence, next, read;
        ASSERT_EQ(c.family.BuildFenceRequest(source, device, 7, fence), MME_OK);
        ASSERT_EQ(c.family.BuildFenceRequest(source, device, 8, next), MME_OK);
        auto p = Params(MME_OP_READ_PIB);
        p.readOffset = 1024;
        p.readTotal = 1200;
        ASSERT_EQ(c.module ? c.family.BuildWriteRequest(p, read) : c.family.BuildReadModuleRequest(p, block, read),
                  MME_OK);
        const uint32_t at = Le32(fence, offsetAt);
        const uint32_t chunk = c.module ? 1200 : 1024;
        const auto answer = [&](uint32_t offset, uint16_t length, uint8_t status = 0) {
            auto a = c.module ? ModuleReadConfirm(offset, length) : ReadModuleConfirm(offset, 2, length, status);
            a[20] = status;
            return a;
        };
        EXPECT_TRUE(c.family.AnswersRequest(fence, answer(at, 4)));
        EXPECT_TRUE(c.family.AnswersRequest(fence, answer(at, 0, 1)));
        EXPECT_FALSE(c.family.AnswersRequest(fence, answer(chunk, chunk)));
        EXPECT_FALSE(c.family.AnswersRequest(fence, answer(chunk, 0, 1)));
        EXPECT_FALSE(c.family.AnswersRequest(next, answer(at, 4)));
        EXPECT_FALSE(c.family.AnswersRequest(read, answer(at, 4)));
        EXPECT_TRUE(c.family.AnswersRequest(read, answer(chunk, chunk)));
    }
}

TEST(WholeBlockTest, OnlyABlockOfTheFamilysLengthIsWhole)
{
    CDeviceOskel oskel;
    CDeviceCaldra caldra;
    auto nvm = halvex::test::MakeNvmImage(8836);
    auto longer = nvm;
    longer.insert(longer.end(), 1200, 0);
    const struct {
        const char* name;
        const CDeviceOskel& family;
        std::vector<uint8_t> block;
        bool whole;
    } kCases[] = {
        {"plain, its length", oskel, std::vector<uint8_t>(16252), true},
        {"plain, a byte short", oskel, std::vector<uint8_t>(16251), false},
        {"plain, a chunk more", oskel, std::vector<uint8_t>(16252 + 132), false},
        {"image ending with its chain", caldra, nvm, true},
        {"image with bytes behind its chain", caldra, longer, false},
        {"image cut short", caldra, std::vector<uint8_t>(nvm.begin(), nvm.end() - 4), false},
        {"image of another block length", caldra, halvex::test::MakeNvmImage(8832), false},
        {"no image", caldra, std::vector<uint8_t>(8836 + 216), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.family.IsWholeBlock(c.block), c.whole);
    }
}
