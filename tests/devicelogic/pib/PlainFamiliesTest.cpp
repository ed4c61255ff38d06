// Both plain families through one harness: the list files walked through
// the named members, the gates of every named row and of the version-gated
// calls, every getter against the default block, and the offsets each
// family reads under the names both have.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"
#include "BuiltBlocks.h"
#include "PlainHarness.h"

namespace halvex {

namespace test::plain {

using Brivo = CPIBAccessor_Brivo;
using Oskel = CPIBAccessor_Oskel;

#define WALK_PLAIN_B(Name, row, S, G) HALVEX_TEST_PLAIN_WALK(Brivo, Name, HALVEX_PLAIN_ROW(Name), S, G)
#define WALK_BRIVO(Name, row, S, G) HALVEX_TEST_PLAIN_WALK(Brivo, Name, HALVEX_BRIVO_ROW(Name), S, G)
#define WALK_PLAIN_O(Name, row, S, G) HALVEX_TEST_PLAIN_WALK(Oskel, Name, HALVEX_PLAIN_ROW(Name), S, G)
#define WALK_OSKEL(Name, row, S, G) HALVEX_TEST_PLAIN_WALK(Oskel, Name, HALVEX_OSKEL_ROW(Name), S, G)

template <>
std::vector<MemberWalkRow<Brivo>> PlainFamily<Brivo>::WalkRows()
{
    return {HALVEX_PLAIN_FIELDS(WALK_PLAIN_B) HALVEX_BRIVO_FIELDS(WALK_BRIVO)};
}

template <>
std::vector<MemberWalkRow<Oskel>> PlainFamily<Oskel>::WalkRows()
{
    return {HALVEX_PLAIN_FIELDS(WALK_PLAIN_O) HALVEX_OSKEL_FIELDS(WALK_OSKEL)};
}

template <>
void PlainFamily<Brivo>::WalkTailTables(Brivo& acc, std::vector<uint8_t>& block, std::span<const ByteRange> keep)
{
    ExpectTableFields(acc, block, kBrivoTailFields, keep);
    ExpectTableFields(acc, block, kBrivo11464Fields, keep);
}

template <>
void PlainFamily<Oskel>::WalkTailTables(Oskel& acc, std::vector<uint8_t>& block, std::span<const ByteRange> keep)
{
    ExpectTableFields(acc, block, kOskelTailFields, keep);
    ExpectTableFields(acc, block, kOskel15560Fields, keep);
}

} // namespace test::plain

namespace {

using test::ByteRange;
using test::plain::PlainFamily;
using test::plain::Rec;
using test::plain::Out;

constexpr PIBStatus kOk = PIBStatus::PIB_OK;

// The header and the constants the gate reads keep their values.
const ByteRange kKeep[] = {{0, 268}};

template <class A>
class PlainFamilies : public ::testing::Test {
protected:
    using Family = PlainFamily<A>;
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), kOk); }

    std::vector<uint8_t> pib = Family::Built();
    A acc;
};

using Families = ::testing::Types<CPIBAccessor_Brivo, CPIBAccessor_Oskel>;
class FamilyNames {
public:
    template <class A>
    static std::string GetName(int)
    {
        return PlainFamily<A>::kName;
    }
};
TYPED_TEST_SUITE(PlainFamilies, Families, FamilyNames);

TYPED_TEST(PlainFamilies, DefaultBlockValidatesAndIsTheSameWhateverTheBufferHeld)
{
    using A = TypeParam;
    using Family = typename TestFixture::Family;
    const std::vector<uint8_t> built = Family::Built();

    std::vector<uint8_t> dirty(Family::kLength, 0xA5);
    A acc;
    ASSERT_EQ(acc.Attach(dirty), PIBStatus::PIB_VERSION_MISMATCH);
    ASSERT_EQ(acc.BuildDefaultPIB(), kOk);
    EXPECT_EQ(LoadLe32(dirty.data() + 8), 0u) << "the builder leaves the checksum to its caller";
    ASSERT_EQ(acc.BuildDefaultPIB(), kOk); // twice
    test::FixPlainPibChecksum(dirty);
    EXPECT_EQ(dirty, built);
    EXPECT_EQ(acc.Attach(dirty), kOk);

    // The table of area 2572 must sit on a 4-byte boundary in memory.
    auto raw = std::make_unique<uint8_t[]>(Family::kLength + 8);
    uint8_t* odd = raw.get() + (4 - reinterpret_cast<std::uintptr_t>(raw.get()) % 4) + 2;
    std::copy(built.begin(), built.end(), odd);
    EXPECT_EQ(acc.Attach({odd, Family::kLength}), PIBStatus::PIB_IMAGE_INVALID);

    A none;
    EXPECT_EQ(none.BuildDefaultPIB(), PIBStatus::PIB_NO_IMAGE);
    std::vector<uint8_t> shorter(Family::kLength - 1, 0xA5);
    const std::vector<uint8_t> before = shorter;
    (void)none.Attach(shorter);
    EXPECT_EQ(none.BuildDefaultPIB(), PIBStatus::PIB_WRONG_LENGTH);
    EXPECT_EQ(shorter, before);
}

TYPED_TEST(PlainFamilies, ListRowsTakeTheirRangesAndTouchOnlyTheirBytes)
{
    for (const auto& row : TestFixture::Family::WalkRows()) {
        SCOPED_TRACE(row.name);
        test::ExpectMemberWalk(this->acc, this->pib, kKeep, row);
    }
}

TYPED_TEST(PlainFamilies, TailTablesTouchOnlyTheirBytes)
{
    TestFixture::Family::WalkTailTables(this->acc, this->pib, kKeep);
}

TYPED_TEST(PlainFamilies, EveryNamedRowRunsTheGateFirst)
{
    using A = TypeParam;
    using Family = typename TestFixture::Family;
    struct State {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        PIBStatus expected;
    };
    const State kStates[] = {
        {"version {2, 0}", [](std::vector<uint8_t>& b) { b[0] = 2; b[1] = 0; }, PIBStatus::PIB_WRONG_VERSION},
        {"length short by 4", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 4, Family::kShortLength); },
         PIBStatus::PIB_WRONG_LENGTH},
        {"not validated", [](std::vector<uint8_t>& b) { b[12] = 1; }, PIBStatus::PIB_NOT_VALIDATED},
    };
    for (const auto& row : Family::WalkRows()) {
        if (row.access == nullptr) {
            continue;
        }
        SCOPED_TRACE(row.name);
        A none;
        const test::RowAccess unattached = row.access(none);
        std::vector<uint8_t> out(row.field->width, 0xA5);
        uint32_t v = 0;
        if (unattached.set) {
            EXPECT_EQ(unattached.set(row.field->min), PIBStatus::PIB_NO_IMAGE);
        }
        if (unattached.get) {
            EXPECT_EQ(unattached.get(v), PIBStatus::PIB_NO_IMAGE);
        }
        for (const State& state : kStates) {
            SCOPED_TRACE(state.name);
            std::vector<uint8_t> pib = Family::Built();
            A acc;
            ASSERT_EQ(acc.Attach(pib), kOk);
            state.change(pib);
            if (state.expected == PIBStatus::PIB_NOT_VALIDATED) {
                ASSERT_EQ(acc.Attach(pib), PIBStatus::PIB_IMAGE_INVALID);
            }
            const std::vector<uint8_t> before = pib;
            const test::RowAccess a = row.access(acc);
            if (a.set) {
                EXPECT_EQ(a.set(row.field->min), state.expected);
            }
            if (a.setBytes) {
                EXPECT_EQ(a.setBytes(out), state.expected);
            }
            if (a.get) {
                EXPECT_EQ(a.get(v), state.expected);
            }
            if (a.getBytes) {
                EXPECT_EQ(a.getBytes(out), state.expected);
                EXPECT_EQ(out, std::vector<uint8_t>(row.field->width, 0xA5));
            }
            EXPECT_EQ(pib, before);
        }
    }
}

// Version-gated calls: the first minimum (header keys and addresses), the
// second (the key mode at 10409 and its flag); no length or validation test.
TYPED_TEST(PlainFamilies, VersionGatedCallsNeedOnlyTheirMinimum)
{
    using A = TypeParam;
    using Family = typename TestFixture::Family;
    static const std::array<uint8_t, 16> key{1};
    const std::function<PIBStatus(A&)> kFirst[] = {
        [](A& a) { std::array<uint8_t, 16> k{}; return a.GetNMKCompat(k); },
        [](A& a) { std::array<uint8_t, 16> k{}; return a.GetDAKCompat(k); },
        [](A& a) { std::array<uint8_t, 6> m{}; return a.GetMacAddressCompat(m); },
        [](A& a) { std::array<uint8_t, 64> t{}; return a.GetNetworkTextCompat(t); },
        [](A& a) { return a.SetDAKCompat(key); },
    };
    const std::function<PIBStatus(A&)> kSecond[] = {
        [](A& a) { uint8_t m = 0; std::array<uint8_t, 16> k{}; return a.GetKeyMode10409Compat(m, k); },
        [](A& a) { return a.SetKeyMode10409Compat(1, key); },
        [](A& a) { return a.SetFlag10820Compat(true); },
    };
    constexpr PIBStatus kWrong = PIBStatus::PIB_WRONG_VERSION;
    for (const auto& [version, first, second] : {
             std::tuple{Family::kBelowFirst, kWrong, kWrong},
             std::tuple{Family::kFirst, kOk, Family::kFirst < Family::kSecond ? kWrong : kOk},
             std::tuple{Family::kBelowSecond, Family::kBelowSecond < Family::kFirst ? kWrong : kOk, kWrong},
             std::tuple{Family::kSecond, kOk, kOk},
         }) {
        SCOPED_TRACE(std::to_string(version[0]) + "." + std::to_string(version[1]));
        std::vector<uint8_t> pib = Family::Built();
        pib[0] = version[0];
        pib[1] = version[1];
        StoreLe16(pib.data() + 4, 100); // no length test either
        A acc;
        (void)acc.Attach(pib);
        for (const auto& call : kFirst) {
            EXPECT_EQ(call(acc), first);
        }
        for (const auto& call : kSecond) {
            EXPECT_EQ(call(acc), second);
        }
        std::array<uint8_t, 16> k{};
        EXPECT_EQ(acc.GetNMK(k), PIBStatus::PIB_WRONG_VERSION);
    }
    A none;
    for (const auto& call : kFirst) {
        EXPECT_EQ(call(none), PIBStatus::PIB_NO_IMAGE);
    }
    for (const auto& call : kSecond) {
        EXPECT_EQ(call(none), PIBStatus::PIB_NO_IMAGE);
    }
}

TYPED_TEST(PlainFamilies, EveryGetterReadsTheDefaultBlockAndChangesNothing)
{
    using Family = typename TestFixture::Family;
    const auto cases = Family::GetterCases();
    test::plain::ExpectGetters(this->acc, this->pib, cases);
    EXPECT_EQ(this->pib, Family::Built());
    std::set<std::string> names;
    for (const auto& c : cases) {
        names.insert(c.name);
    }
    for (const std::string& n : Family::DefaultNames()) {
        EXPECT_TRUE(names.count("Get" + n) != 0 || names.count("Is" + n + "Set") != 0)
            << "the default of " << n << " names no getter";
    }
}

TYPED_TEST(PlainFamilies, RefusedGettersLeaveTheirOutputs)
{
    using A = TypeParam;
    using Family = typename TestFixture::Family;
    std::vector<uint8_t> other = Family::Built();
    other[0] = 2;
    other[1] = 0;
    const std::array<uint8_t, 2> version{2, 0};
    for (const auto& c : Family::GetterCases()) {
        SCOPED_TRACE(c.name);
        A none;
        A wrong;
        (void)wrong.Attach(other);
        const bool second = c.name.find("10409Compat") != std::string::npos;
        const bool compat = c.name.find("Compat") != std::string::npos &&
                            version >= (second ? Family::kSecond : Family::kFirst);
        for (A* a : {&none, &wrong}) {
            Rec r;
            r.base = other.data();
            const PIBStatus s = c.call(*a, r);
            if (c.disabled || c.name == "GetPackedValues2608") {
                EXPECT_EQ(s, PIBStatus::PIB_OUT_OF_RANGE);
            } else if (a == &none) {
                EXPECT_EQ(s, PIBStatus::PIB_NO_IMAGE);
            } else {
                EXPECT_EQ(s, compat ? kOk : PIBStatus::PIB_WRONG_VERSION);
            }
            if (s == kOk) {
                continue;
            }
            Out expected = r.before;
            if (c.clearsOnRefusal) {
                expected[0] = 0;
            }
            EXPECT_EQ(r.after, expected);
        }
    }
}

// ---- the same names at each family's offsets ---------------------------------------

// A getter both families have (under the same name, or the name of the
// field that stands at the other offset), read on a zeroed default block
// whose byte at the family's offset holds a marker. Offsets are written
// from the layouts: the same up to 11463, then Brivo's 100 lower in Oskel
// (the bit group at 15543: 113 lower).
struct CrossCase {
    const char* name;
    uint32_t brivo;
    uint32_t oskel;
    uint8_t marker;
    std::function<uint64_t(const CPIBAccessor_Brivo&)> readBrivo;
    std::function<uint64_t(const CPIBAccessor_Oskel&)> readOskel;
    uint64_t expected; // what each reads of the marker
};

template <class A, class T>
std::function<uint64_t(const A&)> Value(PIBStatus (A::*get)(T&) const)
{
    return [get](const A& a) {
        T v{};
        return (a.*get)(v) == kOk ? static_cast<uint64_t>(v) : 0xDEAD;
    };
}

// A text's place, as its offset in the block.
template <class A>
std::function<uint64_t(const A&)> TextAt(PIBStatus (A::*get)(std::string_view&) const, const uint8_t* base)
{
    return [get, base](const A& a) {
        std::string_view t;
        return (a.*get)(t) == kOk ? static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(t.data()) - base) : 0xDEAD;
    };
}

#define BOTH(Name, brivo, oskel, marker, expected)                                                           \
    CrossCase{#Name, brivo, oskel, marker, Value(&CPIBAccessor_Brivo::Name), Value(&CPIBAccessor_Oskel::Name), expected}
#define EACH(BName, OName, brivo, oskel, marker, expected)                                                   \
    CrossCase{#BName "/" #OName, brivo, oskel, marker, Value(&CPIBAccessor_Brivo::BName),                    \
              Value(&CPIBAccessor_Oskel::OName), expected}

TEST(PlainFamiliesCrossTest, EachFamilyReadsItsOwnOffsets)
{
    std::vector<uint8_t> brivo = test::BuiltBrivoPib();
    std::vector<uint8_t> oskel = test::BuiltOskelPib();
    const std::vector<uint8_t> brivoBuilt = brivo;
    const std::vector<uint8_t> oskelBuilt = oskel;
    const CrossCase kCases[] = {
        BOTH(GetByte398, 398, 398, 0x5A, 0x5A),
        BOTH(GetValue400, 400, 400, 0x5A, 0x5A),
        BOTH(GetFlag399, 399, 399, 3, 1),
        BOTH(GetByte524, 524, 524, 3, 3),
        BOTH(GetByte7656, 7656, 7656, 0x5A, 0x5A),
        BOTH(GetWord7658, 7658, 7658, 0x5A, 0x5A),
        BOTH(GetValue7992, 7992, 7992, 9, 9),
        BOTH(GetValue8008, 8008, 8008, 9, 9),
        BOTH(GetByte8048, 8048, 8048, 0x5A, 0x5A),
        BOTH(GetValue8080, 8080, 8080, 0x5A, 0x0004935A),
        BOTH(GetByte8136, 8136, 8136, 2, 2),
        BOTH(GetByte8205, 8205, 8205, 0x5A, 0x5A),
        BOTH(GetCount9406, 9406, 9406, 0x5A, 0x5A),
        BOTH(GetWord9961, 9961, 9961, 0x5A, 0x5A),
        BOTH(GetWord10029, 10029, 10029, 0x5A, 0x5A),
        BOTH(GetByte10101, 10101, 10101, 0x5A, 0x5A),
        BOTH(GetCount10248, 10248, 10248, 0x5A, 0x5A),
        BOTH(GetWord10888, 10888, 10888, 0x5A, 0x5A),
        BOTH(GetValue11354, 11354, 11354, 0x5A, 0x5A),
        BOTH(GetByte11401, 11401, 11401, 0x5A, 0x5A),
        BOTH(GetWord11410, 11410, 11410, 0x5A, 0x015A),
        // From 11464 on: 100 lower in Oskel.
        EACH(GetFlag11564, GetFlag11464, 11564, 11464, 1, 1),
        EACH(GetWord11822, GetWord11722, 11822, 11722, 0x5A, 0x5A),
        EACH(GetValue12339, GetValue12239, 12339, 12239, 0x5A, 0x5A),
        EACH(GetValue12343, GetValue12243, 12343, 12243, 0x5A, 0x5A),
        EACH(GetFlag14914, GetFlag14814, 14914, 14814, 1, 1),
        EACH(GetByte14950, GetByte14850, 14950, 14850, 2, 2),
        EACH(GetWord15049, GetWord14949, 15049, 14949, 0x5A, 0x5A),
        EACH(GetFlag15117, GetFlag15017, 15117, 15017, 1, 1),
        EACH(GetByte15118, GetByte15018, 15118, 15018, 2, 2),
        EACH(GetValue15526, GetValue15426, 15526, 15426, 0x5A, 0x5A),
        // The bit group: 113 lower.
        EACH(GetBits15543Bit0, GetBits15430Bit0, 15543, 15430, 0x01, 1),
        EACH(GetBits15543Bit7, GetBits15430Bit7, 15543, 15430, 0x80, 1),
        EACH(GetBits15544Bit0, GetBits15431Bit0, 15544, 15431, 0x01, 1),
        EACH(GetValue15559, GetValue15446, 15559, 15446, 0x5A, 0x5A),
        EACH(GetBits15569Bit0, GetBits15456Bit0, 15569, 15456, 0x01, 1),
    };
    for (const CrossCase& c : kCases) {
        SCOPED_TRACE(c.name);
        brivo = brivoBuilt;
        oskel = oskelBuilt;
        CPIBAccessor_Brivo b;
        CPIBAccessor_Oskel o;
        ASSERT_EQ(b.Attach(brivo), kOk);
        ASSERT_EQ(o.Attach(oskel), kOk);
        const uint64_t brivoBefore = c.readBrivo(b);
        const uint64_t oskelBefore = c.readOskel(o);
        brivo[c.brivo] = c.marker;
        oskel[c.oskel] = c.marker;
        EXPECT_EQ(c.readBrivo(b), c.expected);
        EXPECT_EQ(c.readOskel(o), c.expected);
        // Each reads nothing at the other's offset.
        if (c.brivo != c.oskel) {
            brivo = brivoBuilt;
            oskel = oskelBuilt;
            brivo[c.oskel] = c.marker;
            oskel[c.brivo] = c.marker;
            EXPECT_EQ(c.readBrivo(b), brivoBefore);
            EXPECT_EQ(c.readOskel(o), oskelBefore);
        }
    }

    // Texts: the place each hands out (Brivo's 64-character 14984, Oskel's
    // 32-character one of the same offset among them).
    struct TextCase {
        const char* name;
        uint32_t brivo;
        uint32_t oskel;
        uint32_t brivoLimit;
        uint32_t oskelLimit;
        std::function<uint64_t(const CPIBAccessor_Brivo&)> readBrivo;
        std::function<uint64_t(const CPIBAccessor_Oskel&)> readOskel;
    };
    const TextCase kTexts[] = {
        {"11565/11465", 11565, 11465, 256, 256, TextAt(&CPIBAccessor_Brivo::GetText11565, brivo.data()),
         TextAt(&CPIBAccessor_Oskel::GetText11465, oskel.data())},
        {"14915/14815", 14915, 14815, 32, 32, TextAt(&CPIBAccessor_Brivo::GetText14915, brivo.data()),
         TextAt(&CPIBAccessor_Oskel::GetText14815, oskel.data())},
        {"14984 in both", 14984, 14984, 64, 32, TextAt(&CPIBAccessor_Brivo::GetText14984, brivo.data()),
         TextAt(&CPIBAccessor_Oskel::GetText14984, oskel.data())},
        {"15477/15377", 15477, 15377, 48, 48, TextAt(&CPIBAccessor_Brivo::GetTimeZone15477, brivo.data()),
         TextAt(&CPIBAccessor_Oskel::GetTimeZone15377, oskel.data())},
        {"15551/15438", 15551, 15438, 7, 7, TextAt(&CPIBAccessor_Brivo::GetText15551, brivo.data()),
         TextAt(&CPIBAccessor_Oskel::GetText15438, oskel.data())},
        {"15573/15460", 15573, 15460, 65, 65, TextAt(&CPIBAccessor_Brivo::GetText15573, brivo.data()),
         TextAt(&CPIBAccessor_Oskel::GetText15460, oskel.data())},
    };
    for (const TextCase& t : kTexts) {
        SCOPED_TRACE(t.name);
        brivo = brivoBuilt;
        oskel = oskelBuilt;
        CPIBAccessor_Brivo b;
        CPIBAccessor_Oskel o;
        ASSERT_EQ(b.Attach(brivo), kOk);
        ASSERT_EQ(o.Attach(oskel), kOk);
        EXPECT_EQ(t.readBrivo(b), t.brivo);
        EXPECT_EQ(t.readOskel(o), t.oskel);
        // One character past each family's limit: 12 (read as 0xDEAD).
        std::fill_n(brivo.begin() + t.brivo, t.brivoLimit + 1, 'x');
        std::fill_n(oskel.begin() + t.oskel, t.oskelLimit + 1, 'x');
        brivo[t.brivo + t.brivoLimit + 1] = 0;
        oskel[t.oskel + t.oskelLimit + 1] = 0;
        EXPECT_EQ(t.readBrivo(b), 0xDEADu);
        EXPECT_EQ(t.readOskel(o), 0xDEADu);
        brivo[t.brivo + t.brivoLimit] = 0;
        oskel[t.oskel + t.oskelLimit] = 0;
        EXPECT_EQ(t.readBrivo(b), t.brivo);
        EXPECT_EQ(t.readOskel(o), t.oskel);
    }
}

TEST(PlainFamiliesCrossTest, TheFiveGettersThatDifferUnderOneName)
{
    std::vector<uint8_t> brivo = test::BuiltBrivoPib();
    std::vector<uint8_t> oskel = test::BuiltOskelPib();
    CPIBAccessor_Brivo b;
    CPIBAccessor_Oskel o;
    ASSERT_EQ(b.Attach(brivo), kOk);
    ASSERT_EQ(o.Attach(oskel), kOk);

    // FindEntry9407: keys below 39 in Brivo, below 34 in Oskel, each over
    // its own first entries.
    std::array<uint8_t, 8> entry{};
    brivo[9407 + 1] = 36;
    oskel[9407 + 1] = 36;
    EXPECT_EQ(b.FindEntry9407(36, entry), kOk);
    EXPECT_EQ(entry[1], 36);
    EXPECT_EQ(o.FindEntry9407(36, entry), PIBStatus::PIB_OUT_OF_RANGE);
    oskel[9407 + 1] = 33;
    EXPECT_EQ(o.FindEntry9407(33, entry), kOk);
    EXPECT_EQ(entry[0], 0);
    EXPECT_EQ(entry[1], 33);

    // GetMode8012: Brivo's two outputs, Oskel's three (the code at 8017).
    StoreLe32(brivo.data() + 8013, 3000);
    StoreLe32(oskel.data() + 8013, 3000);
    StoreLe32(brivo.data() + 8017, 24);
    StoreLe32(oskel.data() + 8017, 24);
    uint32_t mode = 9;
    uint32_t value = 0;
    uint32_t code = 0;
    ASSERT_EQ(b.GetMode8012(mode, value), kOk);
    EXPECT_EQ(value, 3000u);
    ASSERT_EQ(o.GetMode8012(mode, value, code), kOk);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(value, 3000u);
    EXPECT_EQ(code, 24u);

    // GetGroup10023: Oskel's seven values end at 10041 (Brivo reads on to
    // 10043 and 10047).
    uint16_t w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0;
    uint32_t v1 = 0, v2 = 0;
    ASSERT_EQ(o.GetGroup10023(w1, w2, w3, v1, v2, w4, w5), kOk);
    EXPECT_EQ(std::tuple(w1, w2, w3, v1, v2, w4, w5),
              std::tuple(uint16_t{500}, uint16_t{3000}, uint16_t{30000}, 120000u, 120000u, uint16_t{30000},
                         uint16_t{30000}));

    // GetText14984: 64 characters in Brivo, 32 in Oskel (above, with the
    // other texts). GetKeyMode10409Compat: {1, 9} in Brivo, {4, 1} in Oskel.
    for (const auto& [major, minor, brivoStatus, oskelStatus] :
         {std::tuple{1, 9, kOk, PIBStatus::PIB_WRONG_VERSION}, {3, 9, kOk, PIBStatus::PIB_WRONG_VERSION},
          {4, 1, kOk, kOk}, {1, 8, PIBStatus::PIB_WRONG_VERSION, PIBStatus::PIB_WRONG_VERSION}}) {
        SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor));
        brivo[0] = oskel[0] = static_cast<uint8_t>(major);
        brivo[1] = oskel[1] = static_cast<uint8_t>(minor);
        uint8_t m = 0;
        std::array<uint8_t, 16> key{};
        EXPECT_EQ(b.GetKeyMode10409Compat(m, key), brivoStatus);
        EXPECT_EQ(o.GetKeyMode10409Compat(m, key), oskelStatus);
    }
}

} // namespace
} // namespace halvex
