#pragma once
// The capture library's version rule, shared by the device server (which
// links libpcap) and the main program (which checks it without linking it).

#include <optional>
#include <string>
#include <string_view>

// libpcap 1.0 or later passes, read from its version text
// ("libpcap version 1.10.3 (...)").
[[nodiscard]] bool IsPcapVersionSupported(std::string_view versionText);

// The installed libpcap's version text, read through dlopen so the caller
// links no libpcap; nothing when no libpcap loads.
[[nodiscard]] std::optional<std::string> ReadPcapLibVersion();
