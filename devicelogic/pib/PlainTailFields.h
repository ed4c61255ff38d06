#pragma once
// The text and list areas at the end of the plain blocks, declared once for
// both families: Oskel holds them 100 bytes lower (its bit group 113 lower).

#include <array>
#include <cstddef>
#include <string_view>

#include "devicelogic/imagecore/PibField.h"

// X(BrivoName, OskelName, BrivoOffset, OskelOffset, Kind, Arg)
// Kinds: Flag (stored 1 or 0, read as set when not 0, read false on any
// refusal); Text (Arg = character limit, the field holds Arg + 1 bytes;
// read as its place, 12 when longer); Word (u16, any); Value (u32, any);
// ValueMax (u32, 0..Arg); ByteMax (0..Arg); ByteMaxStrict (0..Arg, read
// back 12 above Arg); Block (Arg raw bytes, read as its place); BitExact1
// (bit Arg, set only by an argument whose low byte is 1); Bit (bit Arg, set
// by any non-zero argument); Value3600 (u32; 0 stores 3600 into a zero
// field and keeps any other value; read 3600 while 0).
#define HALVEX_PLAIN_TAIL_FIELDS(X)                                          \
    X(Flag11564, Flag11464, 11564, 11464, Flag, 0)                           \
    X(Text11565, Text11465, 11565, 11465, Text, 256)                         \
    X(Word11822, Word11722, 11822, 11722, Word, 0)                           \
    X(Text11824, Text11724, 11824, 11724, Text, 256)                         \
    X(Text12081, Text11981, 12081, 11981, Text, 256)                         \
    X(Flag12338, Flag12238, 12338, 12238, Flag, 0)                           \
    X(Value12339, Value12239, 12339, 12239, Value3600, 0)                    \
    X(Value12343, Value12243, 12343, 12243, Value, 0)                        \
    X(Flag12347, Flag12247, 12347, 12247, Flag, 0)                           \
    X(Flag14914, Flag14814, 14914, 14814, Flag, 0)                           \
    X(Text14915, Text14815, 14915, 14815, Text, 32)                          \
    X(Flag14948, Flag14848, 14948, 14848, Flag, 0)                           \
    X(Flag14949, Flag14849, 14949, 14849, Flag, 0)                           \
    X(Byte14950, Byte14850, 14950, 14850, ByteMaxStrict, 2)                        \
    X(Text14951, Text14851, 14951, 14851, Text, 32)                          \
    X(Text14984, Text14884, 14984, 14884, Text, 64)                          \
    X(Word15049, Word14949, 15049, 14949, Word, 0)                           \
    X(Text15051, Text14951, 15051, 14951, Text, 32)                          \
    X(Text15084, Text14984, 15084, 14984, Text, 32)                          \
    X(Flag15117, Flag15017, 15117, 15017, Flag, 0)                           \
    X(Byte15118, Byte15018, 15118, 15018, ByteMax, 2)                        \
    X(Text15119, Text15019, 15119, 15019, Text, 64)                          \
    X(Address15184, Block15084, 15184, 15084, Block, 4)                      \
    X(Address15188, Block15088, 15188, 15088, Block, 4)                      \
    X(TimeZone15477, TimeZone15377, 15477, 15377, Text, 48)                  \
    X(Value15526, Value15426, 15526, 15426, Value, 0)                        \
    X(Bits15543Bit0, Bits15430Bit0, 15543, 15430, BitExact1, 0)              \
    X(Bits15543Bit1, Bits15430Bit1, 15543, 15430, BitExact1, 1)              \
    X(Bits15543Bit2, Bits15430Bit2, 15543, 15430, BitExact1, 2)              \
    X(Bits15543Bit3, Bits15430Bit3, 15543, 15430, BitExact1, 3)              \
    X(Bits15543Bit4, Bits15430Bit4, 15543, 15430, BitExact1, 4)              \
    X(Bits15543Bit5, Bits15430Bit5, 15543, 15430, BitExact1, 5)              \
    X(Bits15543Bit6, Bits15430Bit6, 15543, 15430, BitExact1, 6)              \
    X(Bits15543Bit7, Bits15430Bit7, 15543, 15430, BitExact1, 7)              \
    X(Bits15544Bit0, Bits15431Bit0, 15544, 15431, BitExact1, 0)              \
    X(Text15551, Text15438, 15551, 15438, Text, 7)                           \
    X(Value15559, Value15446, 15559, 15446, ValueMax, 500000)                \
    X(Bits15569Bit0, Bits15456Bit0, 15569, 15456, Bit, 0)                    \
    X(Text15573, Text15460, 15573, 15460, Text, 65)

namespace halvex::plaintail {

// Row makers for the kinds above, over the engine's descriptors.
constexpr PibField Flag(uint32_t off, uint32_t) { return PibClearedOnRefusal(PibFlagNonZero(off)); }
constexpr PibField Text(uint32_t off, uint32_t limit) { return PibKeepTail(PibText(off, static_cast<uint16_t>(limit))); }
constexpr PibField Word(uint32_t off, uint32_t) { return PibNumber(off, 2, 0, 0xFFFF); }
constexpr PibField Value(uint32_t off, uint32_t) { return PibNumber(off, 4, 0, 0xFFFFFFFF); }
constexpr PibField Value3600(uint32_t off, uint32_t) { return PibZeroKeepsOr(PibNumber(off, 4, 0, 0xFFFFFFFF), 3600); }
constexpr PibField ValueMax(uint32_t off, uint32_t max) { return PibNumber(off, 4, 0, max); }
constexpr PibField ByteMax(uint32_t off, uint32_t max) { return PibNumber(off, 1, 0, max); }
constexpr PibField ByteMaxStrict(uint32_t off, uint32_t max) { return PibNumber(off, 1, 0, max); }
constexpr PibField Block(uint32_t off, uint32_t n) { return PibBytes(off, static_cast<uint16_t>(n)); }
constexpr PibField BitExact1(uint32_t off, uint32_t bit) { return PibBit(off, 1, static_cast<uint8_t>(bit)); }
constexpr PibField Bit(uint32_t off, uint32_t bit) { return PibBit(off, 1, static_cast<uint8_t>(bit)); }

} // namespace halvex::plaintail

#define HALVEX_PLAIN_TAIL_ENUM_B(nb, no, ob, oo, kind, arg) nb,
#define HALVEX_PLAIN_TAIL_ENUM_O(nb, no, ob, oo, kind, arg) no,
#define HALVEX_PLAIN_TAIL_ROW_B(nb, no, ob, oo, kind, arg) ::halvex::PibNamed(#nb, ::halvex::plaintail::kind(ob, arg)),
#define HALVEX_PLAIN_TAIL_ROW_O(nb, no, ob, oo, kind, arg) ::halvex::PibNamed(#no, ::halvex::plaintail::kind(oo, arg)),

// One setter per row, named Set + the family's field name.
#define HALVEX_PLAIN_TAIL_SETTER_Flag(Name, row, arg) \
    PIBStatus Set##Name(bool on) { return SetField(row, on); }
#define HALVEX_PLAIN_TAIL_SETTER_Text(Name, row, arg) \
    PIBStatus Set##Name(const char* text) { return SetTextField(row, text); }
#define HALVEX_PLAIN_TAIL_SETTER_Word(Name, row, arg) \
    PIBStatus Set##Name(uint16_t v) { return SetField(row, v); }
#define HALVEX_PLAIN_TAIL_SETTER_Value(Name, row, arg) \
    PIBStatus Set##Name(uint32_t v) { return SetField(row, v); }
#define HALVEX_PLAIN_TAIL_SETTER_ValueMax(Name, row, arg) \
    PIBStatus Set##Name(uint32_t v) { return SetField(row, v); }
#define HALVEX_PLAIN_TAIL_SETTER_ByteMax(Name, row, arg) \
    PIBStatus Set##Name(uint8_t v) { return SetField(row, v); }
#define HALVEX_PLAIN_TAIL_SETTER_ByteMaxStrict(Name, row, arg) HALVEX_PLAIN_TAIL_SETTER_ByteMax(Name, row, arg)
#define HALVEX_PLAIN_TAIL_SETTER_Block(Name, row, arg) \
    PIBStatus Set##Name(std::span<const uint8_t, arg> b) { return SetField(row, b); }
#define HALVEX_PLAIN_TAIL_SETTER_BitExact1(Name, row, arg) \
    PIBStatus Set##Name(uint32_t v) { return SetField(row, (v & 0xFF) == 1); }
#define HALVEX_PLAIN_TAIL_SETTER_Bit(Name, row, arg) \
    PIBStatus Set##Name(uint32_t v) { return SetField(row, v != 0); }
#define HALVEX_PLAIN_TAIL_SETTER_Value3600(Name, row, arg) \
    PIBStatus Set##Name(uint32_t v) { return SetField(row, v); }

// One getter per row, named Get + the family's field name (Block rows:
// GetAddress + the offset); Bit rows read as flags.
#define HALVEX_PLAIN_TAIL_GETTER_Flag(Name, off, row, arg) \
    PIBStatus Get##Name(bool& on) const { return GetField(row, on); }
#define HALVEX_PLAIN_TAIL_GETTER_Text(Name, off, row, arg) \
    PIBStatus Get##Name(std::string_view& text) const { return GetText(row, text); }
#define HALVEX_PLAIN_TAIL_GETTER_Word(Name, off, row, arg) \
    PIBStatus Get##Name(uint16_t& v) const { return GetNarrow(row, v); }
#define HALVEX_PLAIN_TAIL_GETTER_Value(Name, off, row, arg) \
    PIBStatus Get##Name(uint32_t& v) const { return GetField(row, v); }
#define HALVEX_PLAIN_TAIL_GETTER_ValueMax(Name, off, row, arg) HALVEX_PLAIN_TAIL_GETTER_Value(Name, off, row, arg)
#define HALVEX_PLAIN_TAIL_GETTER_ByteMax(Name, off, row, arg) \
    PIBStatus Get##Name(uint8_t& v) const { return GetNarrow(row, v); }
#define HALVEX_PLAIN_TAIL_GETTER_ByteMaxStrict(Name, off, row, arg) \
    PIBStatus Get##Name(uint8_t& v) const { return GetBoundedByte(row, v); }
#define HALVEX_PLAIN_TAIL_GETTER_Block(Name, off, row, arg) \
    PIBStatus GetAddress##off(std::span<const uint8_t>& place) const { return GetPlace(row, place); }
#define HALVEX_PLAIN_TAIL_GETTER_BitExact1(Name, off, row, arg) \
    PIBStatus Get##Name(bool& on) const { return GetField(row, on); }
#define HALVEX_PLAIN_TAIL_GETTER_Bit(Name, off, row, arg) HALVEX_PLAIN_TAIL_GETTER_BitExact1(Name, off, row, arg)
#define HALVEX_PLAIN_TAIL_GETTER_Value3600(Name, off, row, arg) HALVEX_PLAIN_TAIL_GETTER_Value(Name, off, row, arg)
