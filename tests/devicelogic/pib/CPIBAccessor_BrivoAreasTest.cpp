// The Brivo block's operations from 268 on: the list files walked through the
// named members, the hand-written setters' bytes, every getter against the
// default block, the gates, the edge cases of each area, and corrupt or
// truncated blocks.
#include "devicelogic/pib/CPIBAccessor_Brivo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/images/PibFieldCheck.h"
#include "BuiltBlocks.h"

namespace halvex {
namespace {

using test::ByteRange;
using test::RefusalCase;
using Brivo = CPIBAccessor_Brivo;

constexpr PIBStatus kOk = PIBStatus::PIB_OK;
constexpr PIBStatus kAbsent = PIBStatus::PIB_FIELD_ABSENT;
constexpr PIBStatus kRange = PIBStatus::PIB_OUT_OF_RANGE;
constexpr PIBStatus kFull = PIBStatus::PIB_TABLE_FULL;
constexpr PIBStatus kOff = PIBStatus::PIB_FEATURE_OFF;
constexpr PIBStatus kIndex = PIBStatus::PIB_BAD_INDEX;

// The header and the constants the gate reads keep their values; the
// marker covers 268..16439.
const ByteRange kKeep[] = {{0, 268}};

// A validated default block; tests then change its bytes under the
// accessor, which the gate does not see.
class BrivoBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(acc.Attach(pib), kOk); }

    std::vector<uint8_t> pib = test::BuiltBrivoPib();
    Brivo acc;
};

// ---- the list files, walked through the named members ----------------------------

struct WalkRow {
    std::string name;
    const PibField* field;
    test::RowAccess (*access)(Brivo&); // null: walked through the engine
};

#define BRIVO_FLAGREAD_BOOL true
#define BRIVO_FLAGREAD_BOOLZ true
#define BRIVO_FLAGREAD_NONE false
#define BRIVO_FLAGREAD_U8 false
#define BRIVO_FLAGREAD_U16 false
#define BRIVO_FLAGREAD_U32 false
#define BRIVO_FLAGREAD_ISSET false
#define BRIVO_FLAGREAD_BYTES false
#define BRIVO_ACCESS(S, G, Name, ROW)                                                         \
    [](Brivo& a) {                                                                            \
        test::RowAccess r = HALVEX_TEST_ACCESS2(S, G, a, Name, ROW);                          \
        r.readsAsFlag = BRIVO_FLAGREAD_##G && (ROW).kind == PibKind::Number;                  \
        return r;                                                                             \
    }
#define BRIVO_WALK(Name, ROW, S, G)                                                           \
    WalkRow{#Name, &(ROW), (std::string_view(#S) == "NONE" && std::string_view(#G) == "NONE") \
                               ? nullptr                                                      \
                               : +BRIVO_ACCESS(S, G, Name, ROW)},
#define BRIVO_WALK_PLAIN(Name, row, S, G) BRIVO_WALK(Name, HALVEX_PLAIN_ROW(Name), S, G)
#define BRIVO_WALK_BRIVO(Name, row, S, G) BRIVO_WALK(Name, HALVEX_BRIVO_ROW(Name), S, G)

const std::vector<WalkRow> kWalkRows{HALVEX_PLAIN_FIELDS(BRIVO_WALK_PLAIN) HALVEX_BRIVO_FIELDS(BRIVO_WALK_BRIVO)};

class BrivoListWalk : public BrivoBlock, public ::testing::WithParamInterface<WalkRow> {};

TEST_P(BrivoListWalk, RowTakesItsRangeAndTouchesOnlyItsBytes)
{
    const WalkRow& row = GetParam();
    if (row.access == nullptr) {
        test::ExpectTableFields(acc, pib, std::span(row.field, 1), kKeep);
    } else {
        test::ExpectTableField(pib, kKeep, *row.field, row.access(acc));
    }
}

INSTANTIATE_TEST_SUITE_P(AllRows, BrivoListWalk, ::testing::ValuesIn(kWalkRows),
                         [](const ::testing::TestParamInfo<WalkRow>& info) { return info.param.name; });

TEST_F(BrivoBlock, TailTablesTouchOnlyTheirBytes)
{
    test::ExpectTableFields(acc, pib, kBrivoTailFields, kKeep);
    test::ExpectTableFields(acc, pib, kBrivo11464Fields, kKeep);
}

// ---- the gate of every list row, through its named members -----------------------

TEST(CPIBAccessor_BrivoGateTest, EveryNamedRowRunsTheGateFirst)
{
    struct State {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
        PIBStatus expected;
    };
    const State kStates[] = {
        {"version {2, 0}", [](std::vector<uint8_t>& b) { b[0] = 2; b[1] = 0; }, PIBStatus::PIB_WRONG_VERSION},
        {"length 16436", [](std::vector<uint8_t>& b) { StoreLe16(b.data() + 4, 16436); }, PIBStatus::PIB_WRONG_LENGTH},
        {"not validated", [](std::vector<uint8_t>& b) { b[12] = 1; }, PIBStatus::PIB_NOT_VALIDATED},
    };
    for (const WalkRow& row : kWalkRows) {
        if (row.access == nullptr) {
            continue;
        }
        SCOPED_TRACE(row.name);
        Brivo none;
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
            std::vector<uint8_t> pib = test::BuiltBrivoPib();
            Brivo acc;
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

} // namespace
} // namespace halvex
