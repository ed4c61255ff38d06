#include "devicelogic/imagecore/CPIBAccessorBase.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::FieldCase;
using test::RefusalCase;

// Test rules: a block fails its validator when byte 300 is 0xEE and its
// cross-field rule when byte 301 is 0xEE.
bool TestValidator(std::span<const uint8_t> block)
{
    return block[300] != 0xEE;
}
bool TestCrossRule(std::span<const uint8_t> block)
{
    return block[301] != 0xEE;
}

constexpr PibFamily kNvmFamily{kCaldraConstants, &TestValidator, nullptr};
constexpr PibFamily kPlainFamily{kBrivoConstants, &TestValidator, &TestCrossRule};
constexpr PibFamily kOskelLike{kOskelConstants, nullptr, nullptr};

class NvmAccessor : public CPIBAccessorBase {
public:
    NvmAccessor() : CPIBAccessorBase(kNvmFamily) {}
    using CPIBAccessorBase::CheckFirmwareCompatibility;
    using CPIBAccessorBase::GetByte265;
    using CPIBAccessorBase::GetMode266;
    using CPIBAccessorBase::GetMode266Compat;
    using CPIBAccessorBase::IsFlag255Set;
    using CPIBAccessorBase::IsFlag267Set;
    using CPIBAccessorBase::LoadFromNvm;
    using CPIBAccessorBase::SetByte265;
    using CPIBAccessorBase::SetFlag255;
    using CPIBAccessorBase::SetFlag267;
    using CPIBAccessorBase::SetMode266;
};

class PlainAccessor : public CPIBAccessorBase {
public:
    explicit PlainAccessor(const PibFamily& family = kPlainFamily) : CPIBAccessorBase(family) {}
    using CPIBAccessorBase::GetFlag265;
    using CPIBAccessorBase::IsFlag247Set;
    using CPIBAccessorBase::SetFlag247;
    using CPIBAccessorBase::SetFlag265;
};

const ByteRange kPlainKeep[] = {{0, 6}}; // version and length bytes the gate reads

constexpr std::array<uint8_t, 16> kDefaultNmk = {0x50, 0xD3, 0xE4, 0x93, 0x3F, 0x85, 0x5B, 0x70,
                                                 0x40, 0x78, 0x4D, 0xF8, 0x15, 0xAA, 0x8D, 0xB7};
constexpr std::array<uint8_t, 7> kDefaultNid = {0xB0, 0xF2, 0xE6, 0x95, 0x66, 0x6B, 0x03};

// ---- gates -------------------------------------------------------------

TEST(CPIBAccessorBaseTest, UnattachedAccessorRefusesEverything)
{
    PlainAccessor acc;
    EXPECT_EQ(acc.Attach({}), PIBStatus::PIB_NO_IMAGE);
    std::array<uint8_t, 16> key{};
    uint32_t v = 0;
    EXPECT_EQ(acc.CheckState(), PIBStatus::PIB_NO_IMAGE);
    EXPECT_EQ(acc.GetPIBVersion(v), PIBStatus::PIB_NO_IMAGE);
    EXPECT_EQ(acc.GetNMK(key), PIBStatus::PIB_NO_IMAGE);
    EXPECT_EQ(acc.GetNMKCompat(key), PIBStatus::PIB_NO_IMAGE);
    EXPECT_EQ(acc.SetByte244(1), PIBStatus::PIB_NO_IMAGE);
    EXPECT_EQ(acc.Validate(), PIBStatus::PIB_NO_IMAGE);
}

TEST(CPIBAccessorBaseTest, AttachAndGatesFollowBlockState)
{
    struct Case {
        const char* name;
        uint8_t v0, v1;
        uint16_t length;
        uint16_t badByte; // set to 0xEE (0: none)
        PIBStatus attach;
        PIBStatus plain;
        PIBStatus compat; // first minimum {1, 9}
    };
    const Case kCases[] = {
        {"valid", 5, 7, 16440, 0, PIBStatus::PIB_OK, PIBStatus::PIB_OK, PIBStatus::PIB_OK},
        {"validator fails", 5, 7, 16440, 300, PIBStatus::PIB_IMAGE_INVALID, PIBStatus::PIB_NOT_VALIDATED, PIBStatus::PIB_OK},
        {"cross rule fails", 5, 7, 16440, 301, PIBStatus::PIB_IMAGE_INVALID, PIBStatus::PIB_NOT_VALIDATED, PIBStatus::PIB_OK},
        {"length differs", 5, 7, 16436, 0, PIBStatus::PIB_WRONG_LENGTH, PIBStatus::PIB_WRONG_LENGTH, PIBStatus::PIB_OK},
        {"version at minimum", 1, 9, 16440, 0, PIBStatus::PIB_VERSION_MISMATCH, PIBStatus::PIB_WRONG_VERSION, PIBStatus::PIB_OK},
        {"version below minimum", 1, 8, 16440, 0, PIBStatus::PIB_VERSION_MISMATCH, PIBStatus::PIB_WRONG_VERSION, PIBStatus::PIB_WRONG_VERSION},
        {"newer major", 2, 0, 16440, 0, PIBStatus::PIB_VERSION_MISMATCH, PIBStatus::PIB_WRONG_VERSION, PIBStatus::PIB_OK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pib = test::MakePlainPib(c.v0, c.v1, 16440);
        pib[4] = static_cast<uint8_t>(c.length);
        pib[5] = static_cast<uint8_t>(c.length >> 8);
        if (c.badByte != 0) {
            pib[c.badByte] = 0xEE;
        }
        PlainAccessor acc;
        EXPECT_EQ(acc.Attach(pib), c.attach);
        const std::vector<uint8_t> before = pib;
        const std::array<uint8_t, 16> key{1, 2, 3};
        std::array<uint8_t, 16> out{};
        EXPECT_EQ(acc.GetDAK(out), c.plain);
        EXPECT_EQ(acc.GetDAKCompat(out), c.compat);
        if (c.plain != PIBStatus::PIB_OK) {
            EXPECT_EQ(acc.SetDAK(key), c.plain);
            EXPECT_EQ(pib, before) << "a refused setter wrote";
        }
        EXPECT_EQ(acc.SetDAKCompat(key), c.compat);
        EXPECT_EQ(acc.IsValid(), c.attach == PIBStatus::PIB_OK);
    }
}

TEST(CPIBAccessorBaseTest, GateRereadsVersionAndLengthOfPlainBlock)
{
    std::vector<uint8_t> pib = test::MakeBrivoPib();
    PlainAccessor acc;
    ASSERT_EQ(acc.Attach(pib), PIBStatus::PIB_OK);
    pib[1] = 8;
    EXPECT_EQ(acc.CheckState(), PIBStatus::PIB_WRONG_VERSION);
    pib[1] = 7;
    pib[4] = 0;
    EXPECT_EQ(acc.CheckState(), PIBStatus::PIB_WRONG_LENGTH);
    pib[4] = static_cast<uint8_t>(16440 & 0xFF);
    EXPECT_EQ(acc.CheckState(), PIBStatus::PIB_OK);
}

TEST(CPIBAccessorBaseTest, SecondMinimumGatesOnlyItsOperations)
{
    // Oskel minima: first {1, 4}, second {4, 1}; a block at version {2, 0}.
    std::vector<uint8_t> pib = test::MakePlainPib(2, 0, test::kOskelPibLength);
    PlainAccessor acc(kOskelLike);
    EXPECT_EQ(acc.Attach(pib), PIBStatus::PIB_VERSION_MISMATCH);
    EXPECT_EQ(acc.Gate(PibGate::FirstMinimum), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.Gate(PibGate::SecondMinimum), PIBStatus::PIB_WRONG_VERSION);
    uint32_t version = 0;
    ASSERT_EQ(acc.GetPIBVersion(version), PIBStatus::PIB_OK);
    EXPECT_EQ(version, 0x00000002u); // the first four bytes of the block
}

TEST(CPIBAccessorBaseTest, BufferShorterThanItsStatedLengthIsRefused)
{
    // The block says 16440 but the caller's buffer holds fewer bytes.
    std::vector<uint8_t> pib = test::MakeBrivoPib();
    pib.resize(2000);
    PlainAccessor acc;
    EXPECT_EQ(acc.Attach(pib), PIBStatus::PIB_WRONG_LENGTH);
    // Version-gated operations make no length test, but stay inside the buffer.
    const PibField far = PibNamed("far", PibNumber(7000, 4, 0, 0xFFFFFFFF));
    EXPECT_EQ(acc.SetField(far, 1, PibGate::FirstMinimum), PIBStatus::PIB_WRONG_LENGTH);
    std::array<uint8_t, 16> key{};
    EXPECT_EQ(acc.GetNMKCompat(key), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.SetNMKCompat(key, 0), PIBStatus::PIB_WRONG_LENGTH) << "marker word at 7820 lies outside";
}

// ---- header fields through the marker pattern ---------------------------------

TEST(CPIBAccessorBaseTest, HeaderTableFieldsChangeOnlyTheirBytes)
{
    std::vector<uint8_t> pib = test::MakeBrivoPib();
    PlainAccessor plain;
    ASSERT_EQ(plain.Attach(pib), PIBStatus::PIB_OK);
    test::ExpectTableFields(plain, pib, kPibHeaderFields, kPlainKeep);

    std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    NvmAccessor nvm;
    ASSERT_EQ(nvm.LoadFromNvm(image, true), PIBStatus::PIB_OK);
    test::ExpectTableFields(nvm, nvm.Block(), kPibHeaderFields, {});
    // The version-gated path on a block that failed validation.
    test::FixturePib(image)[300] = 0xEE;
    ASSERT_EQ(nvm.LoadFromNvm(image, false), PIBStatus::PIB_IMAGE_INVALID);
    test::ExpectTableFields(nvm, nvm.Block(), kPibHeaderFields, {}, PibGate::FirstMinimum);
}

TEST(CPIBAccessorBaseTest, HeaderFieldsSitAtTheirDocumentedOffsets)
{
    // Golden offsets written from the byte layout, not from the table.
    std::vector<uint8_t> pib = test::MakeBrivoPib();
    PlainAccessor acc;
    ASSERT_EQ(acc.Attach(pib), PIBStatus::PIB_OK);
    const std::array<uint8_t, 6> mac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(acc.SetMacAddress(mac), PIBStatus::PIB_OK);
    EXPECT_EQ(0, std::memcmp(pib.data() + 12, mac.data(), 6));
    std::array<uint8_t, 64> text{};
    text[0] = 'N';
    ASSERT_EQ(acc.SetNetworkText(text), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[180], 'N');
    ASSERT_EQ(acc.SetByte246(2), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[246], 2);
    ASSERT_EQ(acc.SetOptionalMac(true, mac), PIBStatus::PIB_OK);
    EXPECT_EQ(pib[258], 1);
    EXPECT_EQ(0, std::memcmp(pib.data() + 259, mac.data(), 6));
}

TEST(CPIBAccessorBaseTest, HeaderOperationsWithRules)
{
    std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    NvmAccessor nvm;
    ASSERT_EQ(nvm.LoadFromNvm(image, true), PIBStatus::PIB_OK);
    std::vector<uint8_t> brivo = test::MakeBrivoPib();
    PlainAccessor plain;
    ASSERT_EQ(plain.Attach(brivo), PIBStatus::PIB_OK);
    const std::span<uint8_t> blk = nvm.Block();

    const std::array<uint8_t, 6> reserved4{0x00, 0xB0, 0x52, 0x00, 0x00, 0x04};
    const std::array<uint8_t, 6> reserved1{0x00, 0xB0, 0x52, 0x00, 0x00, 0x01};
    const std::array<uint8_t, 6> multicast{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const std::array<uint8_t, 16> block16{9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7};
    const std::array<uint8_t, 7> nid1F{1, 2, 3, 4, 5, 6, 0x1F};
    const std::array<uint8_t, 7> nid20{1, 2, 3, 4, 5, 6, 0x20};
    const std::array<uint8_t, 7> nidC0{1, 2, 3, 4, 5, 6, 0xC0};

    const FieldCase kSets[] = {
        {"Compat MAC :04 accepted", {{12, 6}}, [&] { return nvm.SetMacAddressCompat(reserved4); }, nullptr},
        {"NID 0x1F", {{248, 7}}, [&] { return nvm.SetNID(nid1F); },
         [&] { return std::equal(nid1F.begin(), nid1F.end(), blk.begin() + 248); }},
        {"mode 2 writes the block", {{266, 1}, {268, 16}}, [&] { return nvm.SetMode266(2, block16); },
         [&] {
             uint32_t mode = 0;
             std::array<uint8_t, 16> out{};
             return nvm.GetMode266(mode, out) == PIBStatus::PIB_OK && mode == 2 && out == block16;
         }},
        {"mode 0 zeroes 267..283", {{266, 18}}, [&] { return nvm.SetMode266(0, block16); },
         [&] { return std::all_of(blk.begin() + 266, blk.begin() + 284, [](uint8_t b) { return b == 0; }); }},
        {"byte 257 alone", {{257, 1}}, [&] { return nvm.SetByte257(1, false); }, [&] { return blk[257] == 1; }},
        {"byte 257 with flag 256", {{256, 2}}, [&] { return nvm.SetByte257(1, true); },
         [&] { return blk[256] == 1 && blk[257] == 1; }},
    };
    for (const FieldCase& c : kSets) {
        test::ExpectFieldCase(blk, {}, c);
    }

    const RefusalCase kRefusals[] = {
        {"reserved :04 on an NVM family", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetMacAddress(reserved4); }},
        {"reserved :01 compat", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetMacAddressCompat(reserved1); }},
        {"multicast", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetMacAddress(multicast); }},
        {"NID level bit 5", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetNID(nid20); }},
        {"NID bits 6-7", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetNID(nidC0); }},
        {"NMK level 2", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetNMK(kDefaultNmk, 2); }},
        {"mode 4", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetMode266(4, block16); }},
        {"byte 257 = 2 with flag", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetByte257(2, true); }},
        {"byte 265 = 255", PIBStatus::PIB_OUT_OF_RANGE, [&] { return nvm.SetByte265(255); }},
    };
    for (const RefusalCase& c : kRefusals) {
        test::ExpectRefusal(blk, {}, c);
    }

    // Flag 267 needs a mode; the multicast and reserved rules per family.
    test::FillMarker(blk, {});
    ASSERT_EQ(nvm.SetMode266(0, block16), PIBStatus::PIB_OK);
    EXPECT_EQ(nvm.SetFlag267(true), PIBStatus::PIB_OUT_OF_RANGE);
    ASSERT_EQ(nvm.SetMode266(2, block16), PIBStatus::PIB_OK);
    EXPECT_EQ(nvm.SetFlag267(true), PIBStatus::PIB_OK);
    EXPECT_EQ(nvm.IsFlag267Set(), PIBStatus::PIB_OK);
    EXPECT_EQ(plain.SetMacAddress(reserved4), PIBStatus::PIB_OK);
    EXPECT_EQ(plain.SetMacAddress(multicast), PIBStatus::PIB_OUT_OF_RANGE);

    // Only a byte of 1 reads as a set flag.
    blk[256] = 2;
    EXPECT_EQ(nvm.IsFlag256Set(), PIBStatus::PIB_FIELD_ABSENT);
    blk[258] = 2;
    std::array<uint8_t, 6> mac{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(nvm.GetOptionalMac(mac), PIBStatus::PIB_FIELD_ABSENT);
    EXPECT_EQ(mac[0], 7) << "output written on absence";
    // Flag 265 of the plain families reads any non-zero byte as set.
    brivo[265] = 2;
    bool flag = false;
    EXPECT_EQ(plain.GetFlag265(flag), PIBStatus::PIB_OK);
    EXPECT_TRUE(flag);
}

TEST(CPIBAccessorBaseTest, SettingTheNmkUpdatesTheNid)
{
    std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    NvmAccessor nvm;
    ASSERT_EQ(nvm.LoadFromNvm(image, true), PIBStatus::PIB_OK);
    const std::span<uint8_t> blk = nvm.Block();

    blk[255] = 1;
    ASSERT_EQ(nvm.SetNMK(kDefaultNmk, 0), PIBStatus::PIB_OK);
    EXPECT_TRUE(std::equal(kDefaultNid.begin(), kDefaultNid.end(), blk.begin() + 248));
    EXPECT_EQ(blk[255], 0);

    // The same key and level again writes nothing more.
    blk[255] = 1;
    const std::vector<uint8_t> before(blk.begin(), blk.end());
    ASSERT_EQ(nvm.SetNMK(kDefaultNmk, 0), PIBStatus::PIB_OK);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), blk.begin()));

    // The same key at the other level re-stores the NID and clears the marker.
    ASSERT_EQ(nvm.SetNMK(kDefaultNmk, 1), PIBStatus::PIB_OK);
    EXPECT_EQ(blk[254], 0x13);
    EXPECT_EQ(blk[255], 0);

    // The plain families clear the word at 7820 instead.
    std::vector<uint8_t> brivo = test::MakeBrivoPib();
    PlainAccessor plain;
    ASSERT_EQ(plain.Attach(brivo), PIBStatus::PIB_OK);
    std::fill_n(brivo.begin() + 7820, 4, 0x5A);
    brivo[255] = 1;
    ASSERT_EQ(plain.SetNMK(kDefaultNmk, 0), PIBStatus::PIB_OK);
    EXPECT_TRUE(std::all_of(brivo.begin() + 7820, brivo.begin() + 7824, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(brivo[255], 1);
    EXPECT_TRUE(std::equal(kDefaultNid.begin(), kDefaultNid.end(), brivo.begin() + 248));
}

// ---- counted tables ------------------------------------------------------------

// A table of three 4-byte entries at 400 with its count byte at 398; an entry
// is valid while its first byte is below 0x80; a removed slot reads 0xFF.
bool TestEntryValid(std::span<const uint8_t> e)
{
    return e[0] < 0x80;
}
void TestEntryReset(std::span<uint8_t> e)
{
    std::fill(e.begin(), e.end(), uint8_t{0xFF});
}
constexpr PibTable kTestTable{"test", 398, 1, 400, 4, 3, &TestEntryValid, &TestEntryReset};
static_assert(PibTableFits(kTestTable, 8836));

TEST(CPIBAccessorBaseTest, CountedTableRules)
{
    std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    NvmAccessor acc;
    ASSERT_EQ(acc.LoadFromNvm(image, true), PIBStatus::PIB_OK);
    const std::span<uint8_t> blk = acc.Block();
    const std::array<uint8_t, 4> a{1, 1, 1, 1}, b{2, 2, 2, 2}, c{3, 3, 3, 3}, bad{0x80, 0, 0, 0};
    std::array<uint8_t, 4> out{};

    EXPECT_EQ(acc.TableAdd(kTestTable, bad), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(blk[398], 0);
    ASSERT_EQ(acc.TableAdd(kTestTable, a), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.TableAdd(kTestTable, b), PIBStatus::PIB_OK);
    ASSERT_EQ(acc.TableAdd(kTestTable, c), PIBStatus::PIB_OK);
    // Full is tested before the entry.
    EXPECT_EQ(acc.TableAdd(kTestTable, bad), PIBStatus::PIB_TABLE_FULL);
    EXPECT_EQ(acc.TableGet(kTestTable, 3, out), PIBStatus::PIB_BAD_INDEX);
    EXPECT_EQ(acc.TableSet(kTestTable, 1, bad), PIBStatus::PIB_OUT_OF_RANGE);

    ASSERT_EQ(acc.TableRemove(kTestTable, 0), PIBStatus::PIB_OK);
    uint32_t count = 0;
    ASSERT_EQ(acc.TableCount(kTestTable, count), PIBStatus::PIB_OK);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(acc.TableGet(kTestTable, 0, out), PIBStatus::PIB_OK);
    EXPECT_EQ(out, b);
    ASSERT_EQ(acc.TableGet(kTestTable, 1, out), PIBStatus::PIB_OK);
    EXPECT_EQ(out, c);
    EXPECT_EQ(blk[408], 0xFF) << "vacated slot not reset";
    EXPECT_EQ(acc.TableRemove(kTestTable, 2), PIBStatus::PIB_BAD_INDEX);

    // A stored count above the capacity is refused, never followed.
    blk[398] = 200;
    const std::vector<uint8_t> before(blk.begin(), blk.end());
    EXPECT_EQ(acc.TableRemove(kTestTable, 100), PIBStatus::PIB_BAD_INDEX);
    EXPECT_EQ(acc.TableGet(kTestTable, 5, out), PIBStatus::PIB_BAD_INDEX);
    EXPECT_EQ(acc.TableAdd(kTestTable, a), PIBStatus::PIB_TABLE_FULL);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), blk.begin()));

    ASSERT_EQ(acc.TableClear(kTestTable), PIBStatus::PIB_OK);
    EXPECT_EQ(blk[398], 0);
    EXPECT_TRUE(std::all_of(blk.begin() + 400, blk.begin() + 412, [](uint8_t v) { return v == 0; }));

    // Per-table codes, and the area operation without the gate.
    constexpr PibTable kEightCodes{"eights", 398, 1, 400, 4, 1, nullptr, nullptr,
                                   PIBStatus::PIB_OUT_OF_RANGE, PIBStatus::PIB_OUT_OF_RANGE};
    ASSERT_EQ(acc.TableAdd(kEightCodes, a), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.TableAdd(kEightCodes, a), PIBStatus::PIB_OUT_OF_RANGE);
    EXPECT_EQ(acc.TableGet(kEightCodes, 1, out), PIBStatus::PIB_OUT_OF_RANGE);
    blk[300] = 0xEE;
    ASSERT_EQ(acc.Validate(), PIBStatus::PIB_IMAGE_INVALID);
    EXPECT_EQ(acc.TableAdd(kTestTable, a), PIBStatus::PIB_NOT_VALIDATED);
    EXPECT_EQ(acc.TableClear(kTestTable), PIBStatus::PIB_OK);
    NvmAccessor none;
    EXPECT_EQ(none.TableClear(kTestTable), PIBStatus::PIB_NO_IMAGE);
}

// ---- loading from an NVM image ----------------------------------------------

TEST(CPIBAccessorBaseTest, LoadFromNvmStatuses)
{
    using test::kFixturePibHeader;
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
        bool validateChain;
        PIBStatus expected;
        bool attaches = false; // the PIB is attached (the status came from Validate)
    };
    const Case kCases[] = {
        {"as built", [](std::vector<uint8_t>&) {}, true, PIBStatus::PIB_OK, true},
        {"version 1.6", [](std::vector<uint8_t>& i) { i[96 + 20] = 6; test::FixNvmChecksums(i); }, true,
         PIBStatus::PIB_VERSION_MISMATCH, true},
        {"length 8832",
         [](std::vector<uint8_t>& i) {
             test::PutLe32(i, kFixturePibHeader + 16, 8832);
             test::FixNvmChecksums(i);
         },
         true, PIBStatus::PIB_WRONG_LENGTH, true},
        {"validator fails", [](std::vector<uint8_t>& i) { i[216 + 300] = 0xEE; test::FixNvmChecksums(i); }, true,
         PIBStatus::PIB_IMAGE_INVALID, true},
        {"PIB byte flipped, chain checked", [](std::vector<uint8_t>& i) { i[216 + 1000] ^= 1; }, true,
         PIBStatus::PIB_IMAGE_INVALID},
        {"PIB byte flipped, chain not checked", [](std::vector<uint8_t>& i) { i[216 + 1000] ^= 1; }, false,
         PIBStatus::PIB_OK, true},
        {"element 3 missing",
         [](std::vector<uint8_t>& i) {
             test::PutLe32(i, 16, 12);
             test::FixNvmChecksums(i);
         },
         true, PIBStatus::PIB_NOT_VALIDATED},
        {"element 2 renamed", [](std::vector<uint8_t>& i) { test::PutLe32(i, 96, 7); }, false,
         PIBStatus::PIB_NOT_VALIDATED},
        {"element length runs past the list", [](std::vector<uint8_t>& i) { test::PutLe32(i, 96 + 4, 0xFFFFFFF8); },
         false, PIBStatus::PIB_NOT_VALIDATED},
        {"manifest outside the file", [](std::vector<uint8_t>& i) { test::PutLe32(i, 8, 0xFFFFFFF0); }, false,
         PIBStatus::PIB_IMAGE_INVALID},
        {"first header is the last", [](std::vector<uint8_t>& i) { test::PutLe32(i, 28, 0xFFFFFFFF); }, false,
         PIBStatus::PIB_IMAGE_INVALID},
        {"next header offset 0", [](std::vector<uint8_t>& i) { test::PutLe32(i, 28, 0); }, false,
         PIBStatus::PIB_IMAGE_INVALID},
        {"next header points back", [](std::vector<uint8_t>& i) { test::PutLe32(i, 28, 4); }, false,
         PIBStatus::PIB_IMAGE_INVALID},
        {"next header past the file", [](std::vector<uint8_t>& i) { test::PutLe32(i, 28, 9000); }, false,
         PIBStatus::PIB_IMAGE_INVALID},
        {"PIB offset past the file", [](std::vector<uint8_t>& i) { test::PutLe32(i, kFixturePibHeader + 8, 0xFFFFFFFC); },
         false, PIBStatus::PIB_IMAGE_INVALID},
        // A PIB running past the file attaches only the bytes the file holds.
        {"PIB length past the file",
         [](std::vector<uint8_t>& i) { test::PutLe32(i, kFixturePibHeader + 16, 8840); }, false,
         PIBStatus::PIB_WRONG_LENGTH, true},
        {"only the first 1200 bytes", [](std::vector<uint8_t>& i) { i.resize(1200); }, false,
         PIBStatus::PIB_WRONG_LENGTH, true},
        // The full 32-bit length counts: 0x12284 is not 8836.
        {"PIB length above 16 bits",
         [](std::vector<uint8_t>& i) {
             i.resize(216 + 0x12284, 0);
             test::PutLe32(i, kFixturePibHeader + 16, 0x12284);
             test::FixNvmChecksums(i);
         },
         true, PIBStatus::PIB_WRONG_LENGTH, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
        c.change(image);
        NvmAccessor acc;
        EXPECT_EQ(acc.LoadFromNvm(image, c.validateChain), c.expected);
        EXPECT_EQ(acc.IsAttached(), c.attaches);
        if (!c.attaches) {
            EXPECT_EQ(acc.CheckState(), PIBStatus::PIB_NO_IMAGE) << "a refused image left state behind";
        }
    }
}

TEST(CPIBAccessorBaseTest, WrongVersionStillReadsTheNmkThroughTheCompatGate)
{
    std::vector<uint8_t> pib(test::kCaldraPibLength, 0);
    std::copy(kDefaultNmk.begin(), kDefaultNmk.end(), pib.begin() + 100);
    std::vector<uint8_t> image = test::MakeNvmImage(pib, 1, 6);
    NvmAccessor acc;
    EXPECT_EQ(acc.LoadFromNvm(image, true), PIBStatus::PIB_VERSION_MISMATCH);
    std::array<uint8_t, 16> key{};
    EXPECT_EQ(acc.GetNMK(key), PIBStatus::PIB_WRONG_VERSION);
    ASSERT_EQ(acc.GetNMKCompat(key), PIBStatus::PIB_OK);
    EXPECT_EQ(key, kDefaultNmk);
    uint32_t version = 0;
    ASSERT_EQ(acc.GetPIBVersion(version), PIBStatus::PIB_OK);
    EXPECT_EQ(version, 0x0601u);
}

TEST(CPIBAccessorBaseTest, FailedLoadKeepsThePreviousState)
{
    std::vector<uint8_t> good = test::MakeNvmImage(test::kCaldraPibLength);
    std::vector<uint8_t> bad = good;
    test::PutLe32(bad, 16, 12); // manifest without element 3
    test::FixNvmChecksums(bad);
    NvmAccessor acc;
    ASSERT_EQ(acc.LoadFromNvm(good, true), PIBStatus::PIB_OK);
    EXPECT_EQ(acc.LoadFromNvm(bad, true), PIBStatus::PIB_NOT_VALIDATED);
    EXPECT_EQ(acc.Block().data(), good.data() + test::kFixturePib);
    EXPECT_EQ(acc.CheckState(), PIBStatus::PIB_OK);
}

// Every prefix of a valid image or file, in a buffer of exactly that size:
// a status, never a read outside (the sanitizers watch).
TEST(CPIBAccessorBaseTest, TruncatedInputsGiveAStatus)
{
    const std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    for (size_t n = 0; n < image.size(); ++n) {
        std::vector<uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
        NvmAccessor acc;
        const PIBStatus checked = acc.LoadFromNvm(prefix, true);
        const PIBStatus unchecked = acc.LoadFromNvm(prefix, false);
        ASSERT_NE(checked, PIBStatus::PIB_OK) << n;
        ASSERT_NE(unchecked, PIBStatus::PIB_OK) << n;
        std::array<uint8_t, 16> key{};
        (void)acc.GetNMKCompat(key);
    }
    const std::vector<uint8_t> file = test::MakeBrivoPib();
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        PlainAccessor acc;
        ASSERT_NE(acc.Attach({prefix.data(), prefix.size()}), PIBStatus::PIB_OK) << n;
        std::array<uint8_t, 16> key{};
        uint32_t mode = 0;
        (void)acc.GetNMKCompat(key);
        (void)acc.SetNMKCompat(key, 0);
        (void)acc.GetByte244(mode);
    }
}

// Each byte of the headers and the manifest set to values that break sizes
// and offsets: a status every time, and the PIB only ever inside the image.
TEST(CPIBAccessorBaseTest, CorruptedChainBytesGiveAStatus)
{
    const std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    for (size_t at = 0; at < test::kFixturePib; ++at) {
        for (const uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
            std::vector<uint8_t> bad = image;
            bad[at] = value;
            for (const bool checkChain : {true, false}) {
                NvmAccessor acc;
                (void)acc.LoadFromNvm(bad, checkChain);
                if (acc.IsAttached()) {
                    const auto pib = acc.Block();
                    ASSERT_GE(pib.data(), bad.data()) << at;
                    ASSERT_LE(pib.data() + pib.size(), bad.data() + bad.size()) << at;
                }
                std::array<uint8_t, 16> key{};
                (void)acc.GetNMKCompat(key);
                (void)acc.SetNMKCompat(key, 1);
            }
        }
    }
}

// ---- firmware compatibility ----------------------------------------------------

TEST(CPIBAccessorBaseTest, FirmwareCompatibilityScan)
{
    std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength); // version 1.5
    NvmAccessor acc;
    ASSERT_EQ(acc.LoadFromNvm(image, true), PIBStatus::PIB_OK);

    auto firmware = [](size_t size, size_t at, const char* marker) {
        std::vector<uint8_t> fw(size, 'x');
        if (marker != nullptr) {
            std::memcpy(fw.data() + at, marker, std::strlen(marker));
        }
        return fw;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> fw;
        bool result;
        bool found;
    };
    const Case kCases[] = {
        {"T at +12", firmware(200, 50, "VELTxxxxxxxxTxxxxxxx"), true, true},
        {"version matches", firmware(200, 50, "VELTxxxxxxxxxxxx1xx5"), true, true},
        {"version differs", firmware(200, 50, "VELTxxxxxxxxxxxx1xx6"), false, true},
        {"first marker decides", firmware(300, 10, "VELTxxxxxxxxxxxx2xx5VELTxxxxxxxxT"), false, true},
        {"no marker", firmware(200, 0, nullptr), false, false},
        {"marker beyond 65536 positions", firmware(70000, 65536, "VELTxxxxxxxxTxxxxxxx"), false, false},
        {"marker too close to the end", firmware(60, 45, "VELTxxxxxxxxTxx"), false, false},
        {"image shorter than a marker", firmware(10, 0, "VELT"), false, false},
        {"empty image", {}, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bool found = false;
        EXPECT_EQ(acc.CheckFirmwareCompatibility(c.fw, found), c.result);
        EXPECT_EQ(found, c.found);
    }
}

} // namespace
} // namespace halvex
