// Quillon: runs the fixed test suite against the attached powerline devices
// and writes "ZEMAutomationResult.html" beside itself. Arguments are ignored.
#include <iostream>

#include "CLogicFacade.h"
#include "QuillonProgram.h"
#include "platform/COSCalls.h"

int main()
{
    CLogicFacade facade;
    return RunQuillon(facade, COSCalls::GetInstance(), std::cout);
}
