// Settings files as the ini reader sees them: any bytes, any line ends,
// looked up under any section and key.
//
// Input: a u16 value limit, the section and the key (each a u16 length and
// bytes), then the rest as the file's text.
// Oracles: the answer is the fallback or a value of at most the limit's
// length, on one line, taken from the file's own bytes.

#include <sstream>
#include <string>

#include "common/FuzzInput.h"
#include "platform/CIniFile.h"

using fuzz::TextOf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const size_t limit = in.U16();
    const std::string section = TextOf(in.Sized(512));
    const std::string key = TextOf(in.Sized(512));
    const std::string file = TextOf(in.Rest());
    // A fallback no value can equal: values never hold a line end.
    const std::string fallback = "\n";

    std::istringstream text(file);
    const std::string value = CIniFile::ReadValueFrom(text, section, key, fallback, limit);
    if (value == fallback) {
        return 0;
    }
    FUZZ_CHECK(value.size() <= limit, "value longer than the limit");
    FUZZ_CHECK(value.find('\n') == std::string::npos, "value runs over a line end");
    FUZZ_CHECK(file.find(value) != std::string::npos, "value not taken from the file");
    return 0;
}
