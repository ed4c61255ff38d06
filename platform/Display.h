#pragma once
// The desktop programs' start-up check for a graphical display, made before
// Qt starts: where Qt can start no platform it aborts with a text that points
// at a reinstall, or hangs. The check picks the platforms as Qt 6 does and
// tries each as its plugin would (X11 through libxcb, Wayland through its
// socket, the platforms drawn straight on a device through that device). No
// Qt here: the caller names the platform plugins its Qt has.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What Qt reads to choose and start its platform: variables (nullopt when
// unset) and the program's arguments after its name.
struct sDisplaySettings
{
    std::optional<std::string> display = std::nullopt;         // DISPLAY
    std::optional<std::string> waylandDisplay = std::nullopt;  // WAYLAND_DISPLAY
    std::optional<std::string> sessionType = std::nullopt;     // XDG_SESSION_TYPE
    std::optional<std::string> qpaPlatform = std::nullopt;     // QT_QPA_PLATFORM
    std::optional<std::string> qpaPluginPath = std::nullopt;   // QT_QPA_PLATFORM_PLUGIN_PATH
    std::optional<std::string> runtimeDir = std::nullopt;      // XDG_RUNTIME_DIR
    std::optional<std::string> eglfsIntegration = std::nullopt;  // QT_QPA_EGLFS_INTEGRATION
    std::optional<std::string> eglfsFramebuffer = std::nullopt;  // QT_QPA_EGLFS_FB
    std::optional<std::string> framebufferDrm = std::nullopt;    // QT_QPA_FB_DRM
    // The KMS configuration file: QT_QPA_EGLFS_KMS_CONFIG, else QT_QPA_KMS_CONFIG.
    std::optional<std::string> kmsConfig = std::nullopt;
    std::vector<std::string> arguments = {};
};

// The settings of this process.
sDisplaySettings ReadDisplaySettings(int argc, const char* const* argv);

// One platform Qt will try: its plugin key (lower case, options dropped) and
// what named it ("QT_QPA_PLATFORM", "-platform", or empty for Qt's choice).
struct sPlatformChoice
{
    std::string name;
    std::string source;

    bool operator==(const sPlatformChoice&) const = default;
};

// What the platforms drawn straight on a device (linuxfb, eglfs,
// minimalegl) find on this machine. The check asks through these, so that a
// test can stand in for the machine; a member left empty finds nothing.
enum class eDeviceKind
{
    Framebuffer,  // opened read-write, else read-only, as linuxfb does
    Drm,          // opened read-write, as Qt's KMS code does
};

struct sDeviceFacts
{
    // 0 when `path` opens as a device of that kind; else the errno, ENOTTY
    // for one that opens but is no such device.
    std::function<int(const std::string& path, eDeviceKind kind)> open = {};
    // The names in `folder`; empty when it cannot be read.
    std::function<std::vector<std::string>(const std::string& folder)> list = {};
    // The keys of Qt's eglfs device integration plugins (eglfs_kms, ...).
    std::set<std::string> eglfsIntegrations = {};
    // The "device" of the KMS configuration file, when it names one.
    std::optional<std::string> kmsConfigDevice = std::nullopt;
};

// This machine's devices: open(2) without blocking (a FIFO named as a
// device must not hang the check), a framebuffer's screen information
// asked for as linuxfb asks, and the folder's entries. Its eglfs
// integrations and KMS configuration are for the caller, which has Qt, to add.
sDeviceFacts MachineDevices();

// The platforms in the order Qt 6 tries them, each until one starts: the
// -platform argument, else QT_QPA_PLATFORM (";"-separated, each with
// optional ":options"), else "wayland" then "xcb" when WAYLAND_DISPLAY is
// set (even empty) or XDG_SESSION_TYPE is "wayland", else "xcb".
std::vector<sPlatformChoice> PlatformsToTry(const sDisplaySettings& settings);

// A folder Qt also takes platform plugins from: -platformpluginpath, else
// QT_QPA_PLATFORM_PLUGIN_PATH.
std::optional<std::string> PlatformPluginFolder(const sDisplaySettings& settings);

// Nothing when one of the platforms can start. Otherwise the line that says
// why not: "<program> needs a graphical display (X11 or Wayland)." when none
// is named, else which display or platform was named, by what, and why it
// cannot serve. `qtPlatforms` holds the plugin keys Qt has. Of the platforms
// without a display server: linuxfb needs its framebuffer (the fb= option,
// else /dev/fb0; /dev/dri/card0 under QT_QPA_FB_DRM); eglfs what its device
// integration needs (a DRM device for eglfs_kms and eglfs_kms_egldevice, an
// X display for eglfs_x11, a framebuffer without one); minimalegl a
// framebuffer for EGL (/dev/fb0); vkkhrdisplay never serves: it shows only
// Vulkan windows. The rest (offscreen, minimal, vnc, ...) start. Qt takes
// those device platforms without their device and aborts or hangs later, so
// the platforms after one in the list are never tried.
std::optional<std::string> DisplayProblem(std::string_view program, const sDisplaySettings& settings,
                                          const std::set<std::string>& qtPlatforms,
                                          const sDeviceFacts& devices = {});

// True when DisplayProblem finds none. Otherwise writes its line, then `more`
// after a blank when given, to standard error and returns false, for main()
// to end with 1.
[[nodiscard]] bool CheckDisplay(std::string_view program, std::string_view more, const sDisplaySettings& settings,
                                const std::set<std::string>& qtPlatforms, const sDeviceFacts& devices);
