// The built ZEM under a real X server (CTest runs this under xvfb-run), in
// the device namespace of a test network with simulated adapters on the
// peer end: it shows its fixed window with the OEM title, starts Halvex,
// scans (the history file fills), starts Halvex again once it was killed,
// and on the window manager's close ends with Halvex ending after it.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SimRunner.h"
#include "Tools/ZEM/core/CDeviceHistory.h"
#include "Tools/ZEM/core/CWinLog.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"
#include "fixtures/XcbWindows.h"
#include "fixtures/netns/CTestNetwork.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

using namespace std::chrono_literals;
using namespace xcbtest;
namespace fx = halvex::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kWait = 60s;  // generous: a sanitizer build on a loaded machine

plcsim::Mac Adapter(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x16, n}; }
plcsim::Mac StationMac(uint8_t n) { return {0x02, 0x54, 0x00, 0x00, 0x16, n}; }

template <class F>
bool WaitFor(F done, std::chrono::seconds wait = kWait)
{
    for (const auto end = Clock::now() + wait; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
        if (done()) {
            return true;
        }
    }
    return done();
}

std::set<pid_t> HalvexesOf(pid_t parent)
{
    return netns::RunningChildren(parent, "Halvex");
}

TEST(ZemXvfbEndToEndTest, WindowScansRelaunchAndClose)
{
    std::string noDisplay;
    Connection x = ConnectDisplay(noDisplay);
    if (!x) {
        HALVEX_SKIP_OR_FAIL(noDisplay);
    }
    std::unique_ptr<netns::CTestNetwork> network;
    HALVEX_TEST_NETWORK_OR_SKIP(network, 1);
    const std::string program = fx::BinDir() + "/ZEM";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;

    plcsim::SimRunner sim;
    plcsim::SimDeviceConfig ettrin;
    ettrin.port = network->Pairs()[0].peerInterface;
    ettrin.mac = Adapter(1);
    ettrin.chipId = 0x2E350F;
    ettrin.version = "XVFB-ETTRIN-1";
    for (uint8_t n = 1; n <= 2; ++n) {
        plcsim::SimStation station;
        station.mac = StationMac(n);
        station.txRate = static_cast<uint16_t>(300 * n);
        ettrin.stations.push_back(station);
    }
    plcsim::SimDeviceConfig oskel = ettrin;
    oskel.mac = Adapter(2);
    oskel.chipId = 3;
    oskel.version = "XVFB-OSKEL-2";
    oskel.stations.clear();
    sim.AddDevice(ettrin);
    sim.AddDevice(oskel);
    std::string error;
    bool started = false;
    ASSERT_TRUE(network->RunInNamespace(network->PeerNamespace(), [&] { started = sim.Start(error); }));
    ASSERT_TRUE(started) << error;

    TempDataHome home;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(runtime.Ok());
    netns::CChildProcess zem = network->Spawn(
        network->DutNamespace(), {program},
        {"XDG_DATA_HOME=" + home.Path().string(), "XDG_RUNTIME_DIR=" + runtime.Path(), "QT_QPA_PLATFORM=xcb"});
    ASSERT_GT(zem.Pid(), 0);

    // The window, titled with the OEM name once the first refresh came.
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(WaitFor([&] {
        EXPECT_TRUE(zem.Running()) << "ZEM ended early";
        window = FindWindow(x.get(), zem.Pid(), "Morvaine Lumenar");
        return window.has_value() || !zem.Running();
    }));
    ASSERT_TRUE(window.has_value()) << "no window titled \"Morvaine Lumenar\"";
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), *window), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 675);
    EXPECT_EQ(geometry->height, 530);

    // libpcap's version was read through the loader and let go: ZEM maps none.
    std::ifstream maps("/proc/" + std::to_string(zem.Pid()) + "/maps");
    ASSERT_TRUE(maps.is_open());
    for (std::string line; std::getline(maps, line);) {
        EXPECT_EQ(line.find("libpcap"), std::string::npos) << line;
    }

    // ZEM started Halvex, and its scans put the stations into the history file.
    EXPECT_TRUE(WaitFor([&] { return HalvexesOf(zem.Pid()).size() == 1; }));
    const std::string historyFile = (home.DataFolder() / "ZEMHstDB.dat").string();
    auto stationsInFile = [&] {
        CWinLog log;
        CDeviceHistory history(historyFile, log);
        const auto map = history.GetHistoryMap();
        return map.contains("02:54:00:00:16:01") && map.contains("02:54:00:00:16:02");
    };
    EXPECT_TRUE(WaitFor(stationsInFile)) << "no scan reached the history";

    // The access-point poll's refresh (every 2 s) shows the stations the scan read.
    std::this_thread::sleep_for(2500ms);
    QImage shot;
    WaitFor([&] {
        shot = Photograph(x.get(), *window, geometry->width, geometry->height);
        return DistinctColours(shot) > 20;
    }, 20s);
    EXPECT_GT(DistinctColours(shot), 20u);
    const std::string dir = fx::ArtefactDir();
    if (!dir.empty() && !shot.isNull()) {
        std::filesystem::create_directories(dir + "/screenshots");
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/screenshots/zem_xvfb_window.png"), "PNG"));
    }

    // Halvex killed: ZEM starts another, and its scans write the history again.
    const std::set<pid_t> first = HalvexesOf(zem.Pid());
    ASSERT_EQ(first.size(), 1u);
    ::kill(*first.begin(), SIGKILL);
    EXPECT_TRUE(WaitFor([&] {
        const auto now = HalvexesOf(zem.Pid());
        return now.size() == 1 && *now.begin() != *first.begin();
    })) << "no second Halvex";
    const std::set<pid_t> second = HalvexesOf(zem.Pid());
    std::filesystem::remove(historyFile);
    EXPECT_TRUE(WaitFor(stationsInFile)) << "scans did not resume";

    // Closed by the window manager: ZEM ends well, and Halvex after it.
    SendDeleteWindow(x.get(), *window);
    EXPECT_EQ(zem.WaitExit(30s), std::optional<int>(0));
    for (const pid_t pid : second) {
        EXPECT_TRUE(WaitFor([&] { return netns::ProcessGone(pid); })) << "Halvex " << pid << " still runs";
    }
}

} // namespace
