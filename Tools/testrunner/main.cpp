// Quillon: runs the fixed test suite against the attached powerline devices
// and writes "ZEMAutomationResult.html" beside itself. It takes no
// arguments: given any, it says what it does and runs nothing.
#include <iostream>
#include <span>

#include "CLogicFacade.h"
#include "QuillonProgram.h"
#include "platform/COSCalls.h"

int main(int argc, char** argv)
{
    // Answered before the facade or the OS services exist: no device server,
    // log or comm module is touched.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                                 argc > 1 ? static_cast<size_t>(argc - 1) : 0);
    if (const auto answer = AnswerArguments(arguments, COSCalls::ProgramFolder())) {
        (answer->exitCode == 0 ? std::cout : std::cerr) << answer->text << std::flush;
        return answer->exitCode;
    }
    CLogicFacade facade;
    return RunQuillon(facade, COSCalls::GetInstance(), std::cout);
}
