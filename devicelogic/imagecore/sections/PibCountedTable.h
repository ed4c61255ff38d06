#pragma once
// One counted table of a parameter block as a type: its PibTable row (count
// place and width, slots, entry size, capacity, validator, vacated form,
// full and bad-index codes, clear form) served by the accessor engine, and
// the section check over raw block bytes.
//
//   inline constexpr PibTable kMyRules = ClassifierRuleTable(1888);
//   using MyRules = PibCountedTable<kMyRules>;
//   PIBStatus AddMyRule(std::span<const uint8_t, 28> r) { return MyRules::Add(*this, r); }

#include <algorithm>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/PibTable.h"
#include "devicelogic/imagecore/sections/PibRuleValidators.h"

namespace halvex {

template <const PibTable& T>
struct PibCountedTable {
    static constexpr const PibTable& kTable = T;

    static PIBStatus Add(CPIBAccessorBase& a, std::span<const uint8_t> entry) { return a.TableAdd(T, entry); }
    static PIBStatus Set(CPIBAccessorBase& a, uint32_t index, std::span<const uint8_t> entry)
    {
        return a.TableSet(T, index, entry);
    }
    static PIBStatus Get(const CPIBAccessorBase& a, uint32_t index, std::span<uint8_t> entry)
    {
        return a.TableGet(T, index, entry);
    }
    static PIBStatus Remove(CPIBAccessorBase& a, uint32_t index) { return a.TableRemove(T, index); }
    // Clearing a table is a plain operation here: the gate first.
    static PIBStatus Clear(CPIBAccessorBase& a)
    {
        if (const PIBStatus s = a.CheckState(); s != PIBStatus::PIB_OK) {
            return s;
        }
        return a.TableClear(T);
    }
    static PIBStatus Count(const CPIBAccessorBase& a, uint32_t& count) { return a.TableCount(T, count); }
    static PIBStatus EntryAddress(const CPIBAccessorBase& a, uint32_t index, std::span<uint8_t>& entry)
    {
        return a.TableEntry(T, index, entry);
    }

    // Section check over the block: false when the table lies outside the
    // bytes given or its count is above the capacity; else each of the first
    // (count) entries must pass `rule`.
    template <class Rule>
    static bool CheckEntries(std::span<const uint8_t> block, Rule&& rule)
    {
        if (!RangeInside(T.countOffset, T.countWidth, block.size()) ||
            !RangeInside(T.firstEntry, uint64_t{T.entrySize} * T.capacity, block.size())) {
            return false;
        }
        const uint32_t count = LoadLeN(block.data() + T.countOffset, T.countWidth);
        if (count > T.capacity) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!rule(block.subspan(T.firstEntry + i * T.entrySize, T.entrySize))) {
                return false;
            }
        }
        return true;
    }
    // The same with the table's own validator (none: every entry passes).
    static bool Check(std::span<const uint8_t> block)
    {
        return CheckEntries(block, [](std::span<const uint8_t> e) { return T.valid == nullptr || T.valid(e); });
    }
};

// The pair of rule tables at `base`: the classifier-rule count (u32) at +0,
// the auto-connection count (u32) at +4, eight 28-byte classifier rules
// from +8, sixteen 100-byte auto-connection rules behind them.
inline constexpr uint32_t kClassifierRuleCapacity = 8;
inline constexpr uint32_t kAutoConnectionCapacity = 16;

constexpr PibTable ClassifierRuleTable(uint32_t base)
{
    return {"classifier rules", base, 4, base + 8, kClassifierRuleSize, kClassifierRuleCapacity,
            &IsValidClassifierRule, &ResetClassifierRule};
}

constexpr PibTable AutoConnectionTable(uint32_t base)
{
    return {"auto-connection rules", base + 4, 4, base + 8 + kClassifierRuleSize * kClassifierRuleCapacity,
            kAutoConnectionSize, kAutoConnectionCapacity, &IsValidAutoConnection, &ResetAutoConnection};
}

template <uint32_t Base>
struct PibRuleTables {
    static constexpr PibTable kClassifierSpec = ClassifierRuleTable(Base);
    static constexpr PibTable kAutoConnectionSpec = AutoConnectionTable(Base);
    using ClassifierRules = PibCountedTable<kClassifierSpec>;
    using AutoConnections = PibCountedTable<kAutoConnectionSpec>;

    // Each listed rule of both tables passes its validator.
    static bool Check(std::span<const uint8_t> block)
    {
        return ClassifierRules::Check(block) && AutoConnections::Check(block);
    }
};

} // namespace halvex
