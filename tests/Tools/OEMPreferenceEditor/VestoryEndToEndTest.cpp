// The built editor under a real X server (CTest runs this under xvfb-run):
// it starts, shows its fixed window over the preferences of the data folder,
// is photographed, and closes on the window manager's request without saving.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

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

TEST(VestoryEndToEndTest, ShowsItsWindowAndClosesWithoutSaving)
{
    std::string noDisplay;
    Connection x = ConnectDisplay(noDisplay);
    if (!x) {
        HALVEX_SKIP_OR_FAIL(noDisplay);
    }
    const std::string program = halvex::test::BinDir() + "/Vestory";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;

    TempDataHome home;
    ASSERT_TRUE(home.MakeDataFolder());
    sOEMPrefs prefs = OEMDefaults();
    prefs.scanInterval = 45;
    SetOEMText(prefs.appName, u"End To End");
    const auto encoded = EncodeOEMPrefs(prefs);
    const std::vector<uint8_t> before(encoded.begin(), encoded.end());
    const auto path = home.DataFolder() / "OEMPrefs.dat";
    WriteBytes(path, before);

    // A runtime folder of its own (0700), where Qt looks for one as it starts.
    TempFolder runtime("vestory-runtime");
    ASSERT_TRUE(runtime.Ok());
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Child vestory(program);
    ASSERT_GT(vestory.Pid(), 0);

    std::optional<xcb_window_t> window;
    for (auto deadline = Clock::now() + kStartWait; !window && Clock::now() < deadline;) {
        window = FindWindow(x.get(), vestory.Pid(), "OEM Preference Editor");
        if (!window) {
            ASSERT_FALSE(vestory.WaitExit(0s).has_value()) << "Vestory ended early";
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(window.has_value()) << "no window titled \"OEM Preference Editor\"";

    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), *window), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 408);
    EXPECT_EQ(geometry->height, 500);

    // Painted once the form shows more than a plain ground.
    QImage shot;
    for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        shot = Photograph(x.get(), *window, geometry->width, geometry->height);
        if (DistinctColours(shot) > 20) {
            break;
        }
    }
    EXPECT_GT(DistinctColours(shot), 20u);
    const std::string dir = halvex::test::ArtefactDir();
    if (!dir.empty() && !shot.isNull()) {
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/vestory_xvfb_window.png"), "PNG"));
    }

    // Closed as a window manager closes it: the program ends, nothing saved.
    SendDeleteWindow(x.get(), *window);
    EXPECT_EQ(vestory.WaitExit(30s), std::optional<int>(0));
    EXPECT_EQ(ReadBytes(path), before);
}

} // namespace
