// The built ZEM under a real X server (CTest runs this under xvfb-run), in
// the device namespace of a test network with simulated adapters on the
// peer end: it shows its fixed window with the OEM title, starts Halvex,
// scans (the history file fills), starts Halvex again once it was killed,
// and on the window manager's close ends with Halvex ending after it. Typed
// into through the X server, it gives a password to the station its dialog
// named while a scan refills the list, and it reports and keeps a damaged
// history it found at its start. SIGTERM, SIGHUP and SIGINT end it as the
// window's close does, a box open or not: exit code 0, its pipes gone from
// the runtime folder, and Halvex ending after it; so does one that comes
// before its window exists, and the same signal again while it ends cuts
// nothing short. With access-point management on, the window manager's first
// close request ends it while its WIFI page waits for an access point's answer.

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ApSimProcess.h"
#include "SimKeys.h"
#include "SimRunner.h"
#include "Tools/OEMPreferenceEditor/COEMPrefsFile.h"
#include "Tools/ZEM/core/CDeviceHistory.h"
#include "Tools/ZEM/core/CWinLog.h"
#include "Tools/ZEM/core/HistoryFile.h"
#include "platform/CThread.h"
#include "platform/FileIO.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TempFolder.h"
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

// The Halvex processes `zem` runs once there is one; any other count after the wait.
std::set<pid_t> WaitForOneHalvex(pid_t zem)
{
    std::set<pid_t> halvexes;
    WaitFor([&] {
        halvexes = HalvexesOf(zem);
        return halvexes.size() == 1;
    });
    return halvexes;
}

// Each of `halvexes` ends within the wait.
void ExpectHalvexesEnd(const std::set<pid_t>& halvexes)
{
    for (const pid_t pid : halvexes) {
        EXPECT_TRUE(WaitFor([&] { return netns::ProcessGone(pid); })) << "Halvex " << pid << " still runs";
    }
}

// A display, a test network of one pair and the built ZEM, or the test skips.
class ZemXvfbEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string noDisplay;
        m_x = ConnectDisplay(noDisplay);
        if (!m_x) {
            HALVEX_SKIP_OR_FAIL(noDisplay);
        }
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        ASSERT_EQ(access(m_program.c_str(), X_OK), 0) << m_program;
    }

    // Ettrin adapter `n` on the peer end of the pair, with no stations yet.
    [[nodiscard]] plcsim::SimDeviceConfig Ettrin(uint8_t n) const
    {
        plcsim::SimDeviceConfig ettrin;
        ettrin.port = m_network->Pairs()[0].peerInterface;
        ettrin.mac = Adapter(n);
        ettrin.chipId = 0x2E350F;
        ettrin.version = "XVFB-ETTRIN-" + std::to_string(n);
        return ettrin;
    }
    // The simulated adapters answering in the peer namespace; false, with
    // the reason in `error`, when they could not start.
    [[nodiscard]] bool StartAdapters(plcsim::SimRunner& sim, std::string& error) const
    {
        bool started = false;
        return m_network->RunInNamespace(m_network->PeerNamespace(), [&] { started = sim.Start(error); }) && started;
    }
    // ZEM in the device namespace, with the data and runtime folders given.
    [[nodiscard]] netns::CChildProcess StartZem(const TempDataHome& home, const TempRuntimeDir& runtime,
                                                const std::vector<std::string>& moreEnv = {}) const
    {
        std::vector<std::string> env{"XDG_DATA_HOME=" + home.Path().string(), "XDG_RUNTIME_DIR=" + runtime.Path(),
                                     "QT_QPA_PLATFORM=xcb"};
        env.insert(env.end(), moreEnv.begin(), moreEnv.end());
        return m_network->Spawn(m_network->DutNamespace(), {m_program}, env);
    }
    // ZEM's window of this title once it shows; nothing when none came in time.
    [[nodiscard]] std::optional<xcb_window_t> WaitForWindow(const netns::CChildProcess& zem, const std::string& title,
                                                            std::chrono::seconds wait = kWait) const
    {
        std::optional<xcb_window_t> window;
        WaitFor([&] {
            window = FindWindow(m_x.get(), zem.Pid(), title);
            return window.has_value() || !zem.Running();
        }, wait);
        return window;
    }

    // ZEM's main window, titled with the OEM name once the first refresh came.
    [[nodiscard]] std::optional<xcb_window_t> WaitForMainWindow(const netns::CChildProcess& zem) const
    {
        return WaitForWindow(zem, "Morvaine Lumenar");
    }

    Connection m_x;
    std::unique_ptr<netns::CTestNetwork> m_network;
    const std::string m_program = fx::BinDir() + "/ZEM";
};

TEST_F(ZemXvfbEndToEndTest, WindowScansRelaunchAndClose)
{
    plcsim::SimRunner sim;
    plcsim::SimDeviceConfig ettrin = Ettrin(1);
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
    ASSERT_TRUE(StartAdapters(sim, error)) << error;

    TempDataHome home;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(runtime.Ok());
    netns::CChildProcess zem = StartZem(home, runtime);
    ASSERT_GT(zem.Pid(), 0);

    const std::optional<xcb_window_t> window = WaitForMainWindow(zem);
    ASSERT_TRUE(window.has_value()) << "no window titled \"Morvaine Lumenar\"";
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), *window), nullptr));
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
        shot = Photograph(m_x.get(), *window, geometry->width, geometry->height);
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
    ASSERT_TRUE(SendDeleteWindow(m_x.get(), *window));
    EXPECT_EQ(zem.WaitExit(30s), std::optional<int>(0));
    ExpectHalvexesEnd(second);
}

// The record of `mac` in the history file as it is now, read without
// writing it back (a CDeviceHistory saves when it goes).
std::optional<CDevHistory> RecordInFile(const std::string& file, const std::string& mac)
{
    const sFileBytes bytes = ReadWholeFile(file, 1 << 20);
    for (const CDevHistory& record : ReadHistoryFile(bytes.bytes).records) {
        if (record.macAddress == std::u16string(mac.begin(), mac.end())) {
            return record;
        }
    }
    return std::nullopt;
}

// The background of a station list's first row.
const QColor kFirstRowColour(253, 241, 249);

// Where the map page's only station row and the last button under the
// station list (Enter Password) show in a photograph of the window: the row
// by its colour, the button below the list's right end.
struct sMapPlaces
{
    QPoint firstStation;
    QPoint lastButton;
};
std::optional<sMapPlaces> FindMapPlaces(const QImage& shot)
{
    const auto colour = [&](int x, int y) { return shot.pixelColor(x, y); };
    const QColor white(255, 255, 255);
    // The row's lines are mostly its background, whatever text they hold.
    const auto rowLine = [&](int y) {
        int n = 0;
        for (int x = 0; x < shot.width(); ++x) {
            n += colour(x, y) == kFirstRowColour ? 1 : 0;
        }
        return n > shot.width() / 4;
    };
    int top = 0;
    while (top < shot.height() && !rowLine(top)) {
        ++top;
    }
    int bottom = top;
    while (bottom < shot.height() && rowLine(bottom)) {
        ++bottom;
    }
    if (bottom + 8 >= shot.height()) {
        return std::nullopt;
    }
    const int rowY = (top + bottom) / 2;
    int left = 0;
    while (left < shot.width() && colour(left, rowY) != kFirstRowColour) {
        ++left;
    }
    // Below the only row the list is white from side to side, down to its frame.
    const int emptyY = bottom + 8;
    int x = left + 2;
    while (x < shot.width() && colour(x, emptyY) == white) {
        ++x;
    }
    const int listRight = x;
    int y = emptyY;
    while (y < shot.height() && colour(listRight - 3, y) == white) {
        ++y;
    }
    // Past the frame, the background, then the button's border and face.
    const int buttonX = listRight - 20;
    y += 3;
    if (y >= shot.height()) {
        return std::nullopt;
    }
    const QColor background = colour(buttonX, y);
    while (y < shot.height() && colour(buttonX, y) == background) {
        ++y;
    }
    const int buttonTop = y;
    while (y < shot.height() && colour(buttonX, y) != background) {
        ++y;
    }
    if (y >= shot.height() || y - buttonTop < 10) {
        return std::nullopt;
    }
    return sMapPlaces{QPoint(left + 4, rowY), QPoint(buttonX, (buttonTop + y) / 2)};
}

void KeepShot(const QImage& shot, const char* name)
{
    const std::string dir = fx::ArtefactDir();
    if (!dir.empty() && !shot.isNull()) {
        std::filesystem::create_directories(dir + "/screenshots");
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/screenshots/" + name + ".png"), "PNG"));
    }
}

TEST_F(ZemXvfbEndToEndTest, PasswordGivenWhileTheListChangesLandsOnTheStationTheDialogNamed)
{
    // One adapter; its network holds the named station, and another joins
    // it while the dialog is open, taking the first row.
    const std::string password = "1234-5678-9012-3456";
    plcsim::SimRunner sim;
    plcsim::SimDeviceConfig ettrin = Ettrin(3);
    plcsim::SimStation joiner;
    joiner.mac = StationMac(0x20);
    joiner.nmk = plcsim::NmkFromName("Some other network");
    joiner.dak = plcsim::DakFromPassword("9999-8888-7777-6666");
    plcsim::SimStation named;
    named.mac = StationMac(0x21);
    named.dak = plcsim::DakFromPassword(password);
    ettrin.stations = {joiner, named};
    sim.AddDevice(ettrin);
    std::string error;
    ASSERT_TRUE(StartAdapters(sim, error)) << error;
    const std::string namedMac = "02:54:00:00:16:21";
    const std::string joinerMac = "02:54:00:00:16:20";

    // A history cut short in its second record.
    TempDataHome home;
    ASSERT_TRUE(home.MakeDataFolder());
    const std::string historyFile = (home.DataFolder() / "ZEMHstDB.dat").string();
    CDevHistory whole, cut;
    whole.macAddress = u"02:54:00:00:16:F1";
    whole.deviceName = u"Attic";
    cut.macAddress = u"02:54:00:00:16:F2";
    std::vector<uint8_t> damaged = WriteHistoryFile(std::vector{whole, cut});
    damaged.resize(damaged.size() - 5);
    ASSERT_TRUE(ReplaceFile(historyFile, damaged));

    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(runtime.Ok());
    netns::CChildProcess zem = StartZem(home, runtime);
    ASSERT_GT(zem.Pid(), 0);
    const std::optional<xcb_window_t> window = WaitForMainWindow(zem);
    ASSERT_TRUE(window.has_value()) << "no window titled \"Morvaine Lumenar\"";

    // The damaged history is in the log, and the first save kept its bytes.
    const std::string logFile = (home.DataFolder() / "ZEMLog.log").string();
    const auto logHas = [&](const std::string& text) {
        const sFileBytes log = ReadWholeFile(logFile, 1 << 24);
        return std::string(log.bytes.begin(), log.bytes.end()).find(text) != std::string::npos;
    };
    EXPECT_TRUE(WaitFor([&] { return logHas("Device history " + historyFile + " is damaged ("); }))
        << "the damaged history is not in the log";
    // Named by a view's refresh, saved by the next scan: the map page lists it.
    ASSERT_TRUE(WaitFor([&] {
        const auto record = RecordInFile(historyFile, namedMac);
        return record && !record->deviceName.empty();
    })) << "the station was never listed";
    const sFileBytes kept = ReadWholeFile(historyFile + ".damaged", 1 << 20);
    EXPECT_EQ(kept.bytes, damaged);
    struct stat st {};
    EXPECT_EQ(stat((historyFile + ".damaged").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(logHas("its bytes are kept in " + historyFile + ".damaged"));
    const auto attic = RecordInFile(historyFile, "02:54:00:00:16:F1");
    ASSERT_TRUE(attic.has_value()) << "the record before the fault";
    EXPECT_EQ(attic->deviceName, u"Attic");

    // The station's row clicked, then Enter Password below the list.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), *window), nullptr));
    ASSERT_TRUE(geometry);
    const auto photograph = [&] { return Photograph(m_x.get(), *window, geometry->width, geometry->height); };
    const QImage map = photograph();
    KeepShot(map, "zem_xvfb_map_before_password");
    const std::optional<sMapPlaces> places = FindMapPlaces(map);
    ASSERT_TRUE(places.has_value()) << "the station list's first row or the button below it was not found";
    ASSERT_TRUE(FocusWindow(m_x.get(), *window));
    ASSERT_TRUE(SendClick(m_x.get(), *window, places->firstStation.x(), places->firstStation.y()));
    EXPECT_TRUE(WaitFor([&] {
        return photograph().pixelColor(places->firstStation) != kFirstRowColour;  // selected
    }, 20s)) << "the row was not selected";
    ASSERT_TRUE(SendClick(m_x.get(), *window, places->lastButton.x(), places->lastButton.y()));
    const std::optional<xcb_window_t> dialog = WaitForWindow(zem, "Set Device Password", 20s);
    ASSERT_TRUE(dialog.has_value()) << "no password dialog";
    ASSERT_TRUE(FocusWindow(m_x.get(), *dialog));
    for (const char c : password) {
        if (c != '-') {
            ASSERT_TRUE(SendKey(m_x.get(), *dialog, static_cast<xcb_keysym_t>(c)));
        }
    }

    // Another station joins: the next refill puts it in the first row (it
    // gets its name there) while the dialog stays open.
    sim.With([&](plcsim::SimNetwork& n) {
        plcsim::SimDevice* adapter = n.Device(Adapter(3));
        adapter->Stations()[0].nmk = adapter->Nmk();
    });
    ASSERT_TRUE(WaitFor([&] {
        const auto record = RecordInFile(historyFile, joinerMac);
        return record && !record->deviceName.empty();
    })) << "the joined station was never listed";
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x.get())).data;
    const auto photographScreen = [&] {
        return Photograph(m_x.get(), screen->root, screen->width_in_pixels, screen->height_in_pixels);
    };
    KeepShot(photographScreen(), "zem_xvfb_password_dialog_over_changed_list");
    ASSERT_TRUE(FindWindow(m_x.get(), zem.Pid(), "Set Device Password").has_value()) << "the dialog closed early";
    ASSERT_TRUE(SendKey(m_x.get(), *dialog, kKeyReturn));

    // The answer, and the password where the dialog said it would go.
    const std::optional<xcb_window_t> box = WaitForWindow(zem, "Enter Password");
    ASSERT_TRUE(box.has_value()) << "no answer to the password";
    EXPECT_TRUE(WaitFor([&] {
        const auto record = RecordInFile(historyFile, namedMac);
        return record && record->password == std::u16string(password.begin(), password.end());
    }, 20s)) << "the named station's password is not in the history";
    KeepShot(photographScreen(), "zem_xvfb_password_answer");
    const auto other = RecordInFile(historyFile, joinerMac);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->password, u"--No Password Entered--");
    sim.With([&](plcsim::SimNetwork& n) {
        const auto& stations = n.Device(Adapter(3))->Stations();
        EXPECT_TRUE(stations[1].pendingNmk.has_value()) << "the named station took no key";
        EXPECT_FALSE(stations[0].pendingNmk.has_value()) << "the station in the dialog's row took one";
    });

    ASSERT_TRUE(FocusWindow(m_x.get(), *box));
    ASSERT_TRUE(SendKey(m_x.get(), *box, kKeyReturn));
    ASSERT_TRUE(SendDeleteWindow(m_x.get(), *window));
    EXPECT_EQ(zem.WaitExit(30s), std::optional<int>(0));
}

// The pipes of registered clients in the runtime folder under `xdgRuntimeDir`.
std::set<std::string> ClientPipes(const std::string& xdgRuntimeDir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(xdgRuntimeDir + "/halvex", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with("ClientReadPipe")) {
            names.insert(std::move(name));
        }
    }
    return names;
}

TEST_F(ZemXvfbEndToEndTest, EndingSignalsEndItAsAClosedWindowDoes)
{
    // One adapter with one station: the map page shows a row and the
    // buttons below its list.
    plcsim::SimRunner sim;
    plcsim::SimDeviceConfig ettrin = Ettrin(4);
    plcsim::SimStation station;
    station.mac = StationMac(0x40);
    ettrin.stations = {station};
    sim.AddDevice(ettrin);
    std::string error;
    ASSERT_TRUE(StartAdapters(sim, error)) << error;

    const struct
    {
        const char* name;
        int signal;
        bool boxOpen;  // "Please select a remote device" waits in its own event loop
    } kCases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGINT", SIGINT, false},
        {"SIGTERM over a box", SIGTERM, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDataHome home;
        TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
        ASSERT_TRUE(runtime.Ok());
        netns::CChildProcess zem = StartZem(home, runtime);
        ASSERT_GT(zem.Pid(), 0);
        const std::optional<xcb_window_t> window = WaitForMainWindow(zem);
        ASSERT_TRUE(window.has_value()) << "no window titled \"Morvaine Lumenar\"";

        // Registered with the Halvex it started: both of its pipes are there.
        const std::string pipe = "ClientReadPipe" + std::to_string(zem.Pid());
        EXPECT_TRUE(WaitFor([&] {
            return ClientPipes(runtime.Path()) == std::set<std::string>{pipe, pipe + "Svr"};
        })) << "not registered";
        const std::set<pid_t> halvexes = WaitForOneHalvex(zem.Pid());
        ASSERT_EQ(halvexes.size(), 1u) << "Halvex processes";

        if (c.boxOpen) {
            // Enter Password with no station selected: the box that asks for one.
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), *window), nullptr));
            ASSERT_TRUE(geometry);
            std::optional<sMapPlaces> places;
            ASSERT_TRUE(WaitFor([&] {
                places = FindMapPlaces(Photograph(m_x.get(), *window, geometry->width, geometry->height));
                return places.has_value();
            })) << "the station was never listed";
            ASSERT_TRUE(FocusWindow(m_x.get(), *window));
            ASSERT_TRUE(SendClick(m_x.get(), *window, places->lastButton.x(), places->lastButton.y()));
            ASSERT_TRUE(WaitForWindow(zem, "Enter Password", 20s).has_value()) << "no box";
        }

        zem.Signal(c.signal);
        EXPECT_EQ(zem.WaitExit(30s), std::optional<int>(0));
        EXPECT_EQ(ClientPipes(runtime.Path()), std::set<std::string>{});
        ExpectHalvexesEnd(halvexes);
    }
}

// The environment that has ZEM's last stop step, the removal of its pipes as
// it exits, wait until LetStopGo (StopStepHold.cpp, preloaded). A sanitizer
// runtime must then not insist on coming first.
std::vector<std::string> StopHoldEnv(const TempFolder& hold)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string before = asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : "";
    return {"LD_PRELOAD=" ZEM_STOP_STEP_HOLD, "ZEM_TEST_STOP_HOLD=" + hold.Path(),
            "ASAN_OPTIONS=" + before + "verify_asan_link_order=0"};
}
bool MakeFileIn(const TempFolder& folder, const char* name)
{
    const int fd = ::open((folder.Path() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}
void LetStopGo(const TempFolder& hold)
{
    const int go = ::open((hold.Path() + "/go").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (go >= 0) {
        const char byte = 1;
        EXPECT_EQ(::write(go, &byte, 1), 1);
        ::close(go);
    }
}

TEST_F(ZemXvfbEndToEndTest, TheSameSignalAgainDuringTheStopStepsCutsNothingShort)
{
    plcsim::SimRunner sim;
    sim.AddDevice(Ettrin(5));
    std::string error;
    ASSERT_TRUE(StartAdapters(sim, error)) << error;
    TempDataHome home;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(runtime.Ok());
    TempFolder hold("zem-stop-hold");
    ASSERT_TRUE(hold.Ok());
    ASSERT_EQ(::mkfifo((hold.Path() + "/go").c_str(), 0600), 0);

    netns::CChildProcess zem = StartZem(home, runtime, StopHoldEnv(hold));
    ASSERT_GT(zem.Pid(), 0);
    ASSERT_TRUE(WaitForMainWindow(zem).has_value()) << "no window titled \"Morvaine Lumenar\"";
    const std::string pipe = "ClientReadPipe" + std::to_string(zem.Pid());
    ASSERT_TRUE(WaitFor([&] { return ClientPipes(runtime.Path()) == std::set<std::string>{pipe, pipe + "Svr"}; }))
        << "not registered";
    const std::set<pid_t> halvexes = WaitForOneHalvex(zem.Pid());
    ASSERT_EQ(halvexes.size(), 1u) << "Halvex processes";

    // The first ends it; the second comes while it waits in its last step.
    ASSERT_TRUE(MakeFileIn(hold, "armed"));
    zem.Signal(SIGTERM);
    const std::string held = hold.Path() + "/held";
    const bool cameToIt = WaitFor([&] { return access(held.c_str(), F_OK) == 0 || !zem.Running(); });
    if (!cameToIt || access(held.c_str(), F_OK) != 0) {
        LetStopGo(hold);
        FAIL() << "ZEM did not come to the removal of its pipes";
    }
    ASSERT_TRUE(zem.Running());
    zem.Signal(SIGTERM);
    LetStopGo(hold);
    EXPECT_EQ(zem.WaitExit(30s), std::optional<int>(0));
    EXPECT_EQ(ClientPipes(runtime.Path()), std::set<std::string>{});
    ExpectHalvexesEnd(halvexes);
}

// True once the process `pid` is ZEM itself (no longer the ip that starts
// it) and has taken SIGTERM.
bool TakesSigterm(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool zem = false;
    for (std::string line; std::getline(status, line);) {
        if (line == "Name:\tZEM") {
            zem = true;
        } else if (line.starts_with("SigCgt:\t")) {
            const unsigned long long caught = std::stoull(line.substr(8), nullptr, 16);
            return zem && (caught & (1ULL << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

TEST_F(ZemXvfbEndToEndTest, AnEndingSignalBeforeTheWindowExistsEndsItAsAClosedWindowDoes)
{
    plcsim::SimRunner sim;
    sim.AddDevice(Ettrin(6));
    std::string error;
    ASSERT_TRUE(StartAdapters(sim, error)) << error;
    TempDataHome home;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(runtime.Ok());
    // The history's file mutex held here: ZEM waits for it as it first reads
    // the history, before it makes its window.
    CThread& threads = CThread::GetInstance();
    HMUTEX history = threads.CreateNamedMutex("DeviceSerialization");
    ASSERT_NE(history, nullptr);
    struct sRelease
    {
        CThread& threads;
        HMUTEX& mutex;
        ~sRelease()
        {
            if (mutex != nullptr) {
                threads.UnlockMutex(mutex);
                threads.CloseMutex(mutex);
                mutex = nullptr;
            }
        }
    } release{threads, history};

    netns::CChildProcess zem = StartZem(home, runtime);
    ASSERT_GT(zem.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return TakesSigterm(zem.Pid()) || !zem.Running(); }));
    ASSERT_TRUE(zem.Running()) << "ZEM ended before it took SIGTERM";
    zem.Signal(SIGTERM);
    ASSERT_TRUE(threads.UnlockMutex(history)) << "the mutex was not this test's, so ZEM never waited";
    threads.CloseMutex(history);
    history = nullptr;

    EXPECT_EQ(zem.WaitExit(kWait), std::optional<int>(0));
    EXPECT_EQ(ClientPipes(runtime.Path()), std::set<std::string>{});
    const sFileBytes log = ReadWholeFile((home.DataFolder() / "ZEMLog.log").string(), 1 << 24);
    EXPECT_NE(std::string(log.bytes.begin(), log.bytes.end()).find("Closing on SIGTERM, as when the window is closed"),
              std::string::npos);
    // A Halvex it started ends too: its registration pipe goes with it.
    const std::string registration = runtime.Path() + "/halvex/DevSrvDefPipe";
    EXPECT_TRUE(WaitFor([&] { return access(registration.c_str(), F_OK) != 0; })) << "a Halvex still runs";
}

// Where the "Map View" item under "WIFI Network" shows in the tree (the
// eighth row of the fixed window's left pane).
constexpr int kWifiMapViewX = 72;
constexpr int kWifiMapViewY = 105;

TEST_F(ZemXvfbEndToEndTest, TheFirstCloseEndsItWhileTheWifiPageReadsAnAccessPoint)
{
    plcsim::SimRunner sim;
    sim.AddDevice(Ettrin(7));
    std::string error;
    ASSERT_TRUE(StartAdapters(sim, error)) << error;
    // ZEM gives the access point an address of its own interface's subnet.
    const std::string ip = netns::FindIp();
    ASSERT_FALSE(ip.empty()) << "no ip program";
    netns::CChildProcess address = m_network->Spawn(
        m_network->DutNamespace(), {ip, "addr", "add", "10.77.0.1/24", "dev", m_network->Pairs()[0].dutInterface});
    ASSERT_EQ(address.WaitExit(kWait), std::optional<int>(0));
    // It takes ZEM's connection for its settings and answers nothing, so the
    // read stays under way as long as ZEM waits for an answer.
    apsim::ApSimProcess ap(*m_network, fx::BinDir() + "/apsim", 300ms, {"--switch", "silent 1"});
    ASSERT_TRUE(ap.Ready());

    TempDataHome home;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(runtime.Ok());
    ASSERT_TRUE(home.MakeDataFolder());
    sOEMPrefs prefs = OEMDefaults();
    prefs.apManagement = 1;
    ASSERT_TRUE(COEMPrefsFile::Write((home.DataFolder() / "OEMPrefs.dat").string(), prefs));
    netns::CChildProcess zem = StartZem(home, runtime);
    ASSERT_GT(zem.Pid(), 0);
    const std::optional<xcb_window_t> window = WaitForMainWindow(zem);
    ASSERT_TRUE(window.has_value()) << "no window titled \"Morvaine Lumenar\"";
    const std::set<pid_t> halvexes = WaitForOneHalvex(zem.Pid());
    ASSERT_EQ(halvexes.size(), 1u) << "Halvex processes";

    // Listed once it took its address; the WIFI page then reads it at once.
    ASSERT_TRUE(WaitFor([&] { return ap.Address() != "none"; })) << "the access point took no address";
    ASSERT_EQ(ap.Ask("accepted"), "0") << "read before its page showed";
    ASSERT_TRUE(SendClick(m_x.get(), *window, kWifiMapViewX, kWifiMapViewY));
    ASSERT_TRUE(WaitFor([&] { return ap.Ask("accepted") != "0"; })) << "the WIFI page did not read the access point";
    const QImage shot = Photograph(m_x.get(), *window, 675, 530);
    const std::string dir = fx::ArtefactDir();
    if (!dir.empty() && !shot.isNull()) {
        std::filesystem::create_directories(dir + "/screenshots");
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/screenshots/zem_xvfb_wifi_read.png"), "PNG"));
    }

    // One close, as a window manager's button sends it, while the read waits
    // and the access-point poll goes on. The window goes while the read still
    // waits for its answer (the connection stays open until the read gives
    // up): a close is acted on at once, not once the work under way ends.
    // ZEM then ends, and Halvex after it.
    ASSERT_EQ(ap.Ask("open"), "1") << "the read is not under way";
    ASSERT_TRUE(SendDeleteWindow(m_x.get(), *window));
    EXPECT_TRUE(WaitFor([&] { return !FindWindow(m_x.get(), zem.Pid(), "Morvaine Lumenar").has_value(); }))
        << "the window stayed";
    EXPECT_EQ(ap.Ask("open"), "1") << "the window went only once the read had given up";
    EXPECT_EQ(zem.WaitExit(kWait), std::optional<int>(0)) << "the first close request did not end ZEM";
    ExpectHalvexesEnd(halvexes);
}

// A tool that closes the window sends the request and hangs up at once. The
// X server drops a request still unread when its client hangs up, and a
// busy server reads late, so such a close was lost now and then under load
// before ZEM ever saw it. Here the busy server is made on purpose: another
// connection holds the server grabbed across the send, so the request and
// the hang-up reach it together every time. The send waits for the
// server's answer before the tool hangs up, so the close holds: ZEM ends
// on this one request, and Halvex after it.
TEST_F(ZemXvfbEndToEndTest, TheFirstCloseFromAToolThatHangsUpAtOnceEndsItWhileTheServerIsBusy)
{
    TempDataHome home;
    TempRuntimeDir runtime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(runtime.Ok());
    netns::CChildProcess zem = StartZem(home, runtime);
    ASSERT_GT(zem.Pid(), 0);
    const std::optional<xcb_window_t> window = WaitForMainWindow(zem);
    ASSERT_TRUE(window.has_value()) << "no window titled \"Morvaine Lumenar\"";
    const std::set<pid_t> halvexes = WaitForOneHalvex(zem.Pid());
    ASSERT_EQ(halvexes.size(), 1u) << "Halvex processes";

    // The tool's connection and its request, made while the server answers.
    std::string noDisplay;
    Connection tool = ConnectDisplay(noDisplay);
    ASSERT_TRUE(tool) << noDisplay;
    const xcb_client_message_event_t close = DeleteWindowRequest(tool.get(), *window);

    xcb_grab_server(m_x.get());
    RoundTrip(m_x.get());  // held from here
    std::atomic<bool> hungUp{false};
    bool taken = false;
    std::thread sender([&] {
        taken = SendEvent(tool.get(), *window, close);
        tool.reset();
        hungUp = true;
    });
    // Held until the tool has hung up, or for 2 s while its send waits.
    WaitFor([&] { return hungUp.load(); }, 2s);
    xcb_ungrab_server(m_x.get());
    RoundTrip(m_x.get());
    sender.join();

    EXPECT_TRUE(taken) << "the server refused the close request";
    EXPECT_EQ(zem.WaitExit(kWait), std::optional<int>(0)) << "the close request was lost";
    ExpectHalvexesEnd(halvexes);
}

} // namespace
