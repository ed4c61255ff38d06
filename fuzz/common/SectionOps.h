#pragma once
// What the section-1792 family targets share: the check that a place an
// accessor handed out lies inside its block, and the rule-table and
// range-list calls whose reach depends on stored counts and keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/FuzzInput.h"
#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace fuzz {

inline void CheckInside(const halvex::CPIBAccessorBase& acc, const uint8_t* p, size_t n)
{
    const std::span<uint8_t> b = acc.Block();
    FUZZ_CHECK(n == 0 || (p >= b.data() && p + n <= b.data() + b.size()), "a place handed out lies outside the block");
}

// `buf` is scratch for the rules read; `key` selects a range entry.
template <class Accessor>
void RuleAndRangeOps(Accessor& acc, std::array<uint8_t, 100>& buf, const std::array<uint8_t, 8>& key)
{
    (void)acc.GetClassifierRule(7, std::span<uint8_t, 28>(buf.data(), 28));
    (void)acc.GetAutoConnection(15, buf);
    (void)acc.RemoveClassifierRule(0);
    (void)acc.RemoveAutoConnection(3);
    (void)acc.SelectRangeEntry(key);
    (void)acc.RemoveRangeEntry(1);
}

} // namespace fuzz
