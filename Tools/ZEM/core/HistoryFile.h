#pragma once
// The bytes of "ZEMHstDB.dat": a signed 32-bit record count, then per record
// nine archive strings and 16 key bytes, all little-endian. An archive
// string is FF FE FF (UTF-16 follows), a length prefix (1, 3 or 7 bytes)
// and the UTF-16LE code units; the reader also takes unmarked 8-bit strings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CDevHistory.h"

// One archive string, appended as the history file holds it.
void AppendArchiveString(std::vector<uint8_t>& out, std::u16string_view text);

// The whole file for the records, in the given order.
std::vector<uint8_t> WriteHistoryFile(std::span<const CDevHistory> records);

enum class eHistoryFileStatus
{
    Ok,
    NoCount,        // shorter than the 4-byte count
    NegativeCount,
    Truncated,      // a record, a length or a text runs past the end
};

struct sHistoryFileRead
{
    std::vector<CDevHistory> records;  // the whole records read before any fault
    eHistoryFileStatus status = eHistoryFileStatus::Ok;
    int32_t count = 0;                 // the count the file claims
    size_t faultOffset = 0;            // where the fault was seen (Ok: bytes used)
};

// Reads every whole record; never reads outside `bytes` and never throws.
// Bytes after the last counted record are ignored.
sHistoryFileRead ReadHistoryFile(std::span<const uint8_t> bytes);

// Text of a status for the log.
std::string_view HistoryFileStatusText(eHistoryFileStatus status);
