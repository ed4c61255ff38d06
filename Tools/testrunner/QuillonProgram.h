#pragma once
// The test runner's program: answers arguments without running anything (it
// takes none), chooses the comm module's test-runner profile, runs the suite
// once over the given facade and OS services, and stops the device logic's
// threads before it returns.

#include <optional>
#include <ostream>
#include <span>
#include <string>

class CBaseLogicFacade;
class CBaseOSCalls;

// What Quillon says to arguments it was given, instead of running.
struct sArgumentAnswer
{
    std::string text;  // whole lines
    int exitCode;      // 0 for help (standard output), 2 for anything else (standard error)
};

// Nothing when there are no arguments: the suite runs. "-h" or "--help"
// alone gets what the program does, that it is destructive, that it takes no
// arguments, and where its settings file and report are (in
// `programFolder`, or "beside the program" when that is empty), with 0; any
// other arguments get a line that it takes none, the same lines, and 2.
std::optional<sArgumentAnswer> AnswerArguments(std::span<const char* const> arguments,
                                               const std::string& programFolder);

// The exit code: 0.
int RunQuillon(CBaseLogicFacade& facade, CBaseOSCalls& os, std::ostream& console);
