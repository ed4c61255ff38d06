#include "PcapVersion.h"

#include <charconv>

#include <dlfcn.h>

bool IsPcapVersionSupported(std::string_view versionText)
{
    constexpr std::string_view kPrefix = "libpcap version ";
    if (!versionText.starts_with(kPrefix)) {
        return false;
    }
    const std::string_view rest = versionText.substr(kPrefix.size());
    unsigned major = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), major);
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '.') {
        return false;
    }
    return major >= 1;
}

std::optional<std::string> ReadPcapLibVersion()
{
    // Debian names the runtime library after its old soname; others after 1.
    for (const char* name : {"libpcap.so.1", "libpcap.so.0.8", "libpcap.so"}) {
        void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            continue;
        }
        std::optional<std::string> text;
        using VersionFn = const char* (*)();
        if (auto* version = reinterpret_cast<VersionFn>(dlsym(library, "pcap_lib_version"))) {
            if (const char* value = version()) {
                text = value;
            }
        }
        dlclose(library);
        if (text) {
            return text;
        }
    }
    return std::nullopt;
}
