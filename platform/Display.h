#pragma once
// The desktop programs' start-up check for a graphical display, made before
// Qt starts: where Qt can start no platform it aborts with a text that points
// at a reinstall. The check picks the platforms as Qt 6 does and tries each
// as its plugin would (X11 through libxcb, Wayland through its socket). No
// Qt here: the caller names the platform plugins its Qt has.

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
// cannot serve. `qtPlatforms` holds the plugin keys Qt has.
std::optional<std::string> DisplayProblem(std::string_view program, const sDisplaySettings& settings,
                                          const std::set<std::string>& qtPlatforms);

// True when DisplayProblem finds none. Otherwise writes its line, then `more`
// after a blank when given, to standard error and returns false, for main()
// to end with 1.
[[nodiscard]] bool CheckDisplay(std::string_view program, std::string_view more, const sDisplaySettings& settings,
                                const std::set<std::string>& qtPlatforms);
