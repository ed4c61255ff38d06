#pragma once
// The single fields both NVM families hold in their settings group behind a
// mode byte (Caldra from 6016, Ettrin from 7700): one list of rows relative
// to the group's base, named per family, and the operations over several of
// them that both families have. Each family's own fields stay in its list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/PibField.h"
#include "devicelogic/imagecore/sections/PibGroup6016.h"

// X(place, Caldra name, Ettrin name, row at its offset from the base, member form)
// The two bits of +1298 are ROW: Caldra sets them from bit 0 of its
// argument, Ettrin from a flag, so each family writes its own members.
#define HALVEX_GROUP6016_FIELDS(X)                                                   \
    X(R0, Mode6016, Mode7700, PibFlagCoded(0, 0x80, 0xC0), BOOL)                     \
    X(R1_7, Bit6017_7, Bit7701_7, PibBit(1, 1, 7), ROW)                              \
    X(R1_6, Bit6017_6, Bit7701_6, PibBit(1, 1, 6), ROW)                              \
    X(R1_5, Bit6017_5, Bit7701_5, PibBit(1, 1, 5), ROW)                              \
    X(R1Low, Bits6017Low, Bits7701Low, PibBits(1, 1, 0, 5, 0, 31), ROW)             \
    X(R2, Count6018, Count7702, PibNumber(2, 1, 0, 255), LOWBYTE)                    \
    X(R3, Count6019, Count7703, PibNumber(3, 1, 0, 255), LOWBYTE)                    \
    X(R1290, Word7306, Word8990, PibNumber(1290, 2, 0, 0xFFFF), WORD)                \
    X(R1292, Word7308, Word8992, PibNumber(1292, 2, 0, 0xFFFF), WORD)                \
    X(R1294, Word7310, Word8994, PibNumber(1294, 2, 0, 0xFFFF), WORD)                \
    X(R1296, Quarter7312, Quarter8996, PibQuarter(1296), ROW)                        \
    X(R1297, Quarter7313, Quarter8997, PibQuarter(1297), ROW)                        \
    X(R1298_0, Bit7314_0, Bit8998_0, PibBit(1298, 1, 0), ROW)                        \
    X(R1298_1, Bit7314_1, Bit8998_1, PibBit(1298, 1, 1), ROW)                        \
    X(R1299, Quarter7315, Quarter8999, PibQuarter(1299), NUMBER)                     \
    X(R1300, Byte7316, Byte9000, PibNumber(1300, 1, 0, 255), ROW)                    \
    X(R1301, Byte7317, Byte9001, PibNumber(1301, 1, 0, 255), ROW)                    \
    X(R1302, Flag7318, Flag9002, PibFlag(1302), ROW)                                 \
    X(R1303_0, Bit7319_0, Bit9003_0, PibBit(1303, 1, 0), BOOL)                       \
    X(R1303_1, Bit7319_1, Bit9003_1, PibBit(1303, 1, 1), BOOL)                       \
    X(R1303_2, Bit7319_2, Bit9003_2, PibBit(1303, 1, 2), BOOL)                       \
    X(R1304, Value7320, Value9004, PibNumber(1304, 4, 0, 0xFFFFFFFF), ROW)           \
    X(R1308, Value7324, Value9008, PibNumber(1308, 4, 0, 0xFFFFFFFF), ROW)           \
    X(R1312, Byte7328, Byte9012, PibNumber(1312, 1, 0, 255), LOWBYTE)                \
    X(R1313, Word7329, Word9013, PibNumber(1313, 2, 0, 0xFFFF), ROW)                 \
    X(R1315, Word7331, Word9015, PibNumber(1315, 2, 0, 0xFFFF), ROW)                 \
    X(R1317, Word7333, Word9017, PibNumber(1317, 2, 0, 0xFFFF), ROW)                 \
    X(R1319, Word7335, Word9019, PibNumber(1319, 2, 0, 0xFFFF), WORD)                \
    X(R1321, Value7337, Value9021, PibNumber(1321, 4, 0, 0xFFFFFFFF), ROW)           \
    X(R1325, Value7341, Value9025, PibNumber(1325, 4, 0, 0xFFFFFFFF), ROW)           \
    X(R1329, Word7345, Word9029, PibNumber(1329, 2, 0, 0xFFFF), ROW)                 \
    X(R1331, Word7347, Word9031, PibNumber(1331, 2, 0, 0xFFFF), ROW)                 \
    X(R1333, Word7349, Word9033, PibNumber(1333, 2, 0, 0xFFFF), ROW)                 \
    X(R1335, Word7351, Word9035, PibNumber(1335, 2, 0, 0xFFFF), ROW)                 \
    X(R1337, Word7353, Word9037, PibNumber(1337, 2, 0, 0xFFFF), WORD)                \
    X(R1341, Word7357, Word9041, PibNumber(1341, 2, 0, 0xFFFF), ROW)                 \
    X(R1343, Word7359, Word9043, PibNumber(1343, 2, 0, 0xFFFF), ROW)                 \
    X(R1345, Word7361, Word9045, PibNumber(1345, 2, 0, 0xFFFF), WORD)                \
    X(R1347, Word7363, Word9047, PibNumber(1347, 2, 0, 0xFFFF), ROW)                 \
    X(R1349, Word7365, Word9049, PibNumber(1349, 2, 0, 0xFFFF), ROW)                 \
    X(R1351, Word7367, Word9051, PibNumber(1351, 2, 0, 0xFFFF), ROW)                 \
    X(R1353, Word7369, Word9053, PibNumber(1353, 2, 0, 0xFFFF), WORD)                \
    X(R1355, Word7371, Word9055, PibNumber(1355, 2, 0, 0xFFFF), ROW)                 \
    X(R1357, Mac7373, Mac9057, PibAddress(1357), BYTES)                              \
    X(R1365, Word7381, Word9065, PibNumber(1365, 2, 0, 0xFFFF), ROW)                 \
    X(R1367, Word7383, Word9067, PibNumber(1367, 2, 0, 0xFFFF), ROW)                 \
    X(R1369, Word7385, Word9069, PibNumber(1369, 2, 0, 0xFFFF), WORD)                \
    X(R1371, Word7387, Word9071, PibNumber(1371, 2, 0, 0xFFFF), ROW)                 \
    X(R1373, Mac7389, Mac9073, PibAddress(1373), BYTES)                              \
    X(R1379, Byte7395, Byte9079, PibNumber(1379, 1, 0, 255), LOWBYTE)                \
    X(R1380, Byte7396, Byte9080, PibNumber(1380, 1, 0, 255), LOWBYTE)                \
    X(R1394, Word7410, Word9094, PibNumber(1394, 2, 0, 0xFFFF), ROW)                 \
    X(R1396, Word7412, Word9096, PibNumber(1396, 2, 0, 0xFFFF), ROW)                 \
    X(R1398, Word7414, Word9098, PibNumber(1398, 2, 0, 0xFFFF), ROW)                 \
    X(R1400, Word7416, Word9100, PibNumber(1400, 2, 0, 0xFFFF), ROW)                 \
    X(R1402, Byte7418, Byte9102, PibNumber(1402, 1, 0, 255), LOWBYTE)

#define HALVEX_GROUP6016_ENUM(place, caldra, ettrin, row, Form) place,
#define HALVEX_GROUP6016_COUNT(place, caldra, ettrin, row, Form) +1

namespace halvex {

enum class PibGroup6016Field : size_t { HALVEX_GROUP6016_FIELDS(HALVEX_GROUP6016_ENUM) };
inline constexpr size_t kGroup6016FieldCount = 0 HALVEX_GROUP6016_FIELDS(HALVEX_GROUP6016_COUNT);
// A family's rows of the list, moved to its group's base (index: the field).
using PibGroup6016Rows = std::array<PibField, kGroup6016FieldCount>;

// The group's bytes the list reaches (to +1403).
inline constexpr uint32_t kGroup6016Span = 1403;

#define HALVEX_GROUP6016_RELATIVE(place, caldra, ettrin, row, Form) ::halvex::PibNamed(#place, ::halvex::row),
inline constexpr std::array kGroup6016RelativeRows{HALVEX_GROUP6016_FIELDS(HALVEX_GROUP6016_RELATIVE)};
static_assert(PibFirstBadField(kGroup6016RelativeRows, kGroup6016Span) == kGroup6016FieldCount);
static_assert(PibFieldsDisjoint(kGroup6016RelativeRows));

// Each family's rows: the list under the family's names, moved to its base.
#define HALVEX_GROUP6016_ROW_AT(Name, row, base) ::halvex::PibNamed(#Name, ::halvex::PibShift(::halvex::row, base)),
#define HALVEX_GROUP6016_CALDRA_ROW(place, caldra, ettrin, row, Form) HALVEX_GROUP6016_ROW_AT(caldra, row, 6016)
#define HALVEX_GROUP6016_ETTRIN_ROW(place, caldra, ettrin, row, Form) HALVEX_GROUP6016_ROW_AT(ettrin, row, 7700)
inline constexpr PibGroup6016Rows kCaldraGroup6016Rows{HALVEX_GROUP6016_FIELDS(HALVEX_GROUP6016_CALDRA_ROW)};
inline constexpr PibGroup6016Rows kEttrinGroup7700Rows{HALVEX_GROUP6016_FIELDS(HALVEX_GROUP6016_ETTRIN_ROW)};

// A family's row by its place, and the list's named members on its accessor.
#define HALVEX_GROUP6016_ROW(rows, place) (rows)[static_cast<size_t>(::halvex::PibGroup6016Field::place)]
#define HALVEX_GROUP6016_CALDRA_MEMBER(place, caldra, ettrin, row, Form) \
    HALVEX_PIB_MEMBERS(caldra, HALVEX_GROUP6016_ROW(::halvex::kCaldraGroup6016Rows, place), Form)
#define HALVEX_GROUP6016_ETTRIN_MEMBER(place, caldra, ettrin, row, Form) \
    HALVEX_PIB_MEMBERS(ettrin, HALVEX_GROUP6016_ROW(::halvex::kEttrinGroup7700Rows, place), Form)

// The fields of one family's rows; records mirror the block from the first
// field they hold. Each call is one multi-field operation (the gate, every
// value tested, then all written; outputs only when all are read).
struct PibGroup6016Fields {
    using F = PibGroup6016Field;
    static constexpr const PibField& At(const PibGroup6016Rows& r, F f) { return r[static_cast<size_t>(f)]; }

    // +1: bits 7, 6, 5 and the number in bits 0..4 (low5 & 31).
    static PIBStatus SetBits(CPIBAccessorBase& a, const PibGroup6016Rows& r, bool bit7, bool bit6, bool bit5,
                             uint32_t low5);
    static PIBStatus GetBits(const CPIBAccessorBase& a, const PibGroup6016Rows& r, bool& bit7, bool& bit6,
                             bool& bit5, uint32_t& low5);
    // +1296, +1297, +1299 as stored = record bytes 0, 1, 3 (byte 2 untouched).
    static PIBStatus SetQuarterBytes(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 4> record);
    static PIBStatus GetQuarterBytes(const CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<uint8_t, 4> record);
    // +1296 and +1297 hold a / 4 and b / 4; read back 4 x each.
    static PIBStatus SetQuarters(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint32_t qa, uint32_t qb);
    static PIBStatus GetQuarters(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint32_t& qa, uint32_t& qb);
    // +1300, +1301 and the flag +1302 (read as set only when 1).
    static PIBStatus SetBytes1300(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint8_t b0, uint8_t b1, bool flag);
    static PIBStatus GetBytes1300(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint32_t& b0, uint32_t& b1,
                                  bool& flag);
    // Two rows as one pair (u32 +1304/+1308, or the u16 pairs).
    static PIBStatus SetPair(CPIBAccessorBase& a, const PibGroup6016Rows& r, F first, F second, uint32_t v1,
                             uint32_t v2);
    template <class T>
    static PIBStatus GetPair(const CPIBAccessorBase& a, const PibGroup6016Rows& r, F first, F second, T& v1, T& v2)
    {
        return a.GetFields<T, T>({&At(r, first), &At(r, second)}, v1, v2);
    }
    // +1313, +1315, +1317, u32 +1321, +1325, +1329, +1331.
    static PIBStatus SetGroup1313(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t w0, uint16_t w1,
                                  uint16_t w2, uint32_t v0, uint32_t v1, uint16_t w3, uint16_t w4);
    static PIBStatus GetGroup1313(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t& w0, uint16_t& w1,
                                  uint16_t& w2, uint32_t& v0, uint32_t& v1, uint16_t& w3, uint16_t& w4);
    // +1341, +1343, +1347.
    static PIBStatus SetGroup1341(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t w0, uint16_t w1,
                                  uint16_t w2);
    static PIBStatus GetGroup1341(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t& w0, uint16_t& w1,
                                  uint16_t& w2);
    // +1394, +1396, +1398, +1400.
    static PIBStatus SetWords1394(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t w0, uint16_t w1,
                                  uint16_t w2, uint16_t w3);
    static PIBStatus GetWords1394(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t& w0, uint16_t& w1,
                                  uint16_t& w2, uint16_t& w3);

    // Record copies (group copies): every value the record holds for its
    // fields, through the rows, as one operation; the first refusal wins.
    // One byte laid out like +1.
    static PIBStatus ApplyBits(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint8_t bits);
    // 16 bytes from +1296: the quarter bytes as stored, bits +1298, bytes
    // +1300..+1302, bit 0 of +1303, the values +1304/+1308.
    static PIBStatus ApplyRecord1296(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 16> record);
    // 21 bytes from +1312: the byte, the group 1313 and its enabling word.
    static PIBStatus ApplyRecord1312(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 21> record);
    // 6 bytes from +1333: the pair and its enabling word.
    static PIBStatus ApplyRecord1333(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 6> record);
    // 8 bytes from +1341: the group 1341 and its enabling word.
    static PIBStatus ApplyRecord1341(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 8> record);
    // 14 bytes from +1349: the pair, its enabling word, the word +1355 (the
    // record's u16 at 6) and the address +1357.
    static PIBStatus ApplyRecord1349(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 14> record);
    // 16 bytes from +1365: as 1349, and the bytes +1379, +1380.
    static PIBStatus ApplyRecord1365(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 16> record);
    // 9 bytes from +1394: the four words and the byte +1402.
    static PIBStatus ApplyRecord1394(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                     std::span<const uint8_t, 9> record);
};

} // namespace halvex

// The multi-field members of a family's group, named by the family: `rows`
// its PibGroup6016Rows, the names those of the operations on bits +1, the
// quarter bytes and quarters from +1296, the bytes +1300, the values +1304,
// the groups +1313 and +1341, the pairs +1333, +1349, +1365 and the words
// +1394.
#define HALVEX_GROUP6016_MEMBERS(rows, Bits, Bytes, Quarters, Bytes1300, Values, Group1313, Pair1333, Group1341,   \
                                 Pair1349, Pair1365, Words)                                                        \
    ::halvex::PIBStatus Set##Bits(bool bit7, bool bit6, bool bit5, uint32_t low5)                                  \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetBits(*this, rows, bit7, bit6, bit5, low5);                         \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Bits(bool& bit7, bool& bit6, bool& bit5, uint32_t& low5) const                        \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetBits(*this, rows, bit7, bit6, bit5, low5);                         \
    }                                                                                                              \
    ::halvex::PIBStatus Set##Bytes(std::span<const uint8_t, 4> record)                                             \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetQuarterBytes(*this, rows, record);                                 \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Bytes(std::span<uint8_t, 4> record) const                                             \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetQuarterBytes(*this, rows, record);                                 \
    }                                                                                                              \
    ::halvex::PIBStatus Set##Quarters(uint32_t a, uint32_t b)                                                      \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetQuarters(*this, rows, a, b);                                       \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Quarters(uint32_t& a, uint32_t& b) const                                              \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetQuarters(*this, rows, a, b);                                       \
    }                                                                                                              \
    ::halvex::PIBStatus Set##Bytes1300(uint8_t a, uint8_t b, bool flag)                                            \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetBytes1300(*this, rows, a, b, flag);                                \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Bytes1300(uint32_t& a, uint32_t& b, bool& flag) const                                 \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetBytes1300(*this, rows, a, b, flag);                                \
    }                                                                                                              \
    HALVEX_GROUP6016_PAIR(rows, Values, R1304, R1308, uint32_t)                                                    \
    ::halvex::PIBStatus Set##Group1313(uint16_t w0, uint16_t w1, uint16_t w2, uint32_t v0, uint32_t v1,            \
                                       uint16_t w3, uint16_t w4)                                                   \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetGroup1313(*this, rows, w0, w1, w2, v0, v1, w3, w4);                \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Group1313(uint16_t& w0, uint16_t& w1, uint16_t& w2, uint32_t& v0, uint32_t& v1,       \
                                       uint16_t& w3, uint16_t& w4) const                                           \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetGroup1313(*this, rows, w0, w1, w2, v0, v1, w3, w4);                \
    }                                                                                                              \
    HALVEX_GROUP6016_PAIR(rows, Pair1333, R1333, R1335, uint16_t)                                                  \
    ::halvex::PIBStatus Set##Group1341(uint16_t w0, uint16_t w1, uint16_t w2)                                      \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetGroup1341(*this, rows, w0, w1, w2);                                \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Group1341(uint16_t& w0, uint16_t& w1, uint16_t& w2) const                             \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetGroup1341(*this, rows, w0, w1, w2);                                \
    }                                                                                                              \
    HALVEX_GROUP6016_PAIR(rows, Pair1349, R1349, R1351, uint16_t)                                                  \
    HALVEX_GROUP6016_PAIR(rows, Pair1365, R1365, R1367, uint16_t)                                                  \
    ::halvex::PIBStatus Set##Words(uint16_t a, uint16_t b, uint16_t c, uint16_t d)                                 \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetWords1394(*this, rows, a, b, c, d);                                \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Words(uint16_t& a, uint16_t& b, uint16_t& c, uint16_t& d) const                       \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetWords1394(*this, rows, a, b, c, d);                                \
    }
// The entry tables' members (`Entry##n28`, `Entry##n8`) over a PibGroup6016Layout.
#define HALVEX_GROUP6016_ENTRY_MEMBERS(layout, n28, n8)                                                            \
    ::halvex::PIBStatus SetEntry##n28(const ::halvex::sGroupEntry28& entry)                                        \
    {                                                                                                              \
        return ::halvex::PibGroup6016::SetEntry28(*this, layout, entry);                                           \
    }                                                                                                              \
    ::halvex::PIBStatus GetEntry##n28(uint32_t slot, ::halvex::sGroupEntry28& entry) const                         \
    {                                                                                                              \
        return ::halvex::PibGroup6016::GetEntry28(*this, layout, slot, entry);                                     \
    }                                                                                                              \
    ::halvex::PIBStatus SetEntry##n8(uint32_t word0, uint32_t word1)                                               \
    {                                                                                                              \
        return ::halvex::PibGroup6016::SetEntry8(*this, layout, word0, word1);                                     \
    }                                                                                                              \
    ::halvex::PIBStatus FindEntry##n8(uint32_t key, ::halvex::sGroupEntry8& entry) const                           \
    {                                                                                                              \
        return ::halvex::PibGroup6016::FindEntry8(*this, layout, key, entry);                                      \
    }
// The entry copies, free functions of a family (`ApplyEntries##n28`,
// `ApplyEntries##n8`): into the block, the count and min(count, 32) (the
// layout's scan bound) entries as one operation, `applied` = that number;
// out of the given entries into records, the number copied returned.
#define HALVEX_GROUP6016_ENTRY_COPIES(Accessor, layout, n28, n8)                                                   \
    inline ::halvex::PIBStatus ApplyEntries##n28(Accessor& a, uint32_t count,                                      \
                                                 std::span<const ::halvex::PibGroup6016::Raw28> entries,           \
                                                 uint32_t& applied)                                                \
    {                                                                                                              \
        return ::halvex::PibGroup6016::ApplyEntries28(a, layout, count, entries, applied);                         \
    }                                                                                                              \
    inline uint32_t ApplyEntries##n28(Accessor&, uint32_t count,                                                   \
                                      std::span<const ::halvex::PibGroup6016::Raw28> entries,                      \
                                      std::span<::halvex::sGroupEntry28> out)                                      \
    {                                                                                                              \
        return ::halvex::PibGroup6016::CopyEntries28(layout, count, entries, out);                                 \
    }                                                                                                              \
    inline ::halvex::PIBStatus ApplyEntries##n8(Accessor& a, uint32_t count,                                       \
                                                std::span<const ::halvex::PibGroup6016::Raw8> entries,             \
                                                uint32_t& applied)                                                 \
    {                                                                                                              \
        return ::halvex::PibGroup6016::ApplyEntries8(a, layout, count, entries, applied);                          \
    }                                                                                                              \
    inline uint32_t ApplyEntries##n8(Accessor&, uint32_t count, std::span<const ::halvex::PibGroup6016::Raw8> entries, \
                                     std::span<::halvex::sGroupEntry8> out)                                        \
    {                                                                                                              \
        return ::halvex::PibGroup6016::CopyEntries8(layout, count, entries, out);                                  \
    }
#define HALVEX_GROUP6016_PAIR(rows, Name, first, second, T)                                                        \
    ::halvex::PIBStatus Set##Name(T a, T b)                                                                        \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::SetPair(*this, rows, ::halvex::PibGroup6016Field::first,              \
                                                     ::halvex::PibGroup6016Field::second, a, b);                   \
    }                                                                                                              \
    ::halvex::PIBStatus Get##Name(T& a, T& b) const                                                                \
    {                                                                                                              \
        return ::halvex::PibGroup6016Fields::GetPair(*this, rows, ::halvex::PibGroup6016Field::first,              \
                                                     ::halvex::PibGroup6016Field::second, a, b);                   \
    }
