// The display check: the platforms Qt would try, what the check says for
// each kind of display that cannot serve (over a chosen set of Qt plugins,
// with a free X display number and Wayland sockets in a folder of the test),
// what it says for each platform drawn on a device (over a machine of the
// test's making), and the built desktop programs, each started where Qt
// would abort or hang, saying why and ending with 1.

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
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

// A machine of the test's making: each device it has opens with 0 or fails
// with its errno; any other path is missing; a folder lists the devices in it.
sDeviceFacts Machine(const std::map<std::string, int>& devices,
                     std::set<std::string> eglfsIntegrations = {"eglfs_emu", "eglfs_kms", "eglfs_kms_egldevice",
                                                                "eglfs_x11"},
                     std::optional<std::string> kmsConfigDevice = std::nullopt)
{
    sDeviceFacts d;
    d.open = [devices](const std::string& path, eDeviceKind) {
        const auto it = devices.find(path);
        return it == devices.end() ? ENOENT : it->second;
    };
    d.list = [devices](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& [path, error] : devices) {
            if (path.starts_with(folder + "/")) names.push_back(path.substr(folder.size() + 1));
        }
        return names;
    };
    d.eglfsIntegrations = std::move(eglfsIntegrations);
    d.kmsConfigDevice = std::move(kmsConfigDevice);
    return d;
}

// Platforms drawn straight on a device start only where it is; without it
// Qt takes them all the same and aborts or hangs, so the line names the
// device, and no platform after one in the list is tried.
TEST(DisplayTest, DevicePlatformsNeedTheirDevice)
{
    const std::string noX = FreeXDisplay();
    ASSERT_FALSE(noX.empty());
    const std::set<std::string> kQt = {"eglfs", "linuxfb", "minimal", "minimalegl", "offscreen", "vkkhrdisplay", "xcb"};
    const sDeviceFacts kNothing = Machine({});
    const sDeviceFacts kFb0 = Machine({{"/dev/fb0", 0}});
    const sDeviceFacts kCard0 = Machine({{"/dev/dri/card0", 0}});
    const std::string kLinuxFb = "P cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a framebuffer "
                                 "device (/dev/fb0), which cannot be opened here: No such file or directory.";
    const std::string kEglfs = "P cannot start on the platform eglfs (QT_QPA_PLATFORM): ";
    const std::string kNoCard = "it needs a DRM device (/dev/dri/card*) for its eglfs_kms integration, and this "
                                "machine has none.";
    const struct {
        const char* what;
        sDisplaySettings settings;
        sDeviceFacts machine;
        std::optional<std::string> line;
    } kCases[] = {
        {"linuxfb without /dev/fb0", {.qpaPlatform = "linuxfb"}, kNothing, kLinuxFb},
        {"linuxfb with /dev/fb0", {.qpaPlatform = "linuxfb"}, kFb0, std::nullopt},
        {"linuxfb, /dev/fb0 not for this user", {.qpaPlatform = "linuxfb"}, Machine({{"/dev/fb0", EACCES}}),
         "P cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a framebuffer device (/dev/fb0), which "
         "cannot be opened here: Permission denied."},
        {"linuxfb, /dev/fb0 no framebuffer", {.qpaPlatform = "linuxfb"}, Machine({{"/dev/fb0", ENOTTY}}),
         "P cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a framebuffer device (/dev/fb0), and "
         "that is not one."},
        {"linuxfb, only /dev/graphics/fb0", {.qpaPlatform = "linuxfb"}, Machine({{"/dev/graphics/fb0", 0}}),
         std::nullopt},
        {"linuxfb, only /dev/graphics/fb0, not for this user", {.qpaPlatform = "linuxfb"},
         Machine({{"/dev/graphics/fb0", EACCES}}),
         "P cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a framebuffer device "
         "(/dev/graphics/fb0), which cannot be opened here: Permission denied."},
        {"linuxfb, fb= names a missing one", {.qpaPlatform = "linuxfb:fb=/dev/fb1"}, kFb0,
         "P cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a framebuffer device (/dev/fb1), which "
         "cannot be opened here: No such file or directory."},
        {"linuxfb, fb= names one that is there", {.qpaPlatform = "linuxfb:size=800x600:fb=/dev/fb1"},
         Machine({{"/dev/fb1", 0}}), std::nullopt},
        {"linuxfb, fb= inside a size option does not count", {.qpaPlatform = "linuxfb:mmsize=1x2fb=/dev/fb1"}, kFb0,
         std::nullopt},
        {"linuxfb, fb= inside what is no offset counts", {.qpaPlatform = "linuxfb:offset=1xfb=/dev/fb1\nx"}, kFb0,
         "P cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a framebuffer device (/dev/fb1), which "
         "cannot be opened here: No such file or directory."},
        {"linuxfb, the last fb= counts", {.qpaPlatform = "LinuxFB:fb=/dev/fb1:fb=/dev/fb0"}, kFb0, std::nullopt},
        {"linuxfb, fb= shown escaped", {.arguments = {"-platform", "linuxfb:fb=/dev/\x1b[2J"}}, kFb0,
         "P cannot start on the platform linuxfb (-platform): it needs a framebuffer device (/dev/\\x1b[2J), which "
         "cannot be opened here: No such file or directory."},
        {"linuxfb through DRM without /dev/dri/card0", {.qpaPlatform = "linuxfb", .framebufferDrm = "1"}, kFb0,
         "P cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a DRM device (/dev/dri/card0), which "
         "cannot be opened here: No such file or directory."},
        {"linuxfb through DRM with it", {.qpaPlatform = "linuxfb", .framebufferDrm = "1"}, kCard0, std::nullopt},
        {"QT_QPA_FB_DRM=0 is the framebuffer", {.qpaPlatform = "linuxfb", .framebufferDrm = "0"}, kFb0, std::nullopt},
        {"eglfs without /dev/dri", {.qpaPlatform = "eglfs"}, kNothing, kEglfs + kNoCard},
        {"eglfs with render nodes only", {.qpaPlatform = "eglfs"}, Machine({{"/dev/dri/renderD128", 0}}),
         kEglfs + kNoCard},
        {"eglfs with a card", {.qpaPlatform = "eglfs"}, kCard0, std::nullopt},
        {"eglfs, the first card not for this user", {.qpaPlatform = "eglfs"},
         Machine({{"/dev/dri/card1", 0}, {"/dev/dri/card0", EACCES}}),
         kEglfs + "it needs a DRM device (/dev/dri/card0) for its eglfs_kms integration, which cannot be opened "
                  "here: Permission denied."},
        {"eglfs, the KMS configuration names a missing card", {.qpaPlatform = "eglfs"},
         Machine({{"/dev/dri/card0", 0}}, {"eglfs_kms"}, "/dev/dri/card7"),
         kEglfs + "it needs a DRM device (/dev/dri/card7) for its eglfs_kms integration, which cannot be opened "
                  "here: No such file or directory."},
        {"eglfs, an integration Qt lacks is passed over", {.qpaPlatform = "eglfs", .eglfsIntegration = "bogus"},
         kNothing, kEglfs + kNoCard},
        {"eglfs_kms_egldevice asked for", {.qpaPlatform = "eglfs", .eglfsIntegration = "eglfs_kms_egldevice"},
         Machine({}, {"eglfs_kms_egldevice", "eglfs_kms"}, "/dev/dri/card0"),
         kEglfs + "it needs a DRM device (/dev/dri/card*) for its eglfs_kms_egldevice integration, and this machine "
                  "has none."},
        {"eglfs_x11 asked for, no DISPLAY", {.qpaPlatform = "eglfs", .eglfsIntegration = "eglfs_x11"}, kCard0,
         kEglfs + "it needs an X display for its eglfs_x11 integration, and DISPLAY names none."},
        {"eglfs_x11 where DISPLAY is set and eglfs_kms missing", {.display = noX, .qpaPlatform = "eglfs"},
         Machine({{"/dev/dri/card0", 0}}, {"eglfs_emu", "eglfs_x11"}),
         kEglfs + "it needs an X display for its eglfs_x11 integration, and " + noX +
             " (DISPLAY) cannot be reached: no X server answers there, or it refused this user."},
        {"eglfs_emu asked for", {.qpaPlatform = "eglfs", .eglfsIntegration = "eglfs_emu"}, kCard0,
         kEglfs + "its eglfs_emu integration draws only in an emulator."},
        {"eglfs without integrations: a framebuffer", {.qpaPlatform = "eglfs"}, Machine({{"/dev/dri/card0", 0}}, {}),
         kEglfs + "it needs a framebuffer device (/dev/fb0), which cannot be opened here: No such file or directory."},
        {"eglfs, integration none, QT_QPA_EGLFS_FB there",
         {.qpaPlatform = "eglfs", .eglfsIntegration = "none", .eglfsFramebuffer = "/dev/fb2"},
         Machine({{"/dev/fb2", 0}, {"/dev/dri/card0", EACCES}}), std::nullopt},
        {"minimalegl without /dev/fb0", {.qpaPlatform = "minimalegl"}, kCard0,
         "P cannot start on the platform minimalegl (QT_QPA_PLATFORM): it needs a framebuffer device (/dev/fb0) for "
         "EGL, which cannot be opened here: No such file or directory."},
        {"minimalegl with it", {.qpaPlatform = "minimalegl"}, kFb0, std::nullopt},
        {"vkkhrdisplay even with devices", {.qpaPlatform = "vkkhrdisplay"},
         Machine({{"/dev/dri/card0", 0}, {"/dev/dri/renderD128", 0}, {"/dev/fb0", 0}}),
         "P cannot start on the platform vkkhrdisplay (QT_QPA_PLATFORM): it shows only Vulkan windows, not this "
         "program's widgets."},
        {"offscreen and minimal need nothing", {.qpaPlatform = "offscreen;minimal"}, kNothing, std::nullopt},
        {"minimal needs nothing", {.arguments = {"-platform", "minimal"}}, kNothing, std::nullopt},
        {"no fallback after linuxfb", {.qpaPlatform = "linuxfb;offscreen"}, kNothing, kLinuxFb},
        {"nor after eglfs", {.qpaPlatform = "eglfs;linuxfb"}, kNothing, kEglfs + kNoCard},
        {"a fallback before it", {.qpaPlatform = "offscreen;linuxfb"}, kNothing, std::nullopt},
        {"an X display before it",
         {.display = noX, .qpaPlatform = "xcb;linuxfb"},
         kNothing,
         "P cannot reach the graphical display " + noX +
             " (DISPLAY): no X server answers there, or it refused this user; it also cannot start on the platform "
             "linuxfb (QT_QPA_PLATFORM): it needs a framebuffer device (/dev/fb0), which cannot be opened here: No "
             "such file or directory."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayProblem("P", c.settings, kQt, c.machine), c.line);
    }
    // Without its plugin, Qt passes over a device platform as over any.
    EXPECT_EQ(DisplayProblem("P", {.qpaPlatform = "linuxfb;offscreen"}, {"offscreen"}, kNothing), std::nullopt);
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
    // Platforms drawn on a device, pointed at devices that are not there
    // whatever this machine has: Qt aborted on them (exit code 134).
    TempFolder folder("display-test-devices");
    ASSERT_TRUE(folder.Ok());
    const std::string noFb = folder.Path() + "/fb";
    const std::string noCard = folder.Path() + "/card";
    const std::string kmsConfig = folder.Path() + "/kms.json";
    std::ofstream(kmsConfig) << "{\"device\": \"" << noCard << "\"}\n";
    const std::string kNoFb = " cannot start on the platform linuxfb (QT_QPA_PLATFORM): it needs a framebuffer device (" +
                              noFb + "), which cannot be opened here: No such file or directory.";
    const std::string kNoCard = " cannot start on the platform eglfs (QT_QPA_PLATFORM): it needs a DRM device (" +
                                noCard +
                                ") for its eglfs_kms integration, which cannot be opened here: No such file or "
                                "directory.";
    // Each starts from a clean set of the variables Qt reads.
    const std::vector<std::string> kClean = {
        "/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "XDG_SESSION_TYPE",
        "-u", "QT_QPA_PLATFORM_PLUGIN_PATH", "-u", "QT_QPA_EGLFS_INTEGRATION", "-u", "QT_QPA_EGLFS_FB", "-u",
        "QT_QPA_FB_DRM", "-u", "QT_QPA_KMS_CONFIG", "-u", "QT_QPA_EGLFS_KMS_CONFIG"};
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
        {"Vestory", {"QT_QPA_PLATFORM=linuxfb:fb=" + noFb}, "Vestory" + kNoFb + "\n", ""},
        {"ZEM", {"QT_QPA_PLATFORM=linuxfb:fb=" + noFb}, "ZEM" + kNoFb + kZemMore, ""},
        // Qt never reaches the platform after it.
        {"Vestory", {"QT_QPA_PLATFORM=linuxfb:fb=" + noFb + ";offscreen"}, "Vestory" + kNoFb + "\n", ""},
        {"Vestory", {"QT_QPA_PLATFORM=eglfs", "QT_QPA_EGLFS_KMS_CONFIG=" + kmsConfig}, "Vestory" + kNoCard + "\n", ""},
        {"ZEM", {"QT_QPA_PLATFORM=eglfs", "QT_QPA_KMS_CONFIG=" + kmsConfig}, "ZEM" + kNoCard + kZemMore, ""},
        {"ZEM", {"QT_QPA_PLATFORM=vkkhrdisplay"},
         "ZEM cannot start on the platform vkkhrdisplay (QT_QPA_PLATFORM): it shows only Vulkan windows, not this "
         "program's widgets." + kZemMore,
         ""},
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
