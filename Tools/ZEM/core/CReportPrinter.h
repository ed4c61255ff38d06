#pragma once
// Prints a text file on the default printer: the destination from
// "lpstat -d", the job through "lp -d <printer> -- <file>". Both run with an
// argument vector (no shell) and a bounded wait.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// How long lpstat or lp may take before it is killed.
inline constexpr std::chrono::milliseconds kPrintCommandWait{5000};

struct sPrintCommands
{
    std::string lpstat = "/usr/bin/lpstat";
    std::string lp = "/usr/bin/lp";
    std::chrono::milliseconds bound = kPrintCommandWait;
};

enum class ePrintOutcome
{
    Printed,
    NoPrinter,  // no default destination, or no lp to print with
    Failed,     // lp failed, was killed at the bound, or could not start
};

struct sPrintResult
{
    ePrintOutcome outcome = ePrintOutcome::Failed;
    std::string detail;  // why, for the log
};

class CReportPrinter
{
public:
    explicit CReportPrinter(sPrintCommands commands = {}) : m_commands(std::move(commands)) {}

    // The default destination; none when there is none, lpstat is missing,
    // fails or hangs.
    [[nodiscard]] std::optional<std::string> DefaultPrinter() const;
    // Hands the file to the default destination.
    [[nodiscard]] sPrintResult Print(const std::string& filePath) const;

    // The name of lpstat's "system default destination: <name>" line; none
    // without one or for a name no print system gives (a blank, a control
    // character, a leading '-').
    static std::optional<std::string> ParseDefaultDestination(std::string_view lpstatOutput);

private:
    sPrintCommands m_commands;
};
