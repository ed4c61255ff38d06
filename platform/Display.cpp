#include "Display.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

bool CheckDisplay(std::string_view program, std::string_view more)
{
    if (HasDisplay()) {
        return true;
    }
    std::string text(program);
    text += " needs a graphical display (X11 or Wayland).";
    if (!more.empty()) {
        text += ' ';
        text += more;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}
