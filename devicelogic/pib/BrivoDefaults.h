#pragma once
// The defaults of Brivo area 8200 as provider/apply pairs: a provider builds
// one default record or table in local storage and hands it to the apply
// routine it is given; a table provider also copies its rows into a caller's
// array instead, writing nothing into a block.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

class CPIBAccessor_Brivo;

// A default record: the writes of its fields' setters, as one operation.
using BrivoRecordApply = PIBStatus (*)(CPIBAccessor_Brivo& a, std::span<const PibWrite> record);
PIBStatus ApplyBrivoRecord(CPIBAccessor_Brivo& a, std::span<const PibWrite> record);

// 9981 = 80, 9982 = 120, 9985 = 152, flags 9983/9984 off, 9986 on, 9987..9990
// = 20, 5, 5, 1, bit 0 of 9991 clear, 9992 = 10240, 9996 = 1024000.
PIBStatus ProvideRecord9981(CPIBAccessor_Brivo& a, BrivoRecordApply apply);
// Switch 10029 = 2 with the record at 10023, 10044 = 0.
PIBStatus ProvideRecord10023(CPIBAccessor_Brivo& a, BrivoRecordApply apply);
PIBStatus ProvideRecord10051(CPIBAccessor_Brivo& a, BrivoRecordApply apply);
PIBStatus ProvideRecord10073(CPIBAccessor_Brivo& a, BrivoRecordApply apply);
// The option byte 8201 = 6 (bits 5..7 clear).
PIBStatus ProvideBits8201(CPIBAccessor_Brivo& a, BrivoRecordApply apply);
PIBStatus ProvideRecord10095(CPIBAccessor_Brivo& a, BrivoRecordApply apply);
PIBStatus ProvideRecord10124(CPIBAccessor_Brivo& a, BrivoRecordApply apply);
PIBStatus ProvideRecord10153(CPIBAccessor_Brivo& a, BrivoRecordApply apply);

// Table rows as their setters take them: the record of SetEntry8206 (index
// word, then the entry) and the two words of SetEntry9407.
using BrivoRow8206 = std::array<uint8_t, 30>;
struct sBrivoRow9407 {
    uint32_t a = 0;
    uint32_t b = 0;
};
inline constexpr uint32_t kBrivoRows8206Limit = 40;
inline constexpr uint32_t kBrivoRows9407Limit = 39;

// The count (all rows), then at most 40 (39) rows through the entry setter.
using BrivoTable8206Apply = PIBStatus (*)(CPIBAccessor_Brivo& a, std::span<const BrivoRow8206> rows);
using BrivoTable9407Apply = PIBStatus (*)(CPIBAccessor_Brivo& a, std::span<const sBrivoRow9407> rows);
PIBStatus ApplyTable8206(CPIBAccessor_Brivo& a, std::span<const BrivoRow8206> rows);
PIBStatus ApplyTable9407(CPIBAccessor_Brivo& a, std::span<const sBrivoRow9407> rows);
// The 14 (25) default rows.
PIBStatus ProvideTable8206(CPIBAccessor_Brivo& a, BrivoTable8206Apply apply);
PIBStatus ProvideTable9407(CPIBAccessor_Brivo& a, BrivoTable9407Apply apply);
// Copy forms: min(dest.size(), limit, rows) default rows into `dest`; the
// number copied.
uint32_t ProvideTable8206(std::span<BrivoRow8206> dest);
uint32_t ProvideTable9407(std::span<sBrivoRow9407> dest);

} // namespace halvex
