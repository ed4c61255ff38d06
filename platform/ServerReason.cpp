#include "ServerReason.h"

#include "TerminalText.h"

std::string sServerReason::Shown(std::string_view separator) const
{
    if (from == eFrom::None) {
        return {};
    }
    // Text another process wrote can neither move a terminal's cursor nor send it commands.
    std::string shown = TerminalSafe(text) + ".";
    if (from == eFrom::Log) {
        shown += std::string(separator) + "Its log: " + TerminalSafe(logPath);
    } else if (from == eFrom::StandardError) {
        shown += std::string(separator) + "From Halvex's standard error.";
    }
    return shown;
}
