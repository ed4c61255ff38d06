#include "devicelogic/imagecore/sections/PibRuleValidators.h"

#include <algorithm>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kEmptyClassifier = 255;
constexpr size_t kAutoClassifiers = 4;    // first classifier of an auto-connection
constexpr uint32_t kMaxAutoClassifiers = 3;

uint32_t Identifier(std::span<const uint8_t> c)
{
    return LoadLe32(c.data());
}

// The value's first four bytes little-endian, and its first two in network order.
uint32_t ValueLe32(std::span<const uint8_t> c)
{
    return LoadLe32(c.data() + 8);
}

uint32_t ValueBe16(std::span<const uint8_t> c)
{
    return (uint32_t{c[8]} << 8) | c[9];
}

bool AutoActionKnown(uint8_t action)
{
    return action <= 6 || action == 16 || InRange(action, 32, 35);
}

} // namespace

bool IsValidClassifier(std::span<const uint8_t> c)
{
    if (c.size() < kClassifierSize) {
        return false;
    }
    const uint32_t id = Identifier(c);
    const uint32_t operand = LoadLe32(c.data() + 4);
    const uint32_t v = ValueLe32(c);
    if (operand > 1 || !(id <= 15 || InRange(id, 224, 229))) {
        return false;
    }
    switch (id) {
    case 2: // VLAN user priority
        return v <= 7;
    case 3: // VLAN identifier, network order
        return ValueBe16(c) <= 4095;
    case 4: // IPv4 type of service, protocol, IPv6 traffic class
    case 5:
    case 8:
        return v <= 255;
    case 9: // IPv6 flow label
        return InRange(v, 1, 1048574);
    case 226:
        return v <= 0xFFFFFF;
    case 228:
        return operand == 0 && v == 0;
    case 229:
        return v == 0;
    default:
        return true;
    }
}

bool IsSpecialClassifier(std::span<const uint8_t> c)
{
    if (c.size() < kClassifierSize) {
        return false;
    }
    const uint32_t id = Identifier(c);
    return id == 226 || (id == 227 && c[8] == 0x88 && c[9] == 0xE1);
}

bool IsIPv6Classifier(std::span<const uint8_t> c)
{
    if (c.size() < kClassifierSize) {
        return false;
    }
    const uint32_t id = Identifier(c);
    return id == 9 || id == 10 || id == 11;
}

bool IsValidClassifierRule(std::span<const uint8_t> rule)
{
    if (rule.size() < kClassifierRuleSize) {
        return false;
    }
    const std::span<const uint8_t> classifier = rule.subspan(4, kClassifierSize);
    const uint32_t action = LoadLe32(rule.data());
    // Action 5 goes with a special classifier and only with one.
    return IsValidClassifier(classifier) && action < 16 && (action == 5) == IsSpecialClassifier(classifier);
}

bool IsValidConnSpec16(std::span<const uint8_t> spec)
{
    if (spec.size() < kConnSpecSize) {
        return false;
    }
    return LoadLe16(spec.data()) == 1 && spec[2] < 4 && spec[3] < 16 && InRange(LoadLe16(spec.data() + 4), 1, 9000) &&
           InRange(LoadLe32(spec.data() + 6), 10000, 2000000);
}

bool IsValidConnSpec34(std::span<const uint8_t> spec)
{
    return spec.size() >= kConnSpecSize && LoadLe16(spec.data()) == 2;
}

bool IsValidAutoConnection(std::span<const uint8_t> rule)
{
    if (rule.size() < kAutoConnectionSize) {
        return false;
    }
    const uint8_t action = rule[0];
    const uint8_t operand = rule[1];
    const uint32_t count = LoadLe16(rule.data() + 2);
    if (!AutoActionKnown(action) || operand > 2) {
        return false;
    }
    if (operand == 2 ? count != 0 : !InRange(count, 1, kMaxAutoClassifiers)) {
        return false;
    }
    uint32_t special = 0;
    bool ipv6 = false;
    for (uint32_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> c = rule.subspan(kAutoClassifiers + i * kClassifierSize, kClassifierSize);
        const uint32_t id = Identifier(c);
        if (!IsValidClassifier(c) || (action == 16 && (id == 224 || id == 225))) {
            return false;
        }
        special += IsSpecialClassifier(c) ? 1 : 0;
        ipv6 = ipv6 || IsIPv6Classifier(c);
    }
    const bool any = special != 0;
    const bool all = any && special == count;
    if ((any && action != 5) || (all && count > 1 && operand != 1)) {
        return false;
    }
    if (action == 5 && !(all || (any && operand == 0))) {
        return false;
    }
    if (ipv6 && action >= 32) {
        return false;
    }
    const std::span<const uint8_t> spec = rule.subspan(kConnSpecOffset, kConnSpecSize);
    if (action == 16) {
        return IsValidConnSpec16(spec);
    }
    if (action == 34 || action == 35) {
        return IsValidConnSpec34(spec);
    }
    return true;
}

void ResetClassifier(std::span<uint8_t> c)
{
    if (c.size() < kClassifierSize) {
        return;
    }
    std::fill_n(c.begin(), kClassifierSize, uint8_t{0});
    StoreLe32(c.data(), kEmptyClassifier);
}

void ResetClassifierRule(std::span<uint8_t> rule)
{
    if (rule.size() < kClassifierRuleSize) {
        return;
    }
    StoreLe32(rule.data(), 1);
    ResetClassifier(rule.subspan(4, kClassifierSize));
}

void ResetConnSpec(std::span<uint8_t> spec)
{
    if (spec.size() < kConnSpecSize) {
        return;
    }
    StoreLe16(spec.data(), 1);
    spec[2] = 2;
    spec[3] = 4;
    StoreLe16(spec.data() + 4, 0xFFFF);
    StoreLe32(spec.data() + 6, 0xFFFFFFFF);
}

void ResetAutoConnection(std::span<uint8_t> rule)
{
    if (rule.size() < kAutoConnectionSize) {
        return;
    }
    std::fill_n(rule.begin(), kAutoConnectionSize, uint8_t{0});
    rule[0] = 4;
    rule[1] = 15;
    for (uint32_t i = 0; i < kMaxAutoClassifiers; ++i) {
        ResetClassifier(rule.subspan(kAutoClassifiers + i * kClassifierSize, kClassifierSize));
    }
    ResetConnSpec(rule.subspan(kConnSpecOffset, kConnSpecSize));
}

bool CheckRangeEntry(std::span<const uint8_t> entry)
{
    if (entry.size() < kRangeEntrySize) {
        return false;
    }
    const uint32_t value8 = LoadLe16(entry.data() + 8);
    const int value10 = static_cast<int8_t>(entry[10]);
    return (value8 == 0 || InRange(value8, 2453, 10027)) && value10 >= -30 && value10 <= 30 && entry[16] <= 32;
}

void ClearRangeEntry(std::span<uint8_t> entry)
{
    std::fill_n(entry.begin(), std::min<size_t>(entry.size(), kRangeEntrySize), uint8_t{0});
}

} // namespace halvex
