#pragma once
// The test runner's program: chooses the comm module's test-runner profile,
// runs the suite once over the given facade and OS services, and stops the
// device logic's threads before it returns.

#include <ostream>

class CBaseLogicFacade;
class CBaseOSCalls;

// The exit code: 0.
int RunQuillon(CBaseLogicFacade& facade, CBaseOSCalls& os, std::ostream& console);
