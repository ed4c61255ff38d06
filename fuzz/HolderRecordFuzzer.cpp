// The record of the device server in charge, and the /proc stat text of the
// process it names, as a start reads them: any bytes.
//
// Input: the record's text, a zero byte, then the stat text.
// Oracles: a record reads only as the holder writes it; the stat's state is
// the character after the last ") " and its start time one of its fields;
// a holder is ending only when the stat is of the very process recorded.

#include <cstdint>
#include <string>
#include <string_view>

#include "DeviceServerModule/CHolderRecord.h"
#include "common/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view recordText = input.substr(0, split);
    const std::string_view statText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const auto entry = CHolderRecord::ParseEntry(recordText);
    if (entry) {
        FUZZ_CHECK(CHolderRecord::Text(*entry) == recordText, "a record read otherwise than written");
        FUZZ_CHECK(entry->pid > 0, "a record of no process");
    }
    const auto process = CHolderRecord::ParseStat(statText);
    if (process) {
        const std::size_t close = statText.rfind(") ");
        FUZZ_CHECK(close != std::string_view::npos && statText.substr(close + 2, 1) == std::string(1, process->state),
                   "a state taken from elsewhere than after the name");
        FUZZ_CHECK(statText.find(" " + std::to_string(process->startTime)) != std::string_view::npos,
                   "a start time that is no field of the text");
    }
    if (entry && CHolderRecord::IsEnding(*entry, process)) {
        FUZZ_CHECK(process && process->pid == entry->pid && process->startTime == entry->startTime,
                   "another process taken for the one recorded");
    }
    return 0;
}
