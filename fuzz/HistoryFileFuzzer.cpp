// Fuzz target: the device history file reader. Any bytes read without a
// read outside the input and without throwing; the records read before a
// fault are the whole records of that prefix, and what was read writes and
// reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Tools/ZEM/core/HistoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> in(data, size);
    const sHistoryFileRead read = ReadHistoryFile(in);
    if (read.faultOffset > size || (read.count >= 0 && read.records.size() > static_cast<size_t>(read.count))) {
        std::abort();
    }
    if (read.status == eHistoryFileStatus::Truncated) {
        // The bytes before the fault hold exactly the records kept.
        const sHistoryFileRead again = ReadHistoryFile(in.first(read.faultOffset));
        if (again.records != read.records) {
            std::abort();
        }
    }
    const sHistoryFileRead back = ReadHistoryFile(WriteHistoryFile(read.records));
    if (back.status != eHistoryFileStatus::Ok || back.records != read.records) {
        std::abort();
    }
    return 0;
}
