// The device server's log as a client reads it back, and a start's standard
// error: any bytes.
//
// Input: the log's text (or what a start wrote).
// Oracles: a reason is found only after a start line or as a refusal's or a
// failed pipe's own whole line, lies on one line and is taken from the
// text's own bytes; a run's reason only after that run's start line; a
// start's reason is one of its own lines, never a warning; shown on a
// terminal (judged by a rule of the tests' own), no text keeps a control
// character.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/FuzzInput.h"
#include "fixtures/TerminalOracle.h"
#include "platform/CDeviceServerLog.h"
#include "platform/ServerReason.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto ofRun = CDeviceServerLog::NoInterfaceReasonOfRun(text, 7)) {
        FUZZ_CHECK(text.find(std::string(CDeviceServerLog::kStartedLine) + " (pid 7)") != std::string_view::npos,
                   "a run's reason without its start line");
        FUZZ_CHECK(ofRun->find('\n') == std::string::npos, "a run's reason runs over a line end");
    }
    for (const bool failed : {false, true}) {
        if (const auto said = CDeviceServerLog::StartReason(text, failed)) {
            FUZZ_CHECK(said->find('\n') == std::string::npos, "a start's reason runs over a line end");
            FUZZ_CHECK(text.find(*said) != std::string_view::npos, "a start's reason not taken from the text");
            FUZZ_CHECK(!said->starts_with(CDeviceServerLog::kWarningLine), "a warning taken for a start's reason");
        }
    }
    // What a client shows of another process's text holds nothing a terminal acts on.
    const sServerReason said{sServerReason::eFrom::Log, std::string(text), std::string(text)};
    FUZZ_CHECK(halvex::test::WhyUnsafeOnTerminal(said.Shown(" ")).empty(),
               "a character a terminal acts on shown as it is");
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
