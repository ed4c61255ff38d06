#include "Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "TerminalText.h"

namespace {

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// What QGuiApplication takes from its arguments before it starts a platform,
// and the display the xcb plugin takes from what is left. Read as Qt 6.4
// reads them: "--x" counts as "-x", and an option's value is the next
// argument whatever it looks like.
struct sQtArguments
{
    std::string platforms;  // ";"-separated, each "name[:options]"
    std::string source;     // what named them; empty for Qt's own choice
    std::optional<std::string> pluginPath;
    std::optional<std::string> xDisplay;
};

std::string_view Option(std::string_view arg)
{
    if (arg.starts_with("--")) {
        arg.remove_prefix(1);
    }
    return arg;
}

sQtArguments ReadQtArguments(const sDisplaySettings& s)
{
    sQtArguments out;
    if (s.qpaPlatform.has_value() && !s.qpaPlatform->empty()) {
        out.platforms = *s.qpaPlatform;
        out.source = "QT_QPA_PLATFORM";
    } else if (s.waylandDisplay.has_value() || s.sessionType == "wayland") {
        // Qt 6.4 prefers Wayland when WAYLAND_DISPLAY is set at all or the
        // session type is exactly "wayland", whatever the desktop, and falls
        // back to its default.
        out.platforms = "wayland;xcb";
    } else {
        out.platforms = "xcb";  // Debian's build names xcb as the default
    }
    const std::vector<std::string>& a = s.arguments;
    std::vector<std::string> rest;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].starts_with('-')) {
            rest.push_back(a[i]);
            continue;
        }
        const bool xcbIsDefault = out.platforms.starts_with("xcb");
        const std::string_view arg = Option(a[i]);
        if (arg == "-platformpluginpath") {
            if (++i < a.size()) out.pluginPath = a[i];
        } else if (arg == "-platform") {
            if (++i < a.size()) {
                out.platforms = a[i];
                out.source = "-platform";
            }
        } else if (arg == "-platformtheme" || arg == "-qwindowgeometry" || arg == "-qwindowtitle" ||
                   arg == "-qwindowicon" ||
                   (xcbIsDefault && (arg == "-geometry" || arg == "-title" || arg == "-icon"))) {
            ++i;
        } else {
            rest.push_back(a[i]);
        }
    }
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
        const std::string_view arg = Option(rest[i]);
        if (arg == "-display") {
            out.xDisplay = rest[++i];
        } else if (arg == "-name" || arg == "-visual") {
            ++i;
        }
    }
    return out;
}

std::vector<sPlatformChoice> Split(const sQtArguments& qa)
{
    std::vector<sPlatformChoice> out;
    std::string_view list = qa.platforms;
    while (!list.empty()) {
        const size_t end = list.find(';');
        std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // The name is the first part that is not empty; the rest are options.
        const size_t first = entry.find_first_not_of(':');
        if (first == std::string_view::npos) {
            continue;
        }
        entry.remove_prefix(first);
        std::string name(entry.substr(0, entry.find(':')));
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        out.push_back({std::move(name), qa.source});
    }
    return out;
}

struct XcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// As the xcb plugin connects: nothing when the server takes this user.
std::optional<std::string> WhyNoXServer(const std::string& display)
{
    int screen = 0;  // asked for, so that libxcb checks the screen number
    const std::unique_ptr<xcb_connection_t, XcbDisconnect> c(xcb_connect(display.c_str(), &screen));
    switch (xcb_connection_has_error(c.get())) {
    case 0:
        return std::nullopt;
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "that is not an X display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server there has no such screen";
    default:
        // Refused authorization ends the same way as a missing server.
        return "no X server answers there, or it refused this user";
    }
}

struct SocketCloser {
    int fd;
    ~SocketCloser()
    {
        if (fd >= 0) ::close(fd);
    }
};

// As libwayland finds the compositor: an absolute name is the socket, any
// other lies in XDG_RUNTIME_DIR. Nothing when something listens there.
std::optional<std::string> WhyNoCompositor(const std::string& name, const std::optional<std::string>& runtimeDir)
{
    std::string path;
    if (name.starts_with('/')) {
        path = name;
    } else if (!runtimeDir.has_value() || runtimeDir->empty()) {
        return "XDG_RUNTIME_DIR is not set, so its socket cannot be found";
    } else {
        path = *runtimeDir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return "its socket path " + TerminalSafe(path) + " is too long";
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const SocketCloser s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (s.fd >= 0 && ::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return std::nullopt;
    }
    return "no Wayland compositor listens at " + TerminalSafe(path);
}

enum class eVerdict
{
    Starts,
    NoneNamed,  // the platform needs a display and none is named
    Fails,      // `clause` says why
};

struct sTry
{
    eVerdict verdict;
    std::string clause;
};

std::string DisplayClause(const std::string& display, const char* source, const std::string& why)
{
    return "cannot reach the graphical display " + TerminalSafe(display) + " (" + source + "): " + why;
}

std::string PlatformClause(const std::string& platform, const std::string& source, const std::string& why)
{
    return "cannot start on the platform " + TerminalSafe(platform) + " (" + source + "): " + why;
}

sTry TryPlatform(const sPlatformChoice& p, const sQtArguments& qa, const sDisplaySettings& s,
                 const std::set<std::string>& qtPlatforms)
{
    const bool x11 = p.name == "xcb";
    const bool wayland = p.name.starts_with("wayland");
    if (!x11 && !wayland) {
        // Platforms without a display server (offscreen, vnc, ...) start once Qt has their plugin.
        if (qtPlatforms.contains(p.name)) {
            return {eVerdict::Starts, {}};
        }
        std::string has;
        for (const std::string& key : qtPlatforms) {
            has += (has.empty() ? "" : ", ") + key;
        }
        return {eVerdict::Fails, PlatformClause(p.name, p.source, "Qt has no platform plugin of that name (it has " +
                                                                      (has.empty() ? "none" : TerminalSafe(has)) + ")")};
    }
    // The display the plugin would use, and what named it.
    std::string display;
    const char* source = x11 ? "DISPLAY" : "WAYLAND_DISPLAY";
    if (x11 && qa.xDisplay.has_value()) {
        display = *qa.xDisplay;
        source = "-display";
    } else {
        display = (x11 ? s.display : s.waylandDisplay).value_or(std::string());
    }
    if (!qtPlatforms.contains(p.name)) {
        const std::string why = std::string("Qt's ") + (x11 ? "X11" : "Wayland") + " platform plugin (" +
                                TerminalSafe(p.name) + ") is not installed";
        if (!display.empty()) return {eVerdict::Fails, DisplayClause(display, source, why)};
        if (!p.source.empty()) return {eVerdict::Fails, PlatformClause(p.name, p.source, why)};
        return {eVerdict::NoneNamed, {}};
    }
    if (display.empty()) {
        // libwayland tries "wayland-0" when WAYLAND_DISPLAY is unset; xcb has no default.
        const bool tryDefault = wayland && !s.waylandDisplay.has_value();
        const bool starts = tryDefault && !WhyNoCompositor("wayland-0", s.runtimeDir).has_value();
        return {starts ? eVerdict::Starts : eVerdict::NoneNamed, {}};
    }
    const std::optional<std::string> why = x11 ? WhyNoXServer(display) : WhyNoCompositor(display, s.runtimeDir);
    if (!why.has_value()) {
        return {eVerdict::Starts, {}};
    }
    return {eVerdict::Fails, DisplayClause(display, source, *why)};
}

} // namespace

sDisplaySettings ReadDisplaySettings(int argc, const char* const* argv)
{
    sDisplaySettings s;
    s.display = Variable("DISPLAY");
    s.waylandDisplay = Variable("WAYLAND_DISPLAY");
    s.sessionType = Variable("XDG_SESSION_TYPE");
    s.qpaPlatform = Variable("QT_QPA_PLATFORM");
    s.qpaPluginPath = Variable("QT_QPA_PLATFORM_PLUGIN_PATH");
    s.runtimeDir = Variable("XDG_RUNTIME_DIR");
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr) s.arguments.emplace_back(argv[i]);
    }
    return s;
}

std::vector<sPlatformChoice> PlatformsToTry(const sDisplaySettings& settings)
{
    return Split(ReadQtArguments(settings));
}

std::optional<std::string> PlatformPluginFolder(const sDisplaySettings& settings)
{
    const sQtArguments qa = ReadQtArguments(settings);
    if (qa.pluginPath.has_value()) {
        return qa.pluginPath;
    }
    return settings.qpaPluginPath;
}

std::optional<std::string> DisplayProblem(std::string_view program, const sDisplaySettings& settings,
                                          const std::set<std::string>& qtPlatforms)
{
    const sQtArguments qa = ReadQtArguments(settings);
    const std::vector<sPlatformChoice> choices = Split(qa);
    std::vector<std::string> clauses;
    if (choices.empty()) {
        clauses.push_back(PlatformClause(qa.platforms, qa.source, "that names no platform"));
    }
    for (const sPlatformChoice& p : choices) {
        sTry t = TryPlatform(p, qa, settings, qtPlatforms);
        if (t.verdict == eVerdict::Starts) {
            return std::nullopt;
        }
        if (t.verdict == eVerdict::Fails) {
            clauses.push_back(std::move(t.clause));
        }
    }
    std::string line(program);
    if (clauses.empty()) {
        return line + " needs a graphical display (X11 or Wayland).";
    }
    for (size_t i = 0; i < clauses.size(); ++i) {
        line += i == 0 ? " " : "; it also ";
        line += clauses[i];
    }
    return line + ".";
}

bool CheckDisplay(std::string_view program, std::string_view more, const sDisplaySettings& settings,
                  const std::set<std::string>& qtPlatforms)
{
    const std::optional<std::string> problem = DisplayProblem(program, settings, qtPlatforms);
    if (!problem.has_value()) {
        return true;
    }
    std::string text = *problem;
    if (!more.empty()) {
        text += ' ';
        text += more;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}
