#include "devicelogic/imagecore/sections/PibRuleValidators.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {
namespace {

struct Classifier {
    uint32_t id = 0;
    uint32_t operand = 0;
    std::vector<uint8_t> value{};
};

void PutClassifier(uint8_t* p, const Classifier& c)
{
    StoreLe32(p, c.id);
    StoreLe32(p + 4, c.operand);
    std::copy(c.value.begin(), c.value.end(), p + 8);
}

std::array<uint8_t, kClassifierRuleSize> Rule(uint32_t action, const Classifier& c)
{
    std::array<uint8_t, kClassifierRuleSize> r{};
    StoreLe32(r.data(), action);
    PutClassifier(r.data() + 4, c);
    return r;
}

struct Spec {
    uint16_t kind = 0;
    uint8_t b78 = 0;
    uint8_t b79 = 0;
    uint16_t w80 = 0;
    uint32_t v82 = 0;
};

std::array<uint8_t, kAutoConnectionSize> Auto(uint8_t action, uint8_t operand, std::vector<Classifier> cs,
                                              Spec spec = {}, int count = -1)
{
    std::array<uint8_t, kAutoConnectionSize> r{};
    r[0] = action;
    r[1] = operand;
    StoreLe16(r.data() + 2, static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(cs.size())));
    for (size_t i = 0; i < cs.size(); ++i) {
        PutClassifier(r.data() + 4 + 24 * i, cs[i]);
    }
    StoreLe16(r.data() + 76, spec.kind);
    r[78] = spec.b78;
    r[79] = spec.b79;
    StoreLe16(r.data() + 80, spec.w80);
    StoreLe32(r.data() + 82, spec.v82);
    return r;
}

const Classifier kEther{227, 0, {0x88, 0xE1}};
const Spec kGood16{1, 3, 15, 9000, 10000};

// Classifier, classifier-rule and auto-connection verdicts in one table.
struct Verdict {
    const char* name;
    std::vector<uint8_t> bytes;
    bool (*rule)(std::span<const uint8_t>);
    bool valid;
};

template <size_t N>
std::vector<uint8_t> V(const std::array<uint8_t, N>& a)
{
    return {a.begin(), a.end()};
}

std::vector<uint8_t> C(const Classifier& c)
{
    std::vector<uint8_t> b(kClassifierSize);
    PutClassifier(b.data(), c);
    return b;
}

TEST(PibRuleValidatorsTest, Verdicts)
{
    const Verdict kCases[] = {
        {"id 3, value 0F FF", C({3, 0, {0x0F, 0xFF}}), &IsValidClassifier, true},
        {"id 3, value 10 00", C({3, 0, {0x10, 0x00}}), &IsValidClassifier, false},
        {"id 2, value 7", C({2, 0, {7}}), &IsValidClassifier, true},
        {"id 2, value 8", C({2, 0, {8}}), &IsValidClassifier, false},
        {"id 9, value 0", C({9, 0, {0}}), &IsValidClassifier, false},
        {"id 9, value 1048574", C({9, 0, {0xFE, 0xFF, 0x0F}}), &IsValidClassifier, true},
        {"id 226, 24 bits", C({226, 0, {0xFF, 0xFF, 0xFF}}), &IsValidClassifier, true},
        {"id 226, 25 bits", C({226, 0, {0, 0, 0, 1}}), &IsValidClassifier, false},
        {"id 228, operand 1", C({228, 1, {}}), &IsValidClassifier, false},
        {"id 229, value 1", C({229, 0, {1}}), &IsValidClassifier, false},
        {"id 16", C({16, 0, {}}), &IsValidClassifier, false},
        {"id 230", C({230, 0, {}}), &IsValidClassifier, false},
        {"operand 2", C({0, 2, {}}), &IsValidClassifier, false},
        {"empty form 255", C({255, 0, {}}), &IsValidClassifier, false},
        {"a short span", std::vector<uint8_t>(23), &IsValidClassifier, false},
        {"227 88 E1 with action 5", V(Rule(5, kEther)), &IsValidClassifierRule, true},
        {"227 88 E1 with action 1", V(Rule(1, kEther)), &IsValidClassifierRule, false},
        {"226 with action 0", V(Rule(0, {226, 0, {}})), &IsValidClassifierRule, false},
        {"action 5 without a special classifier", V(Rule(5, {1, 0, {}})), &IsValidClassifierRule, false},
        {"action 16", V(Rule(16, {1, 0, {}})), &IsValidClassifierRule, false},
        {"action 15, id 12", V(Rule(15, {12, 0, {}})), &IsValidClassifierRule, true},
        {"auto 16 with id 224", V(Auto(16, 0, {{224, 0, {}}}, kGood16)), &IsValidAutoConnection, false},
        {"auto 16 with id 12 and spec", V(Auto(16, 0, {{12, 0, {}}}, kGood16)), &IsValidAutoConnection, true},
        {"auto 16, word 80 above 9000", V(Auto(16, 0, {{12, 0, {}}}, {1, 3, 15, 9001, 10000})),
         &IsValidAutoConnection, false},
        {"auto 16, kind 2", V(Auto(16, 0, {{12, 0, {}}}, {2, 3, 15, 9000, 10000})), &IsValidAutoConnection, false},
        {"auto 32 with id 10", V(Auto(32, 0, {{10, 0, {}}})), &IsValidAutoConnection, false},
        {"auto 6 with id 10", V(Auto(6, 0, {{10, 0, {}}})), &IsValidAutoConnection, true},
        {"auto 34 kind 2", V(Auto(34, 2, {}, {2})), &IsValidAutoConnection, true},
        {"auto 35 kind 1", V(Auto(35, 2, {}, {1})), &IsValidAutoConnection, false},
        {"operand 2 with a classifier", V(Auto(0, 2, {{1, 0, {}}})), &IsValidAutoConnection, false},
        {"operand 0 without one", V(Auto(0, 0, {})), &IsValidAutoConnection, false},
        {"count 4", V(Auto(0, 0, {{1, 0, {}}}, {}, 4)), &IsValidAutoConnection, false},
        {"action 7", V(Auto(7, 0, {{1, 0, {}}})), &IsValidAutoConnection, false},
        {"special needs action 5", V(Auto(0, 0, {kEther})), &IsValidAutoConnection, false},
        {"one special, action 5", V(Auto(5, 0, {kEther})), &IsValidAutoConnection, true},
        {"two special, operand 0", V(Auto(5, 0, {kEther, kEther})), &IsValidAutoConnection, false},
        {"two special, operand 1", V(Auto(5, 1, {kEther, kEther})), &IsValidAutoConnection, true},
        {"some special, operand 0", V(Auto(5, 0, {kEther, {1, 0, {}}})), &IsValidAutoConnection, true},
        {"some special, operand 1", V(Auto(5, 1, {kEther, {1, 0, {}}})), &IsValidAutoConnection, false},
        {"action 5, none special", V(Auto(5, 0, {{1, 0, {}}})), &IsValidAutoConnection, false},
    };
    for (const Verdict& c : kCases) {
        EXPECT_EQ(c.rule(c.bytes), c.valid) << c.name;
    }
    EXPECT_TRUE(IsSpecialClassifier(C(kEther)));
    EXPECT_FALSE(IsSpecialClassifier(C({227, 0, {0x88, 0xE2}})));
    EXPECT_TRUE(IsIPv6Classifier(C({11, 0, {}})));
    EXPECT_FALSE(IsIPv6Classifier(C({12, 0, {}})));
}

TEST(PibRuleValidatorsTest, EmptyFormsFailTheirRules)
{
    std::array<uint8_t, kClassifierRuleSize> rule{};
    rule.fill(0xEE);
    ResetClassifierRule(rule);
    EXPECT_EQ(V(rule), V(Rule(1, {255, 0, {}})));
    EXPECT_FALSE(IsValidClassifierRule(rule));

    std::array<uint8_t, kAutoConnectionSize> autoRule{};
    autoRule.fill(0xEE);
    ResetAutoConnection(autoRule);
    std::array<uint8_t, kAutoConnectionSize> expected = Auto(4, 15, {{255, 0, {}}, {255, 0, {}}, {255, 0, {}}},
                                                             {1, 2, 4, 0xFFFF, 0xFFFFFFFF}, 0);
    EXPECT_EQ(V(autoRule), V(expected));
    EXPECT_FALSE(IsValidAutoConnection(autoRule)); // operand 15: a filler, not a rule

    std::array<uint8_t, 4> tooShort{1, 2, 3, 4};
    ResetAutoConnection(tooShort);
    EXPECT_EQ(tooShort, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST(PibRuleValidatorsTest, RangeEntries)
{
    struct Case {
        uint16_t value8;
        uint8_t value10;
        uint8_t value16;
        bool valid;
    };
    const Case kCases[] = {
        {0, 0, 0, true},    {2452, 0, 0, false}, {2453, 0, 0, true},  {10027, 0, 32, true},
        {10028, 0, 0, false}, {0, 0xE2, 0, true}, {0, 0xE1, 0, false}, {0, 30, 0, true},
        {0, 31, 0, false},  {0, 0, 33, false},
    };
    for (const Case& c : kCases) {
        std::array<uint8_t, kRangeEntrySize> e{};
        e.fill(0x55);
        StoreLe16(e.data() + 8, c.value8);
        e[10] = c.value10;
        e[16] = c.value16;
        EXPECT_EQ(CheckRangeEntry(e), c.valid) << c.value8 << " " << int(c.value10) << " " << int(c.value16);
    }
    std::array<uint8_t, kRangeEntrySize> e{};
    e.fill(0x55);
    ClearRangeEntry(e);
    EXPECT_EQ(e, (std::array<uint8_t, kRangeEntrySize>{}));
}

} // namespace
} // namespace halvex
