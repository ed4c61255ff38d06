// Fuzz target: the OEM preference file reader. Any bytes decode without a
// read outside the input or the record; what was read writes back as the
// same bytes (zero past the input's end), and every text reads bounded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Tools/OEMPreferenceEditor/OEMPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> in(data, size);
    const sOEMPrefs prefs = DecodeOEMPrefs(in);

    const auto out = EncodeOEMPrefs(prefs);
    const std::size_t kept = std::min(size, kOEMPrefsFileSize);
    if (!std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept), in.begin()) ||
        !std::all_of(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end(), [](uint8_t b) { return b == 0; })) {
        std::abort();
    }
    if (OEMTextView(prefs.webAddress).size() > 500 || OEMTextView(prefs.appName).size() > 500 ||
        OEMTextView(prefs.oui).size() > 10 || OEMTextView(prefs.vendorName).size() > 500 ||
        OEMTextView(prefs.copyright).size() > 500) {
        std::abort();
    }
    return 0;
}
