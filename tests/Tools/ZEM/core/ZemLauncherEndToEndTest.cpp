// The main program's device-server launcher over the real device logic,
// starting the real Halvex as the program does, in the device namespace of a
// test network, from a thread that lacks the raw-frame rights (as a Halvex
// whose file capabilities a chown cleared): the user is told in one box why
// no interface could be opened, with the command that gives the rights.
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Tools/ZEM/core/CDeviceLogicForwarder.h"
#include "Tools/ZEM/core/CDeviceServerLauncher.h"
#include "Tools/ZEM/core/CoreFixture.h"
#include "devicelogic/logic/LogicTestStack.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestNetwork.h"
#include "fixtures/netns/FileCapabilities.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;

namespace {

using namespace zemtest;

std::set<pid_t> OwnHalvexes()
{
    return netns::RunningChildren(::getpid(), "Halvex");
}

class ZemLauncherEndToEndTest : public CoreFixture
{
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        // The Halvex the launcher starts takes its runtime folder from the environment.
        ASSERT_TRUE(m_runtime.Ok());
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        MakeDoc();
        m_stack.Build();
        m_forwarder.emplace(m_stack.facade.get());
    }

    void TearDown() override
    {
        if (m_launcher) m_launcher->Stop();
        m_launcher.reset();
        m_stack.Shutdown();
        m_forwarder.reset();
        // Its last client gone, Halvex ends by itself; one that does not is ended here.
        for (int i = 0; i < 200 && !OwnHalvexes().empty(); ++i) std::this_thread::sleep_for(50ms);
        for (pid_t pid : OwnHalvexes()) ::kill(pid, SIGKILL);
        unsetenv("XDG_RUNTIME_DIR");
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    TempRuntimeDir m_runtime{TempRuntimeDir::Layout::Xdg};
    logictest::LogicTestStack m_stack;
    std::optional<CDeviceLogicForwarder> m_forwarder;
    std::optional<CDeviceServerLauncher> m_launcher;
};

} // namespace

TEST_F(ZemLauncherEndToEndTest, HalvexWithoutItsRightsIsNamedInOneBox)
{
    // Many tries: on a busy machine a new Halvex may take a while to open its pipe.
    const sLauncherTimings timings{100ms, 1000ms, 30};
    m_launcher.emplace(*m_forwarder, app, *doc, bridge, log, fx::BinDir(), [] {}, [] {}, timings);
    std::thread([&] {
        netns::CScopedNamespace inside(m_network->DutNamespace());
        ASSERT_TRUE(inside.Entered());
        // Threads started from here, and the programs they start, never hold these two.
        ASSERT_EQ(::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0), 0);
        ASSERT_EQ(::prctl(PR_CAPBSET_DROP, CAP_NET_ADMIN, 0, 0, 0), 0);
        m_launcher->Start();
    }).join();

    for (int i = 0; i < 1200 && bridge.Boxes().empty(); ++i) std::this_thread::sleep_for(50ms);
    const std::string program = std::filesystem::canonical(fx::BinDir() + "/Halvex").string();
    const std::string serverLog = m_runtime.Path() + "/halvex/Halvex.log";
    const std::string text = "The Device Server could open no network interface: Halvex lacks the raw-frame "
                             "rights; " + netns::GiveRightsTo("root", program) + ".\n\nIts log: " + serverLog;
    EXPECT_EQ(bridge.Boxes(), (std::vector<sMessageBox>{{text, "Device Server", eBoxIcon::Warning, false}}));
    // It still serves: the program goes on with the interfaces listed.
    EXPECT_TRUE(app.IsDeviceServerReady());
    EXPECT_TRUE(LogHas("The Device Server could open no network interface: Halvex lacks the raw-frame rights"));
}
