// The built editor under a real X server (CTest runs this under xvfb-run):
// it starts, shows its fixed window over the preferences of the data folder,
// is photographed, and closes on the window manager's request without saving,
// whether that comes at its first paint or seconds later.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QImage>

#include "Tools/OEMPreferenceEditor/OEMPrefs.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/XcbWindows.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace xcbtest;
using Clock = std::chrono::steady_clock;

constexpr auto kStartWait = 60s;  // generous: a sanitizer build on a loaded machine

// The started program, killed and reaped if the test ends early.
class Child
{
public:
    explicit Child(const std::string& path)
    {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }

    // The exit status once it ended within the wait, else nothing.
    std::optional<int> WaitExit(std::chrono::seconds wait)
    {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

private:
    pid_t m_pid = -1;
};

// The editor over a data folder of its own with a preference file in it.
class VestoryEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string noDisplay;
        m_x = ConnectDisplay(noDisplay);
        if (!m_x) {
            HALVEX_SKIP_OR_FAIL(noDisplay);
        }
        ASSERT_EQ(access(m_program.c_str(), X_OK), 0) << m_program;

        ASSERT_TRUE(m_home.MakeDataFolder());
        sOEMPrefs prefs = OEMDefaults();
        prefs.scanInterval = 45;
        SetOEMText(prefs.appName, u"End To End");
        const auto encoded = EncodeOEMPrefs(prefs);
        m_before.assign(encoded.begin(), encoded.end());
        WriteBytes(PrefsPath(), m_before);

        // A runtime folder of its own (0700), where Qt looks for one as it starts.
        ASSERT_TRUE(m_runtime.Ok());
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    std::filesystem::path PrefsPath() const { return m_home.DataFolder() / "OEMPrefs.dat"; }

    // The started editor's mapped window once it shows.
    std::optional<xcb_window_t> WaitForWindow(Child& vestory)
    {
        for (auto deadline = Clock::now() + kStartWait; Clock::now() < deadline;) {
            if (auto window = FindWindow(m_x.get(), vestory.Pid(), "OEM Preference Editor")) {
                return window;
            }
            if (vestory.WaitExit(0s).has_value()) {
                ADD_FAILURE() << "Vestory ended early";
                return std::nullopt;
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no window titled \"OEM Preference Editor\"";
        return std::nullopt;
    }

    // The window once painted: the form shows more than a plain ground.
    QImage PhotographPainted(xcb_window_t window, int width, int height)
    {
        QImage shot;
        for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
            shot = Photograph(m_x.get(), window, width, height);
            if (DistinctColours(shot) > 20) {
                break;
            }
        }
        EXPECT_GT(DistinctColours(shot), 20u);
        return shot;
    }

    static void KeepShot(const QImage& shot, const std::string& name)
    {
        const std::string dir = halvex::test::ArtefactDir();
        if (!dir.empty() && !shot.isNull()) {
            EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/" + name), "PNG"));
        }
    }

    Connection m_x;
    const std::string m_program = halvex::test::BinDir() + "/Vestory";
    TempDataHome m_home;
    TempFolder m_runtime{"vestory-runtime"};
    std::vector<uint8_t> m_before;
};

TEST_F(VestoryEndToEndTest, ShowsItsWindowAndClosesWithoutSaving)
{
    Child vestory(m_program);
    ASSERT_GT(vestory.Pid(), 0);
    const std::optional<xcb_window_t> window = WaitForWindow(vestory);
    ASSERT_TRUE(window.has_value());

    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), *window), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 408);
    EXPECT_EQ(geometry->height, 500);
    KeepShot(PhotographPainted(*window, geometry->width, geometry->height), "vestory_xvfb_window.png");

    // Closed as a window manager closes it: the program ends, nothing saved.
    ASSERT_TRUE(SendDeleteWindow(m_x.get(), *window));
    EXPECT_EQ(vestory.WaitExit(30s), std::optional<int>(0));
    EXPECT_EQ(ReadBytes(PrefsPath()), m_before);
}

// A user closes the window some seconds after it shows, not at its first
// paint: every start takes that close and ends with 0, its window gone. The
// main window is the only window it maps on its way there.
TEST_F(VestoryEndToEndTest, TakesACloseSentSecondsAfterItShows)
{
    constexpr int kStarts = 10;
    constexpr auto kUserDelay = 3s;  // the scenario, not a wait for readiness
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        MappedWindows mapped;
        ASSERT_TRUE(mapped.Ok());
        Child vestory(m_program);
        ASSERT_GT(vestory.Pid(), 0);
        const std::optional<xcb_window_t> window = WaitForWindow(vestory);
        ASSERT_TRUE(window.has_value());

        std::this_thread::sleep_for(kUserDelay);
        EXPECT_EQ(mapped.OfClientOf(*window), std::vector<xcb_window_t>{*window});
        if (start == 1) {
            KeepShot(PhotographPainted(*window, 408, 500), "vestory_xvfb_before_late_close.png");
        }
        ASSERT_TRUE(SendDeleteWindow(m_x.get(), *window));
        ASSERT_EQ(vestory.WaitExit(30s), std::optional<int>(0));
        bool gone = false;
        for (auto deadline = Clock::now() + 10s; !gone && Clock::now() < deadline;) {
            gone = !WindowExists(m_x.get(), *window);
            if (!gone) {
                std::this_thread::sleep_for(20ms);
            }
        }
        EXPECT_TRUE(gone) << "its window stays after it ended";
    }
    EXPECT_EQ(ReadBytes(PrefsPath()), m_before);
}

} // namespace
