#pragma once
// What a client says about the device server: why the start it made gave no
// server, or why the server it talks to opens no network interface; where
// that came from; and its text made safe to print on a terminal.

#include <string>
#include <string_view>

struct sServerReason
{
    enum class eFrom
    {
        None,           // nothing to say
        Client,         // the client's own finding: no program there, a start that failed, an exit code
        StandardError,  // a line the started server wrote on its standard error
        Log,            // the server's own run in its log at logPath
    };
    eFrom from = eFrom::None;
    std::string text;     // as said; empty for None
    std::string logPath;  // for Log

    [[nodiscard]] bool Empty() const { return from == eFrom::None; }
    // "<text>." and where it came from ("<separator>Its log: <path>", or
    // "<separator>From Halvex's standard error."), escaped as TerminalSafe does.
    [[nodiscard]] std::string Shown(std::string_view separator) const;
};
