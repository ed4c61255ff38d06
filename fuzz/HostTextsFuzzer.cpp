// The outside texts the diagnostics page reads: an os-release file, what
// lpstat prints, and a last-seen time from the history file.
//
// Input: one byte choosing the reader, then the text.
// Oracles: an os-release name stays on one line and holds only bytes of
// the file, in the file's order; a printer name is a piece of lpstat's
// output with no blank, control character or leading '-'; a 12-hour time
// is empty or ends in " AM" or " PM".

#include <string>

#include "Tools/ZEM/core/CDiagReport.h"
#include "Tools/ZEM/core/CHostInfo.h"
#include "Tools/ZEM/core/CReportPrinter.h"
#include "common/FuzzInput.h"

namespace {

// Whether every byte of `part` appears in `whole` in the same order.
bool IsSubsequence(const std::string& part, const std::string& whole)
{
    size_t at = 0;
    for (const char c : part) {
        at = whole.find(c, at);
        if (at == std::string::npos) {
            return false;
        }
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const uint8_t which = in.U8() % 3;
    const auto rest = in.Rest();
    const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());

    if (which == 0) {
        const std::string name = CHostInfo::PrettyNameOf(text);
        FUZZ_CHECK(name.find('\n') == std::string::npos, "name runs over a line end");
        FUZZ_CHECK(name == "Linux" || IsSubsequence(name, text), "name not taken from the file");
    } else if (which == 1) {
        const auto printer = CReportPrinter::ParseDefaultDestination(text);
        if (printer) {
            FUZZ_CHECK(!printer->empty() && printer->front() != '-', "name empty or an option");
            for (const char c : *printer) {
                FUZZ_CHECK(static_cast<unsigned char>(c) > ' ' && c != 0x7F, "blank or control character");
            }
            FUZZ_CHECK(text.find(*printer) != std::string::npos, "name not taken from the output");
        }
    } else {
        const std::string shown = CDiagReport::FormatLastSeen(text);
        FUZZ_CHECK(shown.empty() || shown.ends_with(" AM") || shown.ends_with(" PM"), "not a 12-hour time");
    }
    return 0;
}
