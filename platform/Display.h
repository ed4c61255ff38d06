#pragma once
// The desktop programs' start-up check for a graphical display, made before
// Qt starts: without one, Qt aborts with a text that points at a reinstall.

#include <string_view>

// True when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set and not
// empty. Otherwise writes "<program> needs a graphical display (X11 or
// Wayland).", then `more` after a blank when given, to standard error and
// returns false, for main() to end with 1.
[[nodiscard]] bool CheckDisplay(std::string_view program, std::string_view more = {});
