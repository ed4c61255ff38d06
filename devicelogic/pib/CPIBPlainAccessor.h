#pragma once
// What the two plain-file families (Brivo, Oskel) share on top of the engine:
// the area walk, the cross-field rule, the areas from 268 to 11463 that both
// lay out alike (their rules over a per-family parameter struct where they
// differ), and the text and list areas at the block's end, one
// implementation at each family's offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/sections/PibAddressOrName.h"
#include "devicelogic/imagecore/sections/PibCountedTable.h"
#include "devicelogic/imagecore/sections/PibFiveByteList.h"
#include "devicelogic/imagecore/sections/PibItemList.h"
#include "devicelogic/imagecore/sections/PibRangeList.h"
#include "devicelogic/imagecore/sections/PibSegmentArea.h"
#include "devicelogic/pib/PlainFields.h"

namespace halvex {

// One area of a plain block as the validator walks it; a null rule passes.
struct PlainPibArea {
    uint32_t offset;
    uint32_t size;
    bool (*rule)(std::span<const uint8_t> block);
};

// Where a family keeps the hand-written parts of its tail areas.
struct PlainTailLayout {
    uint32_t text1;                // three texts of at most 256 characters
    uint32_t text2;
    uint32_t text3;
    PibSegmentArea buffer;         // three texts sharing 2560 bytes, their lengths in front
    PibAddressOrNameLayout address; // the address-or-name field and its two entry groups
    uint32_t list1;                // first address list: 4 group counts, 10 x 20 bytes
    uint32_t list2;                // second address list: 4 group counts, 10 x 44 bytes
    uint32_t text65;               // the 65-character text the Compat twin copies
};

// Where the rules of area 7992 differ between the families.
struct PlainArea7992Rules {
    uint32_t value7992Below = 13;        // the u32 at 7992
    uint32_t mode1Min = 2453;            // the u32 at 8013 while byte 8012 is 1
    uint32_t mode1Max = 10027;
    bool code8017 = false;               // the u32 at 8017 tested with mode 1 (0..7, or even to 24)
    bool enable8046 = false;             // byte 8046 enables 8047 (at most 6); else byte 8046 at most 3
    uint32_t record8034Min = 500;        // the record's second value
};

// Where the rules of area 8200 differ between the families.
struct PlainArea8200Rules {
    uint32_t entries11 = 50;             // 11-byte entries the table holds (count 9406 at most this)
    uint32_t byte0Below = 39;            // 11-byte entry: byte 0 below this
    uint32_t byte1Below = 256;           // 11-byte entry: byte 1 below this
    uint32_t valuesWhileByte1Below = 39; // bytes 2..4 tested while byte 1 is below this
    uint32_t max9981 = 255;              // bytes 9981, 9982, 9985 at most this
    uint32_t word10027Min = 0;           // the u16 at 10027: this..60000
    uint32_t words10039Min = 0;          // 10039, 10041: 0 or this..60000
    bool extras = true;                  // 8201, 10043/10047, 10044, 10079 and the 10153 group
};

// The 8-byte search of the 11-byte table: keys below `keys`, the first
// min(count, keys) entries looked at.
struct PlainEntries9407 {
    uint32_t capacity = 50;
    uint32_t keys = 39;
};

class CPIBPlainAccessor : public CPIBAccessorBase {
public:
    static constexpr uint32_t kSharedBufferSize = 2560;
    static constexpr uint32_t kTextLimit = 256;
    static constexpr uint32_t kAddressListEntries = 10;
    static constexpr uint32_t kList1EntrySize = 20;
    static constexpr uint32_t kList2EntrySize = 44;
    static constexpr uint32_t kListHeaderSize = 4;

    // The header rule both families share: MAC, bytes 244..246, the NID's
    // level bits, and byte 257 while byte 256 is 1.
    [[nodiscard]] static bool HeaderRule(std::span<const uint8_t> block);
    // Texts 1..3 of at most 256 characters, the buffer lengths at most 2560.
    [[nodiscard]] static bool TextAreaRule(std::span<const uint8_t> block, const PlainTailLayout& layout);
    // Bit 12 of the u16 at 8084 set, byte 256 and byte 257 both 1: the part
    // of the cross-field refusal the families share.
    [[nodiscard]] static bool CrossFieldCommonPart(std::span<const uint8_t> block);
    // The four group counts of an address list at `counts` add up to at most
    // 10; false when they lie outside the block.
    [[nodiscard]] static bool ListCountsFit(std::span<const uint8_t> block, size_t counts);
    // False at the first area that fails its rule or lies outside the block.
    [[nodiscard]] static bool WalkAreas(std::span<const uint8_t> block, std::span<const PlainPibArea> areas);

    // The rules of the four areas up to 11463 that the families lay out
    // differently.
    struct OwnRules {
        bool (*rule2572)(std::span<const uint8_t>);
        bool (*rule7992)(std::span<const uint8_t>);
        bool (*rule8200)(std::span<const uint8_t>);
        bool (*rule10888)(std::span<const uint8_t>);
    };
    // A family's areas in the validator's order: from the header to 11463
    // (the shared rules and the family's four), then its own from 11464.
    template <size_t N>
    static constexpr std::array<PlainPibArea, 18 + N> AreaTable(const OwnRules& own,
                                                                const std::array<PlainPibArea, N>& tail)
    {
        std::array<PlainPibArea, 18 + N> all{{
            {12, 256, &HeaderRule},
            {268, 128, &Rule268},
            {396, 96, nullptr},
            {492, 32, nullptr},
            {524, 2048, &Rule524},
            {2572, 4927, own.rule2572},
            {7499, 193, &Rule7499},
            {7692, 128, &Rule7692},
            {7820, 44, &Rule7820},
            {7864, 128, &Rule7864},
            {7992, 64, own.rule7992},
            {8056, 16, nullptr},
            {8072, 64, &Rule8072},
            {8136, 64, &Rule8136},
            {8200, 2048, own.rule8200},
            {10248, 640, &Rule10248},
            {10888, 512, own.rule10888},
            {11400, 64, &Rule11400},
        }};
        for (size_t i = 0; i < N; ++i) {
            all[18 + i] = tail[i];
        }
        return all;
    }

    // Header variants both families have.
    using CPIBAccessorBase::SetFlag247;
    using CPIBAccessorBase::IsFlag247Set;
    using CPIBAccessorBase::SetFlag265;
    using CPIBAccessorBase::GetFlag265;

    // Area rules both families share (each false when its bytes lie
    // outside the block); the families' area tables name them.
    // Group 268: passes while byte 268 is not 1; else bytes 269..275 and
    // the first (byte 277, as stored) 7-byte entries must be valid.
    [[nodiscard]] static bool Rule268(std::span<const uint8_t> block);
    // Levels, rates, both rule tables (counts above their capacity fail)
    // and the count at 2384.
    [[nodiscard]] static bool Rule524(std::span<const uint8_t> block);
    // The block rule (only while byte 7511 is not 0); the count at 7552 is
    // tested directly, at most 32.
    [[nodiscard]] static bool Rule7499(std::span<const uint8_t> block);
    [[nodiscard]] static bool Rule7692(std::span<const uint8_t> block);
    [[nodiscard]] static bool Rule7820(std::span<const uint8_t> block);
    [[nodiscard]] static bool Rule7864(std::span<const uint8_t> block);
    [[nodiscard]] static bool Rule7992(std::span<const uint8_t> block, const PlainArea7992Rules& rules);
    // The 20-byte record at 8026: off (low 4 bits of byte 0 clear), or byte
    // 1 in 1..100 and the u32 values at +4, +8, +12 in 1000, secondMin and
    // 1000 up to 14400000.
    [[nodiscard]] static bool IsValidRecord8026(std::span<const uint8_t> record, uint32_t secondMin);
    [[nodiscard]] static bool Rule8072(std::span<const uint8_t> block);
    [[nodiscard]] static bool Rule8136(std::span<const uint8_t> block);
    [[nodiscard]] static bool Rule8200(std::span<const uint8_t> block, const PlainArea8200Rules& rules);
    // The 5-byte list (count 1..32), the key mode and the range list.
    [[nodiscard]] static bool Rule10248(std::span<const uint8_t> block);
    [[nodiscard]] static bool Rule11400(std::span<const uint8_t> block);
    // The serial-line limits: speed 300..921600, 7 or 8 data bits, parity
    // at most 2, 1 or 2 stop bits, flag at most 1.
    [[nodiscard]] static bool SerialFits(uint32_t speed, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
                                         uint8_t flag);

    // A 7-byte entry: byte 0 neither 0 nor 255, then a MAC that is not multicast.
    [[nodiscard]] static bool IsValidEntry7(std::span<const uint8_t> entry);
    // Where the tables of these areas live.
    static constexpr uint32_t kRuleTables = 552;
    using RuleTables = PibRuleTables<kRuleTables>;
    static constexpr PibTable kList278{"entries 278", 277, 1, 278, 7, 8, &IsValidEntry7, nullptr,
                                        PIBStatus::PIB_TABLE_FULL, PIBStatus::PIB_BAD_INDEX, PibTableClear::KeepEntries};
    static constexpr PibTable kList2385{"values 2385", 2384, 1, 2385, 2, 8, nullptr, nullptr,
                                         PIBStatus::PIB_TABLE_FULL, PIBStatus::PIB_BAD_INDEX, PibTableClear::KeepEntries};
    static constexpr PibFiveByteList kList10248{10248, 1, PIBStatus::PIB_BAD_INDEX};
    static constexpr PibRangeList kRangeList{10426};
    static constexpr uint32_t kItemEntrySize = 68;
    static constexpr PibTable kTable10938 = ItemListTable(10938, 11142, kItemEntrySize);
    static constexpr PibTable kTable11144 = ItemListTable(11144, 11348, kItemEntrySize);

    // The single fields of 268..11463 from the shared list.
    HALVEX_PLAIN_FIELDS(HALVEX_PLAIN_MEMBER)

    // Group 268: every operation but enable and disable gives 11 while
    // byte 268 is not 1 (after the gate, before any other test).
    PIBStatus EnableGroup268();
    PIBStatus DisableGroup268();
    PIBStatus SetByte269(uint8_t v) { return SetGroupField(HALVEX_PLAIN_ROW(Byte269), v); }
    PIBStatus GetByte269(uint8_t& v) const { return GetGroupField(HALVEX_PLAIN_ROW(Byte269), v); }
    PIBStatus SetMac270(std::span<const uint8_t, 6> mac);
    PIBStatus GetMac270(std::span<uint8_t, 6> mac) const;
    // Only the argument's low 4 bits are stored.
    PIBStatus SetByte276(uint32_t v) { return SetGroupField(HALVEX_PLAIN_ROW(Byte276), v & 0x0Fu); }
    PIBStatus GetByte276(uint8_t& v) const { return GetGroupField(HALVEX_PLAIN_ROW(Byte276), v); }
    PIBStatus GetCount277(uint8_t& v) const { return GetGroupField(HALVEX_PLAIN_ROW(Count277), v); }
    // Full (8): 10, before the entry test; an invalid entry: 8.
    PIBStatus AddEntry278(std::span<const uint8_t, 7> entry);
    PIBStatus AddMacEntry278(uint8_t byte0, std::span<const uint8_t, 6> mac);
    // The count to 0; the entries stay in place.
    PIBStatus ClearEntries278();
    // 12 at or beyond min(count, 8).
    PIBStatus GetEntry278(uint32_t index, std::span<uint8_t, 7> entry) const;

    // Area 396.
    // 409 (0..1) and 410 (0..31) together, each the argument's low byte.
    PIBStatus SetBytes409(uint32_t a, uint32_t b);
    PIBStatus GetBytes409(uint8_t& a, uint8_t& b) const;
    // The stored values only while their switch (414, 415) is 1, else the
    // values the device then uses.
    PIBStatus GetWord416(uint16_t& v) const { return GetSwitched(HALVEX_PLAIN_ROW(Word416), 414, 24576, v); }
    PIBStatus GetWord418(uint16_t& v) const { return GetSwitched(HALVEX_PLAIN_ROW(Word418), 414, 5861, v); }
    PIBStatus GetByte421(uint8_t& v) const { return GetSwitched(HALVEX_PLAIN_ROW(Byte421), 414, 2, v); }
    PIBStatus GetByte422(uint16_t& v) const { return GetSwitched(HALVEX_PLAIN_ROW(Byte422), 414, 128, v); }
    PIBStatus GetByte423(uint16_t& v) const { return GetSwitched(HALVEX_PLAIN_ROW(Byte423), 414, 0, v); }
    PIBStatus GetWord424(uint16_t& v) const { return GetSwitched(HALVEX_PLAIN_ROW(Word424), 415, 0, v); }
    PIBStatus GetWord426(uint16_t& v) const { return GetSwitched(HALVEX_PLAIN_ROW(Word426), 415, 0, v); }

    // Area 524. Rates: index (its low byte) 0..3.
    PIBStatus SetValue528(uint32_t index, uint32_t v) { return SetElement(HALVEX_PLAIN_ROW(Value528), index & 0xFFu, v); }
    PIBStatus GetValue528(uint8_t index, uint32_t& v) const { return GetElement(HALVEX_PLAIN_ROW(Value528), index, v); }
    // Two maps of eight 2-bit priorities (low: bits 0..15, high: 16..31):
    // an index above 7 or a priority above 3 gives 8.
    PIBStatus SetPairLow548(uint8_t index, uint8_t priority) { return SetMapHalf(0, index, priority); }
    PIBStatus SetPairHigh548(uint8_t index, uint8_t priority) { return SetMapHalf(1, index, priority); }
    PIBStatus GetPairLow548(uint8_t slot, uint8_t& priority) const { return GetMapHalf(0, slot, priority); }
    PIBStatus GetPairHigh548(uint8_t slot, uint8_t& priority) const { return GetMapHalf(1, slot, priority); }
    using ClassifierRule = std::span<const uint8_t, kClassifierRuleSize>;
    using AutoConnection = std::span<const uint8_t, kAutoConnectionSize>;
    PIBStatus AddEntry560(ClassifierRule rule) { return RuleTables::ClassifierRules::Add(*this, rule); }
    PIBStatus SetEntry560(uint32_t index, ClassifierRule rule) { return RuleTables::ClassifierRules::Set(*this, index, rule); }
    PIBStatus RemoveEntry560(uint32_t index) { return RuleTables::ClassifierRules::Remove(*this, index); }
    PIBStatus ClearEntries560() { return RuleTables::ClassifierRules::Clear(*this); }
    PIBStatus GetEntry560(uint32_t index, std::span<uint8_t, kClassifierRuleSize> rule) const
    {
        return RuleTables::ClassifierRules::Get(*this, index, rule);
    }
    PIBStatus AddEntry784(AutoConnection rule) { return RuleTables::AutoConnections::Add(*this, rule); }
    PIBStatus SetEntry784(uint32_t index, AutoConnection rule) { return RuleTables::AutoConnections::Set(*this, index, rule); }
    PIBStatus RemoveEntry784(uint32_t index) { return RuleTables::AutoConnections::Remove(*this, index); }
    PIBStatus ClearEntries784() { return RuleTables::AutoConnections::Clear(*this); }
    PIBStatus GetEntry784(uint32_t index, std::span<uint8_t, kAutoConnectionSize> rule) const
    {
        return RuleTables::AutoConnections::Get(*this, index, rule);
    }
    PIBStatus AddEntry2385(uint16_t v);
    // The count to 0; the values stay in place.
    PIBStatus ClearEntries2385() { return PibCountedTable<kList2385>::Clear(*this); }
    // The list's capacity, 8.
    PIBStatus GetCapacity2384(uint8_t& capacity) const;
    PIBStatus GetEntry2385(uint32_t index, uint16_t& v) const;

    // Area 7499.
    PIBStatus SetArea7499Block(std::span<const uint8_t, 192> block);
    PIBStatus GetArea7499BlockAddress(std::span<const uint8_t>& block) const;
    // 0 when the block rule holds, 1 when it does not.
    PIBStatus IsArea7499BlockValid() const;
    // min(n, 32) values with their count (n is never doubled).
    PIBStatus SetWords7556(uint32_t n, std::span<const uint16_t> values);
    PIBStatus SetBytes7624(uint32_t n, std::span<const uint8_t> bytes);
    // A stored count above 32 gives 12, nothing written.
    PIBStatus GetWords7556(uint32_t& count, std::span<uint16_t, 32> values) const;
    PIBStatus GetBytes7624(uint32_t& count, std::span<uint8_t, 32> bytes) const;

    // Area 7692: the key with its presence word, the period with its enable.
    PIBStatus SetKey7700(std::span<const uint8_t, 16> key);
    PIBStatus ClearKey7700() { return SetField(HALVEX_PLAIN_ROW(Flag7696), false); }
    // 8 while the u32 at 7696 is not 1.
    PIBStatus GetKey7700(std::span<uint8_t, 16> key) const;
    // Enabling needs 2..1440; disabling stores 0 and 1440.
    PIBStatus SetValue7720(bool enable, uint32_t period);

    // Area 7820 and 7864: the disabled operations give 8 before any gate.
    static PIBStatus SetValue7824(uint32_t) { return Disabled(); }
    static PIBStatus GetValue7824(uint32_t&) { return Disabled(); }
    static PIBStatus SetPair7829(bool, uint8_t, uint8_t) { return Disabled(); }
    static PIBStatus GetPair7829(uint8_t&, uint8_t&) { return Disabled(); }
    static PIBStatus SetEntry7844(uint32_t, uint8_t) { return Disabled(); }
    static PIBStatus GetEntry7844(uint32_t, uint8_t&) { return Disabled(); }
    static PIBStatus SetByte7929(uint8_t) { return Disabled(); }
    static PIBStatus GetByte7929(uint8_t&) { return Disabled(); }
    static PIBStatus SetEntryPair7930(uint32_t, uint8_t, uint8_t) { return Disabled(); }
    static PIBStatus SetEntry7930(uint32_t, uint8_t) { return Disabled(); }
    static PIBStatus GetDefault7930(uint32_t, uint8_t&) { return Disabled(); }
    static PIBStatus GetEntryPair7930(uint32_t, uint8_t&, uint8_t&) { return Disabled(); }
    static PIBStatus GetEntry7930(uint32_t, uint8_t&) { return Disabled(); }
    // 256 2-bit values from 7865: value e in word e / 16.
    PIBStatus SetPair7865(uint8_t e, uint8_t v) { return SetMapField(HALVEX_PLAIN_ROW(Map7865), e, v); }
    PIBStatus GetPair7865(uint8_t selector, uint8_t& v) const;
    // 100..1000, with the u32 at 7970 set to 1; read 1 while that is not 1.
    PIBStatus SetValue7974(uint32_t v);
    PIBStatus GetValue7974(uint32_t& v) const;

    // Areas 7992 to 8136.
    PIBStatus SetByte8022(uint32_t index, uint32_t v) { return SetElement(HALVEX_PLAIN_ROW(Byte8022), index, v); }
    PIBStatus GetByte8022(uint32_t index, uint32_t& v) const { return GetElement(HALVEX_PLAIN_ROW(Byte8022), index, v); }
    // The value goes to 8060 when `first`, else to 8064.
    PIBStatus SetValue8060Or8064(bool first, uint32_t v);
    PIBStatus GetValue8060Or8064(uint8_t select, uint32_t& v) const;
    // Bits 3, 4, 5 with their values: enabling refuses a zero value;
    // disabling clears the bit and still stores the values.
    PIBStatus SetOption8084Bit3(bool on, uint32_t a, uint32_t b);
    PIBStatus SetOption8084Bit4(bool on, uint32_t v);
    PIBStatus SetOption8084Bit5(bool on, uint32_t a, uint32_t b);
    PIBStatus GetOption8084Bit3(bool& on, uint32_t& a, uint32_t& b) const;
    PIBStatus GetOption8084Bit4(bool& on, uint32_t& v) const;
    PIBStatus GetOption8084Bit5(bool& on, uint32_t& a, uint32_t& b) const;
    static PIBStatus SetOption8084Bit9(bool) { return Disabled(); }
    static PIBStatus GetOption8084Bit9(bool&) { return Disabled(); }
    // Code `field` (0..3) of the u16 `index` (0..3) at 8106: the values 1,
    // 3, 7, 15, 31, 63 stored as 0..5; read back as the value, 8 above 5.
    PIBStatus SetMask8106(uint32_t field, uint32_t index, uint32_t value);
    PIBStatus GetMask8106(uint32_t field, uint32_t index, uint32_t& value) const;
    PIBStatus SetByte8114(uint32_t index, uint8_t v) { return SetElement(HALVEX_PLAIN_ROW(Byte8114), index, v); }
    PIBStatus GetByte8114(uint32_t index, uint32_t& v) const { return GetElement(HALVEX_PLAIN_ROW(Byte8114), index, v); }
    // All three non-zero; read back 8 (nothing written) when any is 0.
    PIBStatus SetTriple8118(uint8_t a, uint8_t b, uint8_t c);
    PIBStatus GetTriple8118(uint8_t& a, uint8_t& b, uint8_t& c) const;
    // Each at most 100, the sum at most 100 (also when read back).
    PIBStatus SetPercentages8123(uint32_t a, uint32_t b);
    PIBStatus GetPercentages8123(uint32_t& a, uint32_t& b) const;
    PIBStatus SetOptionalPair8159(bool enable, uint16_t a, uint16_t b)
    {
        return SetOptionalPair(HALVEX_PLAIN_ROW(Flag8158), HALVEX_PLAIN_ROW(Word8159), HALVEX_PLAIN_ROW(Word8161),
                               enable, a, b);
    }
    // Both values whenever the gate passes; 1 while byte 8158 is not 1.
    PIBStatus GetOptionalPair8159(uint16_t& a, uint16_t& b) const
    {
        return GetOptionalPair(HALVEX_PLAIN_ROW(Flag8158), HALVEX_PLAIN_ROW(Word8159), HALVEX_PLAIN_ROW(Word8161),
                               a, b);
    }

    // Area 8200: the groups both families have.
    PIBStatus SetGroup9987(uint8_t a, uint8_t b, uint8_t c, bool flag);
    PIBStatus GetGroup9987(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& flag) const;
    PIBStatus SetPair9992(uint32_t a, uint32_t b);
    PIBStatus GetPair9992(uint32_t& a, uint32_t& b) const;
    PIBStatus SetPair10051(uint16_t a, uint16_t b) { return SetWords(HALVEX_PLAIN_ROW(Word10051), HALVEX_PLAIN_ROW(Word10053), a, b); }
    PIBStatus GetPair10051(uint16_t& a, uint16_t& b) const { return GetWords(HALVEX_PLAIN_ROW(Word10051), HALVEX_PLAIN_ROW(Word10053), a, b); }
    PIBStatus SetPair10095(uint16_t a, uint16_t b) { return SetWords(HALVEX_PLAIN_ROW(Word10095), HALVEX_PLAIN_ROW(Word10097), a, b); }
    PIBStatus GetPair10095(uint16_t& a, uint16_t& b) const { return GetWords(HALVEX_PLAIN_ROW(Word10095), HALVEX_PLAIN_ROW(Word10097), a, b); }
    PIBStatus SetPair10124(uint16_t a, uint16_t b) { return SetWords(HALVEX_PLAIN_ROW(Word10124), HALVEX_PLAIN_ROW(Word10126), a, b); }
    PIBStatus GetPair10124(uint16_t& a, uint16_t& b) const { return GetWords(HALVEX_PLAIN_ROW(Word10124), HALVEX_PLAIN_ROW(Word10126), a, b); }
    // The first 26 bytes of the 30-byte entry; an index of 40 or more: 8.
    PIBStatus GetEntry8206(uint8_t index, std::span<uint8_t, 26> entry) const;

    // Area 10248.
    // The count and the entry's number are the arguments' low bytes.
    PIBStatus SetEntries10249(uint32_t n, std::span<const sFiveByteEntry> entries)
    {
        return kList10248.SetEntries(*this, n & 0xFFu, entries);
    }
    PIBStatus SetEntry10249(uint32_t number, uint8_t byte0, uint16_t word1, uint8_t byte3, uint8_t byte4)
    {
        return kList10248.SetEntry(*this, number & 0xFFu, {byte0, word1, byte3, byte4});
    }
    // The count byte and that many entries; a stored count above 32: 12.
    PIBStatus GetEntries10249(uint8_t& count, std::span<sFiveByteEntry, 32> entries) const;
    PIBStatus GetEntry10249(uint8_t number, uint8_t& byte0, uint16_t& word1, uint8_t& byte3, uint8_t& byte4) const
    {
        return kList10248.GetEntry(*this, number, byte0, word1, byte3, byte4);
    }
    // Mode 0..3; a non-zero mode stores the key, mode 0 zeroes it and byte 10820.
    PIBStatus SetKeyMode10409(uint8_t mode, std::span<const uint8_t, 16> key) { return SetKeyMode(kKeyMode10409, mode, key, PibGate::State); }
    PIBStatus SetKeyMode10409Compat(uint8_t mode, std::span<const uint8_t, 16> key) { return SetKeyMode(kKeyMode10409, mode, key, PibGate::SecondMinimum); }
    PIBStatus GetKeyMode10409(uint8_t& mode, std::span<uint8_t, 16> key) const { return GetKeyModeNarrow(mode, key, PibGate::State); }
    PIBStatus GetKeyMode10409Compat(uint8_t& mode, std::span<uint8_t, 16> key) const { return GetKeyModeNarrow(mode, key, PibGate::SecondMinimum); }
    // True is refused while the key mode is 0.
    PIBStatus SetFlag10820(bool on) { return SetKeyModeFlag(kKeyMode10409, on, PibGate::State); }
    PIBStatus SetFlag10820Compat(bool on) { return SetKeyModeFlag(kKeyMode10409, on, PibGate::SecondMinimum); }
    using RangeEntry = std::span<const uint8_t, kRangeEntrySize>;
    PIBStatus AddEntry10436(RangeEntry entry, bool setFlag) { return kRangeList.AddFull(*this, entry, setFlag); }
    PIBStatus SetEntry10436(uint32_t index, RangeEntry entry) { return kRangeList.SetFull(*this, index, entry); }
    PIBStatus RemoveEntry10436(uint32_t index) { return kRangeList.Remove(*this, index); }
    PIBStatus ClearEntries10436() { return kRangeList.Clear(*this); }
    PIBStatus GetEntry10436(uint32_t index, std::span<uint8_t, kRangeEntrySize> entry) const
    {
        return kRangeList.Get(*this, index, entry);
    }
    // Only while byte 10426 is 1 and a listed entry starts with a, b.
    PIBStatus SetPair10427(uint32_t a, uint32_t b) { return kRangeList.Select(*this, Pair(a, b)); }
    // 12 while both words are 0.
    PIBStatus GetPair10427(std::span<uint8_t, 8> pair) const { return kRangeList.GetSelected(*this, pair); }

    // Area 10888: the two tables of three 68-byte entries (full and a bad
    // index 8; a clear keeps the entries; an address is a span over the entry).
    using ItemEntry = std::span<const uint8_t, kItemEntrySize>;
    PIBStatus AddEntry10938(ItemEntry e) { return PibCountedTable<kTable10938>::Add(*this, e); }
    PIBStatus ClearEntries10938() { return PibCountedTable<kTable10938>::Clear(*this); }
    PIBStatus GetEntryAddress10938(uint32_t index, std::span<uint8_t>& entry) const
    {
        return PibCountedTable<kTable10938>::EntryAddress(*this, index, entry);
    }
    PIBStatus GetEntry10938(std::span<uint8_t, kItemEntrySize> entry, uint32_t index) const
    {
        return PibCountedTable<kTable10938>::Get(*this, index, entry);
    }
    PIBStatus AddEntry11144(ItemEntry e) { return PibCountedTable<kTable11144>::Add(*this, e); }
    PIBStatus ClearEntries11144() { return PibCountedTable<kTable11144>::Clear(*this); }
    PIBStatus GetEntryAddress11144(uint32_t index, std::span<uint8_t>& entry) const
    {
        return PibCountedTable<kTable11144>::EntryAddress(*this, index, entry);
    }
    PIBStatus GetEntry11144(std::span<uint8_t, kItemEntrySize> entry, uint32_t index) const
    {
        return PibCountedTable<kTable11144>::Get(*this, index, entry);
    }
    PIBStatus IsWord10888Zero() const { return IsWord10888Equal(0); }
    PIBStatus IsWord10888Equal(uint16_t value) const { return IsFieldEqual(HALVEX_PLAIN_ROW(Word10888), value); }

    // Area 11400.
    // Refuses a multicast, all-zero or reserved (00:B0:52:00:00:01..03) MAC.
    PIBStatus SetMac11402(std::span<const uint8_t, 6> mac);
    // n (signed) above 1 refused; a and b stored.
    PIBStatus SetPair11412(uint16_t a, uint16_t b, int32_t n);
    PIBStatus GetPair11412(uint16_t& a, uint16_t& b) const;
    // The gate's status, else 8 outside the serial-line limits, else 0.
    PIBStatus CheckSerialRecord(uint32_t speed, uint8_t dataBits, uint8_t parity, uint8_t stopBits, uint8_t flag) const;
    // Record n (0..2: 11420, 11432, 11444); any failure of the check,
    // the gate's included, gives 8.
    PIBStatus SetSerial(uint32_t n, uint32_t speed, uint8_t dataBits, uint8_t parity, uint8_t stopBits, uint8_t flag);
    PIBStatus GetSerial(uint32_t n, uint32_t& speed, uint8_t& dataBits, uint8_t& parity, uint8_t& stopBits,
                        uint8_t& flag) const;
    PIBStatus SetSerial11420(uint32_t s, uint8_t d, uint8_t p, uint8_t b, uint8_t f) { return SetSerial(0, s, d, p, b, f); }
    PIBStatus SetSerial11432(uint32_t s, uint8_t d, uint8_t p, uint8_t b, uint8_t f) { return SetSerial(1, s, d, p, b, f); }
    PIBStatus SetSerial11444(uint32_t s, uint8_t d, uint8_t p, uint8_t b, uint8_t f) { return SetSerial(2, s, d, p, b, f); }
    PIBStatus GetSerial11420(uint32_t& s, uint8_t& d, uint8_t& p, uint8_t& b, uint8_t& f) const { return GetSerial(0, s, d, p, b, f); }
    PIBStatus GetSerial11432(uint32_t& s, uint8_t& d, uint8_t& p, uint8_t& b, uint8_t& f) const { return GetSerial(1, s, d, p, b, f); }
    PIBStatus GetSerial11444(uint32_t& s, uint8_t& d, uint8_t& p, uint8_t& b, uint8_t& f) const { return GetSerial(2, s, d, p, b, f); }

protected:
    CPIBPlainAccessor(const PibFamily& family, const PlainTailLayout& layout)
        : CPIBAccessorBase(family), m_layout(&layout)
    {
    }

    static constexpr PIBStatus Disabled() { return PIBStatus::PIB_OUT_OF_RANGE; }

    // The builders' first test: 5 without a block, 7 when the buffer is
    // shorter than the family's length (nothing is written then), else 0.
    PIBStatus CanBuild() const;
    // The builders' step after the clear: bytes 0..11 zero but the version
    // (bytes 0, 1) and the family's length, and the block marked valid
    // without a validation, so that the setters' gate passes.
    void WriteFamilyConstants();
    // A whole table's place in the block and its length, behind the gate.
    PIBStatus GetTablePlace(uint32_t offset, uint32_t width, std::span<const uint8_t>& place, uint32_t& length) const;
    // Builder steps both families write alike (the block is attached, long
    // enough and marked valid); each gives the first refusal of its setters.
    // The header (the reserved MAC written directly), area 524, the record
    // values of 7499, area 7692, the fields of 7820 behind disabled setters,
    // and area 7864.
    PIBStatus WriteDefaultsTo7991();
    // Area 8136: selector 0, flags off, a zero key, the pair 15, 4 stored
    // and then disabled.
    PIBStatus WriteDefaults8136();
    // Areas 10248 (one 5-byte entry) and 11400, written directly.
    void WriteDefaults10248();
    void WriteDefaults11400();
    static constexpr KeyModeRows kKeyMode10409{&HALVEX_PLAIN_ROW(KeyMode10409), &HALVEX_PLAIN_ROW(Key10410),
                                               &HALVEX_PLAIN_ROW(Flag10820)};
    static std::array<uint8_t, 8> Pair(uint32_t a, uint32_t b);

    // The gate, then 11 while byte 268 is not 1.
    PIBStatus GroupGate() const;
    PIBStatus SetGroupField(const PibField& f, uint32_t v);
    // After the gate: a group address is out of range, any other is written.
    PIBStatus SetUnicastMac(PIBStatus gate, const PibField& f, std::span<const uint8_t, 6> mac);
    PIBStatus GetGroupField(const PibField& f, uint8_t& v) const;
    template <class T>
    PIBStatus GetSwitched(const PibField& f, uint32_t switchOffset, uint32_t fallback, T& out) const
    {
        uint32_t on = 0;
        if (const PIBStatus s = GetField(PibNumber(switchOffset, 1, 0, 255), on); s != PIBStatus::PIB_OK) {
            return s;
        }
        if (on == 1) {
            return GetNarrow(f, out);
        }
        out = static_cast<T>(fallback);
        return PIBStatus::PIB_OK;
    }
    PIBStatus SetMapHalf(uint32_t half, uint8_t index, uint8_t priority);
    PIBStatus GetMapHalf(uint32_t half, uint8_t slot, uint8_t& priority) const;
    PIBStatus SetWords(const PibField& first, const PibField& second, uint16_t a, uint16_t b);
    PIBStatus GetWords(const PibField& first, const PibField& second, uint16_t& a, uint16_t& b) const;
    PIBStatus GetKeyModeNarrow(uint8_t& mode, std::span<uint8_t, 16> key, PibGate gate) const;
    // The 11-byte entry at the index in a's low byte; index at or beyond
    // the capacity: 10.
    PIBStatus SetEntry11(const PlainEntries9407& table, uint32_t a, uint32_t b);
    // The first 8 bytes of the first of min(count, keys) entries whose byte
    // 1 is `key`; a key of `keys` or more, or none found: 8.
    PIBStatus FindEntry11(const PlainEntries9407& table, uint8_t key, std::span<uint8_t, 8> entry) const;
    // The first 26 bytes of a 30-byte entry at the index; 40 or more: 10.
    PIBStatus SetEntry30(uint32_t index, std::span<const uint8_t, 26> bytes);

    // Read side of the tail: a byte above its row's max (12), a field's
    // place, a place from `offset` to the end of its area.
    PIBStatus GetBoundedByte(const PibField& f, uint8_t& v) const;
    PIBStatus GetPlace(const PibField& f, std::span<const uint8_t>& place) const;
    PIBStatus GetAreaPlace(uint32_t offset, uint32_t areaEnd, std::span<const uint8_t>& place) const;
    PIBStatus GetList(uint32_t offset, std::span<uint8_t, 4> counts, std::span<uint8_t> entries) const;

    // A caller's text of at most the row's limit (looked at no further than
    // one past it); a null text is refused (8).
    PIBStatus SetTextField(const PibField& f, const char* text);
    // Raw copies of an address list: 4 group counts and the entry bytes.
    PIBStatus SetList(uint32_t offset, std::span<const uint8_t, 4> counts, std::span<const uint8_t> entries);
    // The Compat twin of the 65-character text: exactly 65 bytes, as given.
    PIBStatus SetText65Compat(std::span<const uint8_t, 65> bytes);

    const PlainTailLayout& Layout() const { return *m_layout; }

private:
    const PlainTailLayout* m_layout;
};

} // namespace halvex
