#include "devicelogic/pib/CPIBAccessor_Oskel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltBlocks.h"

#include "devicelogic/imagecore/ByteOrder.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;

const ByteRange kKeep[] = {{0, 6}};

// Bit 12 of 8084 and bytes 256, 257: the mode word then decides the
// cross-field rule (with a value at 10890 that its own area accepts).
void armed(std::vector<uint8_t>& b)
{
    StoreLe16(b.data() + 8084, 0x1000);
    StoreLe32(b.data() + 10890, 10);
    b[256] = 1;
    b[257] = 1;
}

TEST(CPIBAccessor_OskelTest, AttachValidatesEachRuleInTurn)
{
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
        PIBStatus expected;
    };
    const Case kCases[] = {
        {"as built", [](std::vector<uint8_t>&) {}, PIBStatus::PIB_OK},
        {"version 1.4", [](std::vector<uint8_t>& b) { b[0] = 1; b[1] = 4; }, PIBStatus::PIB_VERSION_MISMATCH},
        {"byte 245 is 3", [](std::vector<uint8_t>& b) { b[245] = 3; }, PIBStatus::PIB_IMAGE_INVALID},
        {"text at 11981 without a zero", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + 11981, 257, 'a'); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"block lengths 2561", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 12250, 2561); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"IPv4 class counts 3,3,3,2",
         [](std::vector<uint8_t>& b) { b[15582] = 3; b[15583] = 3; b[15584] = 3; b[15585] = 2; },
         PIBStatus::PIB_IMAGE_INVALID},
        {"IPv4 class counts 1,1,2,3",
         [](std::vector<uint8_t>& b) { b[15582] = 1; b[15583] = 1; b[15584] = 2; b[15585] = 3; }, PIBStatus::PIB_OK},
        {"IPv6 class counts 11", [](std::vector<uint8_t>& b) { b[15789] = 11; }, PIBStatus::PIB_IMAGE_INVALID},
        {"byte 16238 is 3", [](std::vector<uint8_t>& b) { b[16238] = 3; }, PIBStatus::PIB_IMAGE_INVALID},
        {"byte 16240 is 2", [](std::vector<uint8_t>& b) { b[16240] = 2; }, PIBStatus::PIB_IMAGE_INVALID},
        {"cross field by mode 0x2000", [](std::vector<uint8_t>& b) { armed(b); StoreLe16(b.data() + 10888, 0x2000); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"cross field by mode 0x8000", [](std::vector<uint8_t>& b) { armed(b); StoreLe16(b.data() + 10888, 0x8000); },
         PIBStatus::PIB_IMAGE_INVALID},
        {"cross field with mode 0", [](std::vector<uint8_t>& b) { armed(b); }, PIBStatus::PIB_OK},
        {"cross field, byte 257 at 0",
         [](std::vector<uint8_t>& b) { armed(b); b[257] = 0; StoreLe16(b.data() + 10888, 0x2000); }, PIBStatus::PIB_OK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pib = test::BuiltOskelPib();
        c.change(pib);
        CPIBAccessor_Oskel acc;
        EXPECT_EQ(acc.Attach(pib), c.expected);
    }
}

class OskelBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), PIBStatus::PIB_OK); }

    std::vector<uint8_t> pib = test::BuiltOskelPib();
    CPIBAccessor_Oskel acc;
};

TEST_F(OskelBlock, TableFieldsTouchOnlyTheirBytes)
{
    test::ExpectTableFields(acc, pib, kPibHeaderFields, kKeep);
    test::ExpectTableFields(acc, pib, kOskelTailFields, kKeep);
    test::ExpectTableFields(acc, pib, kOskel15560Fields, kKeep);
}

TEST_F(OskelBlock, FieldsSitOneHundredBytesBelowBrivosAndTheBitGroup113)
{
    // Golden offsets from the layout of this family.
    ASSERT_EQ(acc.SetText14815(std::string(32, 'q').c_str()), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[14815 + 31], 'q');
    EXPECT_EQ(pib[14815 + 32], 0);
    EXPECT_EQ(acc.SetText14815(std::string(33, 'q').c_str()), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetBits15430Bit3(1), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15430], 0x08);
    ASSERT_EQ(acc.SetBits15430Bit3(2), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15430], 0x00);
    ASSERT_EQ(acc.SetBits15456Bit0(2), PIBStatus::PIB_OK); // any non-zero sets this one
    EXPECT_EQ(pib[15456], 0x01);
    ASSERT_EQ(acc.SetText15460("\r"), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15460], '\r');
    ASSERT_EQ(acc.SetValue12239(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(pib.data() + 12239), 3600u);
    ASSERT_EQ(acc.SetValue12239(7), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetValue12239(0), PIBStatus::PIB_OK);
    EXPECT_EQ(LoadLe32(pib.data() + 12239), 7u);
    test::ExpectRefusal(pib, kKeep, RefusalCase{"16238 is 3", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetByte16238(3); }});
}

TEST_F(OskelBlock, SharedBlocksMoveWithTheirContents)
{
    const std::vector<uint8_t> a(100, 'a'), b(50, 'b'), c(10, 'c'), d(30, 'd');
    ASSERT_EQ(acc.SetBlock12254(0, static_cast<uint32_t>(a.size()), a), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12254(1, static_cast<uint32_t>(b.size()), b), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12254(2, static_cast<uint32_t>(c.size()), c), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.SetBlock12254(0, static_cast<uint32_t>(d.size()), d), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[12284], 'b');
    EXPECT_EQ(pib[12333], 'b');
    EXPECT_EQ(pib[12334], 'c');
    const std::vector<uint8_t> big(2600, 'z');
    EXPECT_EQ(acc.SetBlock12254(1, 2521, big), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(acc.SetBlock12254(1, 0, {}), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[12284], 'c');
}

TEST_F(OskelBlock, EntriesAcceptNullDataWhileOffAndRefuseWithoutPartialWrites)
{
    ASSERT_EQ(acc.SetTextMode15092(false, 1, {}), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15092], 0x02);
    ASSERT_EQ(acc.SetEntry15163(2, false, {}), PIBStatus::PIB_OK);
    const std::string name65(65, 'n');
    const std::span longName(reinterpret_cast<const uint8_t*>(name65.c_str()), name65.size() + 1);
    // The 2-bit value is not stored before the too-long name is refused.
    test::ExpectRefusal(pib, kKeep, RefusalCase{"name of 65", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetEntry15179(0, true, 2, 1, longName); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"text mode, name of 65", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetTextMode15092(true, 1, longName); }});
    test::ExpectRefusal(pib, kKeep, RefusalCase{"enabled without data", PIBStatus::PIB_OUT_OF_RANGE,
                                                [&] { return acc.SetEntry15163(0, true, {}); }});
    const uint8_t name[] = "host";
    ASSERT_EQ(acc.SetEntry15179(2, true, 3, 1, name), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[15179 + 132] & 0x1F, 0x1B);
    EXPECT_EQ(pib[15179 + 133], 'h');
    EXPECT_EQ(pib[15179 + 137], 0);
}

} // namespace
} // namespace halvex
