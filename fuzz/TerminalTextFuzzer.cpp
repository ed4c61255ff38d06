// Outside text shown on a terminal (a path, a user's name) and the uid_map
// that tells whether a path may be named to root.
//
// Input: the text.
// Oracles, by a rule of their own (never the code judged): what
// TerminalSafe gives is well-formed UTF-8 holding nothing a terminal acts
// on; a text that is so comes out unchanged and needs no escape, any other
// needs one and comes out otherwise; a uid_map
// counts as the initial namespace's only when it holds "0", "0" and
// "4294967295" and nothing else.

#include <sstream>
#include <string>
#include <vector>

#include "DeviceServerModule/ProgramFile.h"
#include "common/FuzzInput.h"
#include "fixtures/TerminalOracle.h"
#include "platform/TerminalText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool safe = halvex::test::WhyUnsafeOnTerminal(text).empty();
    const std::string shown = TerminalSafe(text);
    FUZZ_CHECK(halvex::test::WhyUnsafeOnTerminal(shown).empty(), "the shown text holds what a terminal acts on");
    FUZZ_CHECK(NeedsTerminalEscape(text) != safe, "a safe text said to need an escape, or an unsafe one none");
    FUZZ_CHECK(safe == (shown == text), "escaped where none was needed, or not where one was");

    if (IsInitialUserNamespace(text)) {
        std::istringstream fields(text);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        FUZZ_CHECK((words == std::vector<std::string>{"0", "0", "4294967295"}), "not the initial namespace's map");
    }
    return 0;
}
