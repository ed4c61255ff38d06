#pragma once
// The test bed of the end-to-end tests over simulated adapters: a test
// network of one veth pair, the device server of this build in its device
// namespace, and the simulator on the peer end of the pair once started.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "SimInNetwork.h"
#include "SimRunner.h"
#include "devicelogic/comm/FrameBytes.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestHalvex.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

namespace commtest {

class PlcsimEndToEndTest : public ::testing::Test {
protected:
    // Skips (fails under CI) without the rights to make the network: a
    // derived SetUp goes on only when IsSkipped() and HasFatalFailure() are false.
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        m_halvex.emplace(*m_network, halvex::test::BinDir() + "/Halvex");
        ASSERT_TRUE(m_halvex->Started());
    }

    // The simulated adapters answer from here on.
    void StartSimulator()
    {
        std::string error;
        ASSERT_TRUE(plcsim::StartInPeer(m_runner, *m_network, error)) << error;
    }

    // The interface the simulated adapters are given.
    const std::string& PeerPort() const { return m_network->Pairs()[0].peerInterface; }
    // The device server's interface towards them.
    _MacAddress Nic() const { return M(m_network->Pairs()[0].dutMac); }

    sDeviceSelection SelectOn(const plcsim::Mac& device, int32_t chip) const
    {
        sDeviceSelection s;
        s.nicMac = Nic();
        s.deviceMac = M(device);
        s.deviceId = chip;
        return s;
    }

    // `f` on the simulated adapter `device`, with the simulator held.
    template <class F>
    auto OnDevice(const plcsim::Mac& device, F&& f)
    {
        return m_runner.With([&](plcsim::SimNetwork& net) { return f(*net.Device(device)); });
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    std::optional<netns::CTestHalvex> m_halvex;
    plcsim::SimRunner m_runner;
};

} // namespace commtest
