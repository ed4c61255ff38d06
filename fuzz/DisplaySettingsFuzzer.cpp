// The display check's reading of QT_QPA_PLATFORM, its plugin folder and the
// program's arguments, as Qt reads them; over a Qt with two platforms that
// need no display server and two drawn on a device, on a machine with no
// devices, so that nothing is connected to or opened.
//
// Input: a flag byte (bit 0: WAYLAND_DISPLAY set empty, bit 1:
// XDG_SESSION_TYPE "wayland"), QT_QPA_PLATFORM and
// QT_QPA_PLATFORM_PLUGIN_PATH (each a u16 length and bytes), then the rest as
// arguments separated by NUL bytes.
// Oracles: each platform is a non-empty lower-case name without separators;
// the check passes exactly when a platform this Qt has that needs no device
// comes before any that needs one (Qt tries nothing after that); its
// line names the program and holds no control character; the plugin folder
// is the variable's or an argument.

#include <algorithm>
#include <set>
#include <string>

#include "common/FuzzInput.h"
#include "platform/Display.h"
#include "platform/TerminalText.h"

using fuzz::TextOf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.U8();
    sDisplaySettings s;
    if ((flags & 1) != 0) s.waylandDisplay = "";
    if ((flags & 2) != 0) s.sessionType = "wayland";
    s.qpaPlatform = TextOf(in.Sized(256));
    s.qpaPluginPath = TextOf(in.Sized(256));
    const std::string rest = TextOf(in.Rest());
    for (size_t at = 0; at <= rest.size();) {
        const size_t end = std::min(rest.find('\0', at), rest.size());
        s.arguments.push_back(rest.substr(at, end - at));
        at = end + 1;
    }

    const std::set<std::string> plain = {"minimal", "offscreen"};
    const std::set<std::string> onDevice = {"eglfs", "linuxfb"};
    std::set<std::string> qt = plain;
    qt.insert(onDevice.begin(), onDevice.end());
    std::optional<bool> starts;
    for (const sPlatformChoice& p : PlatformsToTry(s)) {
        FUZZ_CHECK(!p.name.empty(), "empty platform name");
        FUZZ_CHECK(p.name.find_first_of(";:ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
                   "platform name with a separator or upper case");
        if (!starts.has_value() && (plain.contains(p.name) || onDevice.contains(p.name))) {
            starts = plain.contains(p.name);
        }
    }
    const std::optional<std::string> problem = DisplayProblem("P", s, qt, sDeviceFacts{});
    FUZZ_CHECK(problem.has_value() != starts.value_or(false), "verdict differs from the platforms Qt has");
    if (problem.has_value()) {
        FUZZ_CHECK(problem->starts_with("P "), "line does not name the program");
        FUZZ_CHECK(!NeedsTerminalEscape(*problem), "a character a terminal acts on in the line");
    }
    const std::optional<std::string> folder = PlatformPluginFolder(s);
    FUZZ_CHECK(folder.has_value(), "the variable was set");
    FUZZ_CHECK(*folder == *s.qpaPluginPath ||
                   std::find(s.arguments.begin(), s.arguments.end(), *folder) != s.arguments.end(),
               "plugin folder from nowhere");
    return 0;
}
