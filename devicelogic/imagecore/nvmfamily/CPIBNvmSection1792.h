#pragma once
// Section 1792 that the Caldra and Ettrin blocks share at the same offsets:
// four levels, four bounded values and one more, three flags, a byte, two
// maps of 2-bit fields and the two rule tables at 1888.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/nvmfamily/CPIBNvmGeneralFields.h"
#include "devicelogic/imagecore/sections/PibCountedTable.h"

namespace halvex {

// Plain fields of 1792..1887: name, row, member form.
#define HALVEX_NVM_SECTION1792_FIELDS(X)                                        \
    X(Byte1792, PibNumber(1792, 1, 0, 3), LOWBYTE)                              \
    X(Byte1793, PibNumber(1793, 1, 0, 3), LOWBYTE)                              \
    X(Byte1794, PibNumber(1794, 1, 0, 3), LOWBYTE)                              \
    X(Byte1795, PibNumber(1795, 1, 0, 3), LOWBYTE)                              \
    X(Value1796, PibTimes(PibNumber(1796, 4, 10000, 65000000), 4, 4), ROW)      \
    X(Value1812, PibNumber(1812, 4, 300000, 2000000), NUMBER)                   \
    X(Flag1816, PibFlag(1816), FLAG)                                            \
    X(Flag1817, PibFlag(1817), FLAG)                                            \
    X(Flag1818, PibFlag(1818), FLAG)                                            \
    X(Byte1819, PibNumber(1819, 1, 0, 255), ROW)                                \
    X(Map1820, PibMap(1820, 4), ROW)                                            \
    X(Map1824, PibMap(1824, 64), ROW)

enum class NvmSection1792Field : size_t { HALVEX_NVM_SECTION1792_FIELDS(HALVEX_PIB_ENUM) };
inline constexpr std::array kNvmSection1792Fields{HALVEX_NVM_SECTION1792_FIELDS(HALVEX_PIB_ROW)};
static_assert(PibFirstBadField(kNvmSection1792Fields, 1888) == kNvmSection1792Fields.size());
static_assert(PibFieldsDisjoint(kNvmSection1792Fields));

#define HALVEX_NVM_SECTION1792_ROW(Name)                                                           \
    ::halvex::kNvmSection1792Fields[static_cast<size_t>(::halvex::NvmSection1792Field::Name)]
#define HALVEX_NVM_SECTION1792_MEMBER(Name, row, Form) HALVEX_PIB_MEMBERS(Name, HALVEX_NVM_SECTION1792_ROW(Name), Form)

class CPIBNvmSection1792 : public CPIBNvmGeneralFields {
public:
    static constexpr uint32_t kRuleTables = 1888;
    using RuleTables = PibRuleTables<kRuleTables>;
    using ClassifierRules = RuleTables::ClassifierRules;
    using AutoConnections = RuleTables::AutoConnections;
    using ClassifierRule = std::span<const uint8_t, kClassifierRuleSize>;
    using AutoConnection = std::span<const uint8_t, kAutoConnectionSize>;

    HALVEX_NVM_SECTION1792_FIELDS(HALVEX_NVM_SECTION1792_MEMBER)

    // Index (its low byte, so 256 passes as 0) 0..3.
    PIBStatus SetValue1796(uint32_t index, uint32_t v) { return SetElement(Row(NvmSection1792Field::Value1796), index & 0xFFu, v); }
    PIBStatus GetValue1796(uint32_t index, uint32_t& v) const { return GetElement(Row(NvmSection1792Field::Value1796), index, v); }
    // Any byte; read as valid only when 0..3: out is written in both cases,
    // with status 1 above 3.
    PIBStatus SetByte1819(uint8_t v) { return SetField(Row(NvmSection1792Field::Byte1819), v); }
    PIBStatus GetByte1819(uint32_t& v) const;
    // Sixteen 2-bit fields in the u32 at 1820: the low set is fields 0..7,
    // the high set 8..15; index above 7 or value above 3 gives 8.
    PIBStatus SetMap1820Low(uint8_t index, uint8_t value) { return SetMapHalf(0, index, value); }
    PIBStatus SetMap1820High(uint8_t index, uint8_t value) { return SetMapHalf(1, index, value); }
    PIBStatus GetMap1820Low(uint8_t index, uint32_t& value) const { return GetMapHalf(0, index, value); }
    PIBStatus GetMap1820High(uint8_t index, uint32_t& value) const { return GetMapHalf(1, index, value); }
    // 256 2-bit fields in the sixteen words from 1824.
    PIBStatus SetMap1824(uint8_t index, uint8_t value) { return SetMapField(Row(NvmSection1792Field::Map1824), index, value); }
    PIBStatus GetMap1824(uint8_t index, uint32_t& value) const { return GetMapField(Row(NvmSection1792Field::Map1824), index, value); }

    // The rule tables: full 10, a bad index 12, an invalid rule 8; a removed
    // rule's slot gets the empty form, a clear zeroes every slot.
    PIBStatus AddClassifierRule(ClassifierRule rule) { return ClassifierRules::Add(*this, rule); }
    PIBStatus SetClassifierRule(uint32_t index, ClassifierRule rule) { return ClassifierRules::Set(*this, index, rule); }
    PIBStatus RemoveClassifierRule(uint32_t index) { return ClassifierRules::Remove(*this, index); }
    PIBStatus ClearClassifierRules() { return ClassifierRules::Clear(*this); }
    // The count's low byte.
    PIBStatus GetClassifierRuleCount(uint8_t& count) const { return CountLowByte(RuleTables::kClassifierSpec, count); }
    PIBStatus GetClassifierRule(uint32_t index, std::span<uint8_t, kClassifierRuleSize> rule) const
    {
        return ClassifierRules::Get(*this, index, rule);
    }
    PIBStatus AddAutoConnection(AutoConnection rule) { return AutoConnections::Add(*this, rule); }
    PIBStatus SetAutoConnection(uint32_t index, AutoConnection rule) { return AutoConnections::Set(*this, index, rule); }
    PIBStatus RemoveAutoConnection(uint32_t index) { return AutoConnections::Remove(*this, index); }
    PIBStatus ClearAutoConnections() { return AutoConnections::Clear(*this); }
    PIBStatus GetAutoConnectionCount(uint8_t& count) const { return CountLowByte(RuleTables::kAutoConnectionSpec, count); }
    PIBStatus GetAutoConnection(uint32_t index, std::span<uint8_t, kAutoConnectionSize> rule) const
    {
        return AutoConnections::Get(*this, index, rule);
    }

protected:
    using CPIBNvmGeneralFields::CPIBNvmGeneralFields;

    static constexpr const PibField& Row(NvmSection1792Field f) { return kNvmSection1792Fields[static_cast<size_t>(f)]; }

private:
    PIBStatus SetMapHalf(uint32_t half, uint8_t index, uint8_t value);
    PIBStatus GetMapHalf(uint32_t half, uint8_t index, uint32_t& value) const;
    PIBStatus CountLowByte(const PibTable& t, uint8_t& count) const;
};

} // namespace halvex
