#include "Display.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "CDescriptor.h"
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

// One platform of the list with the options its plugin gets.
struct sEntry
{
    sPlatformChoice choice;
    std::vector<std::string> options;
};

std::vector<sEntry> Split(const sQtArguments& qa)
{
    std::vector<sEntry> out;
    std::string_view list = qa.platforms;
    while (!list.empty()) {
        const size_t end = list.find(';');
        std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // The parts that are not empty: the name, then the options.
        std::vector<std::string> parts;
        while (!entry.empty()) {
            const size_t colon = entry.find(':');
            if (colon != 0) parts.emplace_back(entry.substr(0, colon));
            entry = colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1);
        }
        if (parts.empty()) {
            continue;
        }
        std::string name = std::move(parts.front());
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        parts.erase(parts.begin());
        out.push_back({{std::move(name), qa.source}, std::move(parts)});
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
    const CDescriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.Get() >= 0 && ::connect(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return std::nullopt;
    }
    return "no Wayland compositor listens at " + TerminalSafe(path);
}

int Opens(const sDeviceFacts& d, const std::string& path, eDeviceKind kind)
{
    return d.open ? d.open(path, kind) : ENOENT;
}

// Nothing when the device at `path` opens as one of its kind.
std::optional<std::string> WhyNoDeviceAt(const std::string& path, eDeviceKind kind, const std::string& forWhat,
                                         const sDeviceFacts& d)
{
    const int error = Opens(d, path, kind);
    if (error == 0) {
        return std::nullopt;
    }
    const std::string needs = std::string("it needs ") +
                              (kind == eDeviceKind::Framebuffer ? "a framebuffer device" : "a DRM device") + " (" +
                              TerminalSafe(path) + ")" + forWhat;
    if (error == ENOTTY) {
        return needs + ", and that is not one";
    }
    return needs + ", which cannot be opened here: " + std::generic_category().message(error);
}

// As qEnvironmentVariableIntValue reads a number: C's base prefixes, and 0
// for anything that is not one.
long NumberOf(const std::optional<std::string>& value)
{
    if (!value.has_value() || value->empty()) {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value->c_str(), &end, 0);
    return errno == 0 && end != nullptr && *end == '\0' ? n : 0;
}

// The framebuffer the linuxfb plugin opens: the fb= option, matched as the
// plugin matches it (anywhere in an option that sets no size, offset or
// tty; the last one counts), else /dev/fb0, else /dev/graphics/fb0 where
// only that one exists.
std::string LinuxFbDevice(const std::vector<std::string>& options, const sDeviceFacts& d)
{
    // "<key><digits>x<digits>" anywhere in `o`.
    const auto setsPair = [](const std::string& o, const std::string& key) {
        constexpr const char* kDigits = "0123456789";
        for (size_t at = o.find(key); at != std::string::npos; at = o.find(key, at + 1)) {
            const size_t from = at + key.size();
            const size_t x = o.find_first_not_of(kDigits, from);
            if (x == std::string::npos || x == from || o[x] != 'x') continue;
            if (std::min(o.find_first_not_of(kDigits, x + 1), o.size()) > x + 1) return true;
        }
        return false;
    };
    std::string device;
    for (const std::string& o : options) {
        const size_t at = o.find("fb=");
        if (at == std::string::npos || setsPair(o, "size=") || setsPair(o, "offset=") ||
            o.find("tty=") != std::string::npos) {
            continue;
        }
        // To the end of its line, as the plugin's pattern takes it.
        const size_t from = at + 3;
        const size_t end = o.find('\n', from);
        device = o.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    if (!device.empty()) {
        return device;
    }
    const eDeviceKind fb = eDeviceKind::Framebuffer;
    if (Opens(d, "/dev/fb0", fb) == ENOENT && Opens(d, "/dev/graphics/fb0", fb) != ENOENT) {
        return "/dev/graphics/fb0";
    }
    return "/dev/fb0";
}

// A DRM device as Qt's KMS code opens it: the one named, else the first
// /dev/dri/card* (render nodes cannot show anything).
std::optional<std::string> WhyNoDrm(const std::optional<std::string>& named, const std::string& forWhat,
                                    const sDeviceFacts& d)
{
    std::string path;
    if (named.has_value() && !named->empty()) {
        path = *named;
    } else {
        std::vector<std::string> cards;
        for (const std::string& name : d.list ? d.list("/dev/dri") : std::vector<std::string>()) {
            if (name.starts_with("card")) cards.push_back(name);
        }
        if (cards.empty()) {
            return "it needs a DRM device (/dev/dri/card*)" + forWhat + ", and this machine has none";
        }
        std::sort(cards.begin(), cards.end());
        path = "/dev/dri/" + cards.front();
    }
    return WhyNoDeviceAt(path, eDeviceKind::Drm, forWhat, d);
}

// The device integration the eglfs plugin takes: QT_QPA_EGLFS_INTEGRATION
// where Qt has it ("none": the plain one, empty here), else eglfs_kms, else
// eglfs_x11 where DISPLAY is set, else any it has.
std::string EglfsIntegration(const sDisplaySettings& s, const std::set<std::string>& has)
{
    const std::string asked = s.eglfsIntegration.value_or(std::string());
    if (asked == "none") {
        return {};
    }
    for (const std::string& key : {asked, std::string("eglfs_kms"), std::string(s.display ? "eglfs_x11" : "")}) {
        if (!key.empty() && has.contains(key)) return key;
    }
    return has.empty() ? std::string() : *has.begin();
}

std::optional<std::string> WhyNoX11ForEglfs(const sDisplaySettings& s)
{
    const std::string display = s.display.value_or(std::string());
    if (display.empty()) {
        return std::string("it needs an X display for its eglfs_x11 integration, and DISPLAY names none");
    }
    if (const std::optional<std::string> why = WhyNoXServer(display)) {
        return "it needs an X display for its eglfs_x11 integration, and " + TerminalSafe(display) +
               " (DISPLAY) cannot be reached: " + *why;
    }
    return std::nullopt;
}

// Nothing when the device a platform drawn straight on one needs is here.
std::optional<std::string> WhyNoDevice(const sEntry& e, const sDisplaySettings& s, const sDeviceFacts& d)
{
    const std::string& name = e.choice.name;
    if (name == "linuxfb") {
        if (NumberOf(s.framebufferDrm) != 0) {
            return WhyNoDrm("/dev/dri/card0", "", d);
        }
        return WhyNoDeviceAt(LinuxFbDevice(e.options, d), eDeviceKind::Framebuffer, "", d);
    }
    if (name == "minimalegl") {
        return WhyNoDeviceAt("/dev/fb0", eDeviceKind::Framebuffer, " for EGL", d);
    }
    if (name == "vkkhrdisplay") {
        return "it shows only Vulkan windows, not this program's widgets";
    }
    if (name != "eglfs") {
        return std::nullopt;
    }
    const std::string integration = EglfsIntegration(s, d.eglfsIntegrations);
    if (integration.empty()) {
        const std::string fb = s.eglfsFramebuffer.value_or(std::string());
        return WhyNoDeviceAt(fb.empty() ? "/dev/fb0" : fb, eDeviceKind::Framebuffer, "", d);
    }
    const std::string forWhat = " for its " + TerminalSafe(integration) + " integration";
    if (integration == "eglfs_kms") {
        return WhyNoDrm(d.kmsConfigDevice, forWhat, d);
    }
    if (integration == "eglfs_kms_egldevice") {
        return WhyNoDrm(std::nullopt, forWhat, d);
    }
    if (integration == "eglfs_x11") {
        return WhyNoX11ForEglfs(s);
    }
    if (integration == "eglfs_emu") {
        return std::string("its eglfs_emu integration draws only in an emulator");
    }
    return std::nullopt;
}

enum class eVerdict
{
    Starts,
    NoneNamed,  // the platform needs a display and none is named
    Fails,      // `clause` says why
    Ends,       // as Fails, and Qt tries none after it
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

sTry TryPlatform(const sEntry& e, const sQtArguments& qa, const sDisplaySettings& s,
                 const std::set<std::string>& qtPlatforms, const sDeviceFacts& devices)
{
    const sPlatformChoice& p = e.choice;
    const bool x11 = p.name == "xcb";
    const bool wayland = p.name.starts_with("wayland");
    if (!x11 && !wayland) {
        // Platforms without a display server start once Qt has their plugin
        // and the device they draw on, if any, is here.
        if (qtPlatforms.contains(p.name)) {
            if (const std::optional<std::string> why = WhyNoDevice(e, s, devices)) {
                return {eVerdict::Ends, PlatformClause(p.name, p.source, *why)};
            }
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
    s.eglfsIntegration = Variable("QT_QPA_EGLFS_INTEGRATION");
    s.eglfsFramebuffer = Variable("QT_QPA_EGLFS_FB");
    s.framebufferDrm = Variable("QT_QPA_FB_DRM");
    for (const char* name : {"QT_QPA_EGLFS_KMS_CONFIG", "QT_QPA_KMS_CONFIG"}) {
        if (std::optional<std::string> file = Variable(name); file.has_value() && !file->empty()) {
            s.kmsConfig = std::move(file);
            break;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr) s.arguments.emplace_back(argv[i]);
    }
    return s;
}

sDeviceFacts MachineDevices()
{
    sDeviceFacts d;
    d.open = [](const std::string& path, eDeviceKind kind) {
        constexpr int kAlways = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        const bool framebuffer = kind == eDeviceKind::Framebuffer;
        CDescriptor device(::open(path.c_str(), O_RDWR | kAlways));
        if (device.Get() < 0 && framebuffer) {
            device = CDescriptor(::open(path.c_str(), O_RDONLY | kAlways));
        }
        if (device.Get() < 0) {
            return errno;
        }
        fb_var_screeninfo screen{};
        if (framebuffer && ::ioctl(device.Get(), FBIOGET_VSCREENINFO, &screen) != 0) {
            return ENOTTY;  // whatever the ioctl said: no framebuffer there
        }
        return 0;
    };
    d.list = [](const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        return names;
    };
    return d;
}

std::vector<sPlatformChoice> PlatformsToTry(const sDisplaySettings& settings)
{
    std::vector<sPlatformChoice> out;
    for (sEntry& e : Split(ReadQtArguments(settings))) {
        out.push_back(std::move(e.choice));
    }
    return out;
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
                                          const std::set<std::string>& qtPlatforms, const sDeviceFacts& devices)
{
    const sQtArguments qa = ReadQtArguments(settings);
    const std::vector<sEntry> entries = Split(qa);
    std::vector<std::string> clauses;
    if (entries.empty()) {
        clauses.push_back(PlatformClause(qa.platforms, qa.source, "that names no platform"));
    }
    for (const sEntry& e : entries) {
        sTry t = TryPlatform(e, qa, settings, qtPlatforms, devices);
        if (t.verdict == eVerdict::Starts) {
            return std::nullopt;
        }
        if (t.verdict != eVerdict::NoneNamed) {
            clauses.push_back(std::move(t.clause));
        }
        if (t.verdict == eVerdict::Ends) {
            break;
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
                  const std::set<std::string>& qtPlatforms, const sDeviceFacts& devices)
{
    const std::optional<std::string> problem = DisplayProblem(program, settings, qtPlatforms, devices);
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
