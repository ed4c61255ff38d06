#include "QuillonProgram.h"

#include "CBaseLogicFacade.h"
#include "CZEMTestCases.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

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
