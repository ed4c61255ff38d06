#pragma once
// The display check as the desktop programs make it before their
// QApplication: platform/Display's check over the platform plugins this Qt
// would find, read from the plugins' metadata as Qt reads it (none loaded),
// and over this machine's devices.

#include <optional>
#include <set>
#include <string>
#include <string_view>

// The keys (lower case) of the platform plugins in `extraFolder` and in the
// "platforms" folder of each plugin path Qt searches: QT_PLUGIN_PATH, Qt's
// own plugin folder, and the program's folder.
std::set<std::string> QtPlatformPlugins(const std::optional<std::string>& extraFolder);

// The keys of the eglfs device integration plugins in the
// "egldeviceintegrations" folder of each of those plugin paths.
std::set<std::string> QtEglfsIntegrations();

// The "device" that the KMS configuration file at `path` names, read as Qt
// reads it; nothing when it cannot be read, is no JSON object or names none.
std::optional<std::string> KmsConfigDevice(const std::optional<std::string>& path);

// CheckDisplay over this process's settings, Qt's plugins and this
// machine's devices: false, with the reason on standard error, when the
// program must end with 1.
[[nodiscard]] bool CheckQtDisplay(std::string_view program, std::string_view more, int argc,
                                  const char* const* argv);
