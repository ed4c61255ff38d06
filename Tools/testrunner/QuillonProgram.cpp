#include "QuillonProgram.h"

#include <string_view>

#include "CBaseLogicFacade.h"
#include "CZEMTestCases.h"
#include "TestReport.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "platform/COSCalls.h"

namespace {

std::string BesideProgram(const std::string& folder, const char* file)
{
    return folder.empty() ? std::string(file) + " beside the program" : folder + "/" + file;
}

} // namespace

std::optional<sArgumentAnswer> AnswerArguments(std::span<const char* const> arguments,
                                               const std::string& programFolder)
{
    if (arguments.empty()) {
        return std::nullopt;
    }
    const std::string_view first = arguments[0] != nullptr ? arguments[0] : "";
    const bool help = arguments.size() == 1 && (first == "-h" || first == "--help");
    sArgumentAnswer answer{{}, help ? 0 : 2};
    if (!help) {
        answer.text = std::string(kTestRunnerFile) + " takes no arguments; it did nothing.\n";
    }
    answer.text += std::string("Usage: ") + kTestRunnerFile + "\n"
        "Runs one fixed test suite against every powerline adapter attached to this computer, through the device "
        "server " + kDeviceServerFile + " beside it, and writes a report.\n"
        "It is destructive: on every local adapter it writes its network key back, restores factory defaults, "
        "upgrades firmware and PIB, adds multicast addresses, resets it and writes TOS and VLAN priorities. Use it on "
        "a test bench only.\n"
        "It takes no arguments and asks nothing; progress goes to the console.\n"
        "Settings: " + BesideProgram(programFolder, kTestSettingsFile) +
        " (upgrade files, under [Firmware] and [PIB])\n"
        "Report:   " + BesideProgram(programFolder, kReportFile) + "\n";
    return answer;
}

int RunQuillon(CBaseLogicFacade& facade, CBaseOSCalls& os, std::ostream& console)
{
    // Before the first facade call builds the comm module; fixed from then on.
    CDeviceMMEManager::SelectProfile(CommProfile::TestRunner);
    console << "Initializing Test Cases...\r\n";
    console.flush();
    {
        CZEMTestCases suite(facade, os, console);
        suite.RunTests();
    }
    // The poll and address threads end here, not in the middle of static destruction.
    facade.Shutdown();
    return 0;
}
