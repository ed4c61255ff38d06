// The display check: the platforms Qt would try, what the check says for
// each kind of display that cannot serve (over a chosen set of Qt plugins,
// with a free X display number and Wayland sockets in a folder of the test),
// and the built desktop programs, each started where Qt would abort, saying
// why and ending with 1.

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "platform/Display.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

// An X display number no server on this machine holds: no socket in
// /tmp/.X11-unix, no lock file, no abstract socket of that name.
std::string FreeXDisplay()
{
    std::ifstream in("/proc/net/unix");
    const std::string sockets{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (int n = 4100; n < 4900; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        struct stat st{};
        if (::stat(socket.c_str(), &st) != 0 && ::stat(lock.c_str(), &st) != 0 &&
            sockets.find(socket + "\n") == std::string::npos) {
            return ":" + std::to_string(n);
        }
    }
    return {};
}

// A listening Unix socket standing in for a Wayland compositor.
class Listener
{
public:
    explicit Listener(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
               ::listen(m_fd, 4) == 0;
    }
    ~Listener()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool Ok() const { return m_ok; }

private:
    int m_fd;
    bool m_ok = false;
};

std::vector<std::string> Names(const std::vector<sPlatformChoice>& choices)
{
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.name + (c.source.empty() ? "" : "@" + c.source));
    return out;
}

TEST(DisplayTest, PlatformsAreTriedInQtsOrder)
{
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        sDisplaySettings settings;
        V platforms;
    } kCases[] = {
        {"nothing set", {}, {"xcb"}},
        {"DISPLAY only", {.display = ":0"}, {"xcb"}},
        {"WAYLAND_DISPLAY set", {.display = ":0", .waylandDisplay = "wayland-0"}, {"wayland", "xcb"}},
        {"WAYLAND_DISPLAY set empty", {.waylandDisplay = ""}, {"wayland", "xcb"}},
        {"Wayland session", {.display = ":0", .sessionType = "wayland"}, {"wayland", "xcb"}},
        {"X11 session with a Wayland socket", {.waylandDisplay = "w", .sessionType = "x11"}, {"wayland", "xcb"}},
        {"session type is case-sensitive", {.sessionType = "Wayland"}, {"xcb"}},
        {"QT_QPA_PLATFORM first", {.waylandDisplay = "w", .qpaPlatform = "offscreen"}, {"offscreen@QT_QPA_PLATFORM"}},
        {"QT_QPA_PLATFORM empty is unset", {.qpaPlatform = ""}, {"xcb"}},
        {"fallbacks, options and case",
         {.qpaPlatform = "Wayland:foo=1;;:xcb:bar;vnc:"},
         {"wayland@QT_QPA_PLATFORM", "xcb@QT_QPA_PLATFORM", "vnc@QT_QPA_PLATFORM"}},
        {"nothing but separators", {.qpaPlatform = ";:;"}, {}},
        {"-platform over QT_QPA_PLATFORM",
         {.qpaPlatform = "xcb", .arguments = {"file.txt", "--platform", "minimal"}},
         {"minimal@-platform"}},
        {"-platform without a value", {.arguments = {"-platform"}}, {"xcb"}},
        {"value of another option", {.arguments = {"-platformtheme", "-platform", "x"}}, {"xcb"}},
        {"-geometry takes a value under xcb", {.arguments = {"-geometry", "-platform", "vnc"}}, {"xcb"}},
        {"but not under Wayland",
         {.waylandDisplay = "w", .arguments = {"-geometry", "-platform", "vnc"}},
         {"vnc@-platform"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Names(PlatformsToTry(c.settings)), c.platforms);
    }
    EXPECT_EQ(PlatformPluginFolder({.qpaPluginPath = "/env", .arguments = {"-platformpluginpath", "/arg"}}), "/arg");
    EXPECT_EQ(PlatformPluginFolder({.qpaPluginPath = "/env"}), "/env");
    EXPECT_EQ(PlatformPluginFolder({}), std::nullopt);
}

TEST(DisplayTest, SaysWhichDisplayCannotServeAndWhy)
{
    const std::string noX = FreeXDisplay();
    ASSERT_FALSE(noX.empty());
    TempFolder runtime("display-test");
    ASSERT_TRUE(runtime.Ok());
    Listener compositor(runtime.Path() + "/wayland-live");
    ASSERT_TRUE(compositor.Ok());
    const std::string dead = runtime.Path() + "/wayland-dead";
    std::ofstream(dead) << "";  // a file, not a listening socket

    const std::set<std::string> kQt = {"offscreen", "xcb"};
    const std::set<std::string> kQtWayland = {"offscreen", "wayland", "xcb"};
    const std::set<std::string> kQtNoX = {"offscreen"};
    const std::string kMissing = "P needs a graphical display (X11 or Wayland).";
    const std::string kNoX = "cannot reach the graphical display " + noX +
                             " (DISPLAY): no X server answers there, or it refused this user";
    const std::string kNoWaylandPlugin =
        "cannot reach the graphical display wayland-0 (WAYLAND_DISPLAY): Qt's Wayland platform plugin (wayland) is "
        "not installed";
    const std::string& rt = runtime.Path();
    const struct {
        const char* what;
        sDisplaySettings settings;
        const std::set<std::string>& qt;
        std::optional<std::string> line;
    } kCases[] = {
        {"nothing named", {}, kQt, kMissing},
        {"all set empty", {.display = "", .waylandDisplay = "", .qpaPlatform = ""}, kQt, kMissing},
        {"xcb asked for, no DISPLAY", {.qpaPlatform = "xcb"}, kQt, kMissing},
        {"Wayland session, no socket named", {.sessionType = "wayland", .runtimeDir = rt}, kQtWayland, kMissing},
        {"stale DISPLAY", {.display = noX}, kQt, "P " + kNoX + "."},
        {"-display over DISPLAY",
         {.display = ":0", .arguments = {"-display", noX}},
         kQt,
         "P cannot reach the graphical display " + noX +
             " (-display): no X server answers there, or it refused this user."},
        {"not a display name", {.display = "no-colon"}, kQt,
         "P cannot reach the graphical display no-colon (DISPLAY): that is not an X display name."},
        {"control characters shown escaped", {.display = "\x1b[2J:1\n"}, kQt,
         "P cannot reach the graphical display \\x1b[2J:1\\x0a (DISPLAY): that is not an X display name."},
        {"Wayland socket only, no plugin", {.waylandDisplay = "wayland-0", .runtimeDir = rt}, kQt,
         "P " + kNoWaylandPlugin + "."},
        {"both unusable: each reason", {.display = noX, .waylandDisplay = "wayland-0", .runtimeDir = rt}, kQt,
         "P " + kNoWaylandPlugin + "; it also " + kNoX + "."},
        {"Wayland asked for, no plugin, none named", {.qpaPlatform = "wayland"}, kQt,
         "P cannot start on the platform wayland (QT_QPA_PLATFORM): Qt's Wayland platform plugin (wayland) is not "
         "installed."},
        {"control characters in a platform name", {.qpaPlatform = "wayland\x01"}, kQt,
         "P cannot start on the platform wayland\\x01 (QT_QPA_PLATFORM): Qt's Wayland platform plugin (wayland\\x01) is "
         "not installed."},
        {"X11 plugin missing", {.display = ":0"}, kQtNoX,
         "P cannot reach the graphical display :0 (DISPLAY): Qt's X11 platform plugin (xcb) is not installed."},
        {"compositor listens", {.waylandDisplay = "wayland-live", .runtimeDir = rt}, kQtWayland, std::nullopt},
        {"compositor by absolute path", {.waylandDisplay = rt + "/wayland-live"}, kQtWayland, std::nullopt},
        {"no compositor at the socket", {.waylandDisplay = "wayland-dead", .runtimeDir = rt}, kQtWayland,
         "P cannot reach the graphical display wayland-dead (WAYLAND_DISPLAY): no Wayland compositor listens at " +
             dead + "."},
        {"no runtime folder", {.waylandDisplay = "wayland-live"}, kQtWayland,
         "P cannot reach the graphical display wayland-live (WAYLAND_DISPLAY): XDG_RUNTIME_DIR is not set, so its "
         "socket cannot be found."},
        {"bad platform", {.display = ":0", .qpaPlatform = "bogus"}, kQt,
         "P cannot start on the platform bogus (QT_QPA_PLATFORM): Qt has no platform plugin of that name (it has "
         "offscreen, xcb)."},
        {"bad platform argument", {.arguments = {"-platform", "Bogus:x"}}, kQt,
         "P cannot start on the platform bogus (-platform): Qt has no platform plugin of that name (it has "
         "offscreen, xcb)."},
        {"no platform at all", {.qpaPlatform = ";"}, kQt,
         "P cannot start on the platform ; (QT_QPA_PLATFORM): that names no platform."},
        {"a fallback that starts", {.display = noX, .qpaPlatform = "xcb;offscreen"}, kQt, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayProblem("P", c.settings, c.qt), c.line);
    }
}

// The built programs where Qt would abort (134): their own line, exit code 1.
TEST(DisplayTest, DesktopProgramsSayWhyTheyCannotStart)
{
    const std::string noX = FreeXDisplay();
    ASSERT_FALSE(noX.empty());
    const std::string kZemMore = " Without one, the console test runner Quillon reaches the same devices.\n";
    const std::string kNoX = " cannot reach the graphical display " + noX +
                             " (DISPLAY): no X server answers there, or it refused this user.";
    const std::string kBogus =
        " cannot start on the platform bogus (QT_QPA_PLATFORM): Qt has no platform plugin of that name (it has ";
    // Each starts from a clean set of the variables Qt reads.
    const std::vector<std::string> kClean = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                             "QT_QPA_PLATFORM", "-u", "XDG_SESSION_TYPE", "-u",
                                             "QT_QPA_PLATFORM_PLUGIN_PATH"};
    const struct {
        const char* program;
        std::vector<std::string> set;
        std::string start;  // of the line
        std::string end;
    } kCases[] = {
        {"Vestory", {}, "Vestory needs a graphical display (X11 or Wayland).\n", ""},
        {"Vestory", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
         "Vestory needs a graphical display (X11 or Wayland).\n", ""},
        {"ZEM", {}, "ZEM needs a graphical display (X11 or Wayland)." + kZemMore, ""},
        {"Vestory", {"DISPLAY=" + noX}, "Vestory" + kNoX + "\n", ""},
        {"ZEM", {"DISPLAY=" + noX}, "ZEM" + kNoX + kZemMore, ""},
        {"zem-display-check", {"DISPLAY=" + noX}, "ZEM" + kNoX + "\n", ""},
        {"Vestory", {"DISPLAY=" + noX, "QT_QPA_PLATFORM=bogus"}, "Vestory" + kBogus, ").\n"},
        {"ZEM", {"QT_QPA_PLATFORM=bogus"}, "ZEM" + kBogus, ")." + kZemMore},
    };
    for (const auto& c : kCases) {
        std::string trace = c.program;
        for (const auto& s : c.set) trace += " " + s;
        SCOPED_TRACE(trace);
        const std::string program = halvex::test::BinDir() + "/" + c.program;
        ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
        std::vector<std::string> argv = kClean;
        argv.insert(argv.end(), c.set.begin(), c.set.end());
        argv.push_back(program);
        // Generous: a sanitizer build on a loaded machine.
        const sRunResult run = RunProgram(argv, 60s);
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.output.starts_with(c.start)) << run.output;
        EXPECT_TRUE(run.output.ends_with(c.end)) << run.output;
        EXPECT_EQ(run.output.find("no Qt platform plugin could be initialized"), std::string::npos);
    }
}

} // namespace
