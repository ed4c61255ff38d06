#pragma once
// Validity rules and empty forms of the classifier rules, auto-connection
// rules and range entries that several families keep in their blocks.

#include <cstddef>
#include <cstdint>
#include <span>

namespace halvex {

inline constexpr uint32_t kClassifierSize = 24;     // identifier, operand, 16 value bytes
inline constexpr uint32_t kClassifierRuleSize = 28; // action, classifier
inline constexpr uint32_t kAutoConnectionSize = 100;
inline constexpr uint32_t kConnSpecOffset = 76;     // the connection part of an auto-connection
inline constexpr uint32_t kConnSpecSize = 10;
inline constexpr uint32_t kRangeEntrySize = 24;
inline constexpr uint32_t kRangeKeySize = 8;

// Each rule takes the bytes of one item and is false when they are fewer
// than the item's size; each reset writes nothing to a span that small.
[[nodiscard]] bool IsValidClassifier(std::span<const uint8_t> classifier);
// Identifier 226, or 227 with the HomePlug AV EtherType 88 E1 as value.
[[nodiscard]] bool IsSpecialClassifier(std::span<const uint8_t> classifier);
[[nodiscard]] bool IsIPv6Classifier(std::span<const uint8_t> classifier);
[[nodiscard]] bool IsValidClassifierRule(std::span<const uint8_t> rule);
[[nodiscard]] bool IsValidAutoConnection(std::span<const uint8_t> rule);
// Over the connection part (bytes 76..85 of an auto-connection rule).
[[nodiscard]] bool IsValidConnSpec16(std::span<const uint8_t> spec);
[[nodiscard]] bool IsValidConnSpec34(std::span<const uint8_t> spec);
void ResetClassifier(std::span<uint8_t> classifier);
void ResetClassifierRule(std::span<uint8_t> rule);
// The filler of an unused slot: operand 15 makes it fail the validator.
void ResetAutoConnection(std::span<uint8_t> rule);
void ResetConnSpec(std::span<uint8_t> spec);

// Value 8 (u16) 0 or 2453..10027, value 10 (signed byte) -30..30, value 16
// at most 32; the other bytes are free.
[[nodiscard]] bool CheckRangeEntry(std::span<const uint8_t> entry);
void ClearRangeEntry(std::span<uint8_t> entry);

} // namespace halvex
