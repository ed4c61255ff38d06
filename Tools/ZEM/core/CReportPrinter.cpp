#include "CReportPrinter.h"

#include <algorithm>

#include <unistd.h>

#include "platform/RunProgram.h"

namespace {

// The helpers' messages in English whatever the user's language, so the
// default destination's line can be found.
const std::vector<std::string> kPlainLocale = {"LC_ALL=C", "LANG=C"};

std::string FirstLine(std::string_view text)
{
    return std::string(text.substr(0, text.find('\n')));
}

std::string Why(const sRunResult& run, const std::string& program)
{
    switch (run.status) {
    case eRunStatus::Exited:
        return program + " exited with " + std::to_string(run.exitCode) + ": " + FirstLine(run.output);
    case eRunStatus::Signalled:
        return program + " ended by a signal";
    case eRunStatus::TimedOut:
        return program + " did not finish in time and was stopped";
    case eRunStatus::NotStarted:
        break;
    }
    return program + " could not be started";
}

}  // namespace

std::optional<std::string> CReportPrinter::ParseDefaultDestination(std::string_view lpstatOutput)
{
    constexpr std::string_view kPrefix = "system default destination: ";
    while (!lpstatOutput.empty()) {
        const size_t end = lpstatOutput.find('\n');
        std::string_view line = lpstatOutput.substr(0, end);
        lpstatOutput = end == std::string_view::npos ? std::string_view() : lpstatOutput.substr(end + 1);
        if (!line.starts_with(kPrefix)) {
            continue;
        }
        line.remove_prefix(kPrefix.size());
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        const bool plain = std::none_of(line.begin(), line.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
        });
        if (line.empty() || !plain || line.front() == '-') {
            return std::nullopt;
        }
        return std::string(line);
    }
    return std::nullopt;
}

std::optional<std::string> CReportPrinter::DefaultPrinter() const
{
    const sRunResult run = RunProgram({m_commands.lpstat, "-d"}, m_commands.bound, kPlainLocale);
    if (!run.Succeeded()) {
        return std::nullopt;
    }
    return ParseDefaultDestination(run.output);
}

sPrintResult CReportPrinter::Print(const std::string& filePath) const
{
    if (::access(m_commands.lp.c_str(), X_OK) != 0) {
        return {ePrintOutcome::NoPrinter, m_commands.lp + " is missing"};
    }
    const std::optional<std::string> printer = DefaultPrinter();
    if (!printer) {
        return {ePrintOutcome::NoPrinter, "no default destination"};
    }
    const sRunResult run = RunProgram({m_commands.lp, "-d", *printer, "--", filePath}, m_commands.bound, kPlainLocale);
    if (!run.Succeeded()) {
        return {ePrintOutcome::Failed, Why(run, "lp")};
    }
    return {ePrintOutcome::Printed, "printed on " + *printer};
}
