#pragma once
// The single fields both NVM families hold in their settings group behind a
// mode word (Caldra from 7552, Ettrin from 9236) and the flags 512 bytes
// after it: one list of rows relative to the group's base, named per
// family, and the operations over them that both families have.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/PibField.h"
#include "devicelogic/imagecore/sections/PibCountedTable.h"
#include "devicelogic/imagecore/sections/PibGroup7552.h"

// X(place, Caldra name, Ettrin name, row at its offset from the base, member form)
#define HALVEX_GROUP7552_FIELDS(X)                                                  \
    X(R0, Mode7552, Mode9236, PibNumber(0, 2, 0, 0xFFFF), ROW)                      \
    X(R2, Block7554, Block9238, PibBytes(2, 48), BYTES)                             \
    X(R294, Value7846, Value9530, PibNumber(294, 4, 5000, 0xFFFFFFFF), NUMBER)      \
    X(R298, Value7850, Value9534, PibNumber(298, 4, 0, 0xFFFFFFFF), NUMBER)         \
    X(R302_0, Bit7854_0, Bit9538_0, PibBit(302, 4, 0), FLAG)                        \
    X(R302_1, Bit7854_1, Bit9538_1, PibBit(302, 4, 1), BOOL)                        \
    X(R306, Byte7858, Byte9542, PibNumber(306, 1, 0, 255), LOWBYTE)                 \
    X(R307, Byte7859, Byte9543, PibNumber(307, 1, 0, 255), LOWBYTE)                 \
    X(R308, Word7860, Word9544, PibNumber(308, 2, 0, 0xFFFF), WORD)                 \
    X(R512, Flag8064, Flag9748, PibFlagNonZero(512), BOOL)                          \
    X(R513, Flag8065, Flag9749, PibFlagNonZero(513), BOOL)                          \
    X(R514, Flag8066, Flag9750, PibFlagNonZero(514), BOOL)

#define HALVEX_GROUP7552_ENUM(place, caldra, ettrin, row, Form) place,
#define HALVEX_GROUP7552_COUNT(place, caldra, ettrin, row, Form) +1
#define HALVEX_GROUP7552_RELATIVE(place, caldra, ettrin, row, Form) ::halvex::PibNamed(#place, ::halvex::row),
// Each family's rows: the list under the family's names, moved to its base.
#define HALVEX_GROUP7552_ROW_AT(Name, row, base) ::halvex::PibNamed(#Name, ::halvex::PibShift(::halvex::row, base)),
#define HALVEX_GROUP7552_CALDRA_ROW(place, caldra, ettrin, row, Form) HALVEX_GROUP7552_ROW_AT(caldra, row, 7552)
#define HALVEX_GROUP7552_ETTRIN_ROW(place, caldra, ettrin, row, Form) HALVEX_GROUP7552_ROW_AT(ettrin, row, 9236)
// A family's row by its place, and the list's named members on its accessor.
#define HALVEX_GROUP7552_ROW(rows, place) (rows)[static_cast<size_t>(::halvex::PibGroup7552Field::place)]
#define HALVEX_GROUP7552_CALDRA_MEMBER(place, caldra, ettrin, row, Form) \
    HALVEX_PIB_MEMBERS(caldra, HALVEX_GROUP7552_ROW(::halvex::kCaldraGroup7552Rows, place), Form)
#define HALVEX_GROUP7552_ETTRIN_MEMBER(place, caldra, ettrin, row, Form) \
    HALVEX_PIB_MEMBERS(ettrin, HALVEX_GROUP7552_ROW(::halvex::kEttrinGroup9236Rows, place), Form)

namespace halvex {

enum class PibGroup7552Field : size_t { HALVEX_GROUP7552_FIELDS(HALVEX_GROUP7552_ENUM) };
inline constexpr size_t kGroup7552FieldCount = 0 HALVEX_GROUP7552_FIELDS(HALVEX_GROUP7552_COUNT);
using PibGroup7552Rows = std::array<PibField, kGroup7552FieldCount>;

inline constexpr std::array kGroup7552RelativeRows{HALVEX_GROUP7552_FIELDS(HALVEX_GROUP7552_RELATIVE)};
static_assert(PibFirstBadField(kGroup7552RelativeRows, 515) == kGroup7552FieldCount);
static_assert(PibFieldsDisjoint(kGroup7552RelativeRows));
inline constexpr PibGroup7552Rows kCaldraGroup7552Rows{HALVEX_GROUP7552_FIELDS(HALVEX_GROUP7552_CALDRA_ROW)};
inline constexpr PibGroup7552Rows kEttrinGroup9236Rows{HALVEX_GROUP7552_FIELDS(HALVEX_GROUP7552_ETTRIN_ROW)};

struct PibGroup7552Fields {
    static constexpr const PibField& At(const PibGroup7552Rows& r, PibGroup7552Field f)
    {
        return r[static_cast<size_t>(f)];
    }
    // 0, 512, 2048, 8192 or 32768; else 8.
    static PIBStatus SetMode(CPIBAccessorBase& a, const PibGroup7552Rows& r, uint16_t mode);
    static PIBStatus GetMode(const CPIBAccessorBase& a, const PibGroup7552Rows& r, uint16_t& mode);
    // Status 0 when the stored mode equals `mode`, else 1.
    static PIBStatus IsMode(const CPIBAccessorBase& a, const PibGroup7552Rows& r, uint16_t mode);
    // The three flag bytes as given (the single flags store 1 or 0).
    static PIBStatus SetFlags(CPIBAccessorBase& a, const PibGroup7552Rows& r, std::span<const uint8_t, 3> flags);
    static PIBStatus GetFlags(const CPIBAccessorBase& a, const PibGroup7552Rows& r, std::span<uint8_t, 3> flags);
};

} // namespace halvex

// The members of the mode word, named by the family (`Mode##n`), over its rows.
#define HALVEX_GROUP7552_MODE_MEMBERS(rows, n)                                                                     \
    ::halvex::PIBStatus SetMode##n(uint16_t mode) { return ::halvex::PibGroup7552Fields::SetMode(*this, rows, mode); } \
    ::halvex::PIBStatus GetMode##n(uint16_t& mode) const                                                           \
    {                                                                                                              \
        return ::halvex::PibGroup7552Fields::GetMode(*this, rows, mode);                                           \
    }                                                                                                              \
    ::halvex::PIBStatus IsMode##n##Off() const { return ::halvex::PibGroup7552Fields::IsMode(*this, rows, 0); }    \
    ::halvex::PIBStatus IsMode##n(uint16_t mode) const                                                             \
    {                                                                                                              \
        return ::halvex::PibGroup7552Fields::IsMode(*this, rows, mode);                                            \
    }
// The three flag bytes together (`Flags##n`).
#define HALVEX_GROUP7552_FLAGS_MEMBERS(rows, n)                                                                    \
    ::halvex::PIBStatus SetFlags##n(std::span<const uint8_t, 3> flags)                                             \
    {                                                                                                              \
        return ::halvex::PibGroup7552Fields::SetFlags(*this, rows, flags);                                         \
    }                                                                                                              \
    ::halvex::PIBStatus GetFlags##n(std::span<uint8_t, 3> flags) const                                             \
    {                                                                                                              \
        return ::halvex::PibGroup7552Fields::GetFlags(*this, rows, flags);                                         \
    }
// A list of three 40-byte entries (`List##n`, over the PibTable `table`):
// full and a bad index give 8; a clear keeps the entries; an entry's place
// is a span over it (empty, with 8, past the count).
#define HALVEX_GROUP7552_LIST_MEMBERS(table, n)                                                                    \
    ::halvex::PIBStatus AddToList##n(std::span<const uint8_t, ::halvex::kGroup7552EntrySize> entry)                \
    {                                                                                                              \
        return ::halvex::PibCountedTable<table>::Add(*this, entry);                                                \
    }                                                                                                              \
    ::halvex::PIBStatus ClearList##n() { return ::halvex::PibCountedTable<table>::Clear(*this); }                  \
    ::halvex::PIBStatus GetList##n##Count(uint32_t& count) const                                                   \
    {                                                                                                              \
        return ::halvex::PibCountedTable<table>::Count(*this, count);                                              \
    }                                                                                                              \
    ::halvex::PIBStatus GetList##n##Entry(std::span<uint8_t, ::halvex::kGroup7552EntrySize> entry, uint32_t index) const \
    {                                                                                                              \
        return ::halvex::PibCountedTable<table>::Get(*this, index, entry);                                         \
    }                                                                                                              \
    ::halvex::PIBStatus GetList##n##EntryAddress(std::span<uint8_t>& entry, uint32_t index) const                  \
    {                                                                                                              \
        return ::halvex::PibCountedTable<table>::EntryAddress(*this, index, entry);                                \
    }
