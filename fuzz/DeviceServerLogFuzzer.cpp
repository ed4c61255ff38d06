// The device server's log as a client reads it back: any bytes.
//
// Input: the log's text.
// Oracles: a reason is found only after a start line or as a refusal's or a
// failed pipe's own whole line, lies on one line and is taken from the
// text's own bytes.

#include <string_view>

#include "common/FuzzInput.h"
#include "platform/CDeviceServerLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto reason = CDeviceServerLog::NoInterfaceReason(text);
    if (!reason) {
        return 0;
    }
    const bool whole = reason->starts_with(CDeviceServerLog::kRefusedLine) ||
                       reason->starts_with(CDeviceServerLog::kCannotServeLine);
    FUZZ_CHECK(whole || text.find(CDeviceServerLog::kStartedLine) != std::string_view::npos,
               "a reason without a start line");
    FUZZ_CHECK(reason->find('\n') == std::string::npos, "a reason runs over a line end");
    FUZZ_CHECK(text.find(whole ? *reason : std::string(CDeviceServerLog::kNoInterfaceLine) + *reason) !=
                   std::string_view::npos,
               "a reason not taken from the text");
    return 0;
}
