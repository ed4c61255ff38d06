#pragma once
// The test bed of the end-to-end tests that drive simulated adapters through
// the facade calls of the main program: the device server and simulator of
// the shared test bed, under the device logic over the real comm module.

#include <chrono>

#include <gtest/gtest.h>

#include "LogicTestStack.h"
#include "devicelogic/comm/EndToEndTimings.h"
#include "devicelogic/comm/PlcsimEndToEndTest.h"
#include "devicelogic/comm/frames/MMEResult.h"

namespace logictest {

class FacadeEndToEndTest : public commtest::PlcsimEndToEndTest {
protected:
    void TearDown() override
    {
        m_runner.Stop();
        m_stack.Shutdown();
        m_halvex.reset();
    }

    // Starts the simulator, builds the device logic with the engine's short
    // and long windows as given, and brings its engines up on the test
    // network's interface.
    void Start(std::chrono::milliseconds shortWindow, std::chrono::milliseconds longWindow)
    {
        StartSimulator();
        CommTimings timings = commtest::EndToEndTimings();
        timings.shortWindow = shortWindow;
        timings.longWindow = longWindow;
        m_stack.commTimings = timings;
        m_stack.Build();
        m_facade = m_stack.facade.get();
        ASSERT_EQ(m_facade->InitializeAllEngines(), MME_OK);
        ASSERT_EQ(m_facade->ListenOnNICs({Nic()}), MME_OK);
    }

    LogicTestStack m_stack;
    CZEMLogicWrapper* m_facade = nullptr;
};

} // namespace logictest
