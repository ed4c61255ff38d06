#include "OEMPrefs.h"

#include <algorithm>
#include <type_traits>

#include "BrandTexts.h"

namespace {

// One field from exactly sizeof(field) little-endian bytes.
template <class Field>
void LoadField(std::span<const uint8_t> b, Field& field)
{
    if constexpr (std::is_integral_v<Field>) {
        using U = std::make_unsigned_t<Field>;
        U v = 0;
        for (std::size_t i = 0; i < sizeof(Field); ++i) {
            v = static_cast<U>(v | static_cast<U>(b[i]) << (8 * i));
        }
        field = static_cast<Field>(v);
    } else if constexpr (std::is_same_v<typename Field::value_type, char16_t>) {
        for (std::size_t i = 0; i < field.size(); ++i) {
            field[i] = static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8);
        }
    } else {
        std::copy_n(b.begin(), field.size(), field.begin());
    }
}

template <class Field>
void StoreField(const Field& field, std::span<uint8_t> b)
{
    if constexpr (std::is_integral_v<Field>) {
        const auto v = static_cast<std::make_unsigned_t<Field>>(field);
        for (std::size_t i = 0; i < sizeof(Field); ++i) {
            b[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    } else if constexpr (std::is_same_v<typename Field::value_type, char16_t>) {
        for (std::size_t i = 0; i < field.size(); ++i) {
            b[2 * i] = static_cast<uint8_t>(field[i]);
            b[2 * i + 1] = static_cast<uint8_t>(field[i] >> 8);
        }
    } else {
        std::copy(field.begin(), field.end(), b.begin());
    }
}

} // namespace

sOEMPrefs OEMDefaults()
{
    sOEMPrefs p{};
    p.scanInterval = 2;
    p.qualityType = 0;
    p.reserved2 = 24;
    p.showOnlyActive = 1;
    p.autoScan = 1;
    p.smLogoLeft = 8;
    p.smLogoTop = 387;
    p.smLogoHeight = 38;
    p.smLogoWidth = 153;
    p.lgLogoLeft = 7;
    p.lgLogoTop = 7;
    p.lgLogoHeight = 60;
    p.lgLogoWidth = 225;
    p.showRate = 1;
    p.showQuality = 1;
    p.timeFormatAMPM = 1;
    p.upgradeCapability = 1;
    p.apManagement = 0;
    SetOEMText(p.webAddress, brand::kWebHost);
    SetOEMText(p.appName, brand::kAppName);
    SetOEMText(p.oui, brand::kOui);
    SetOEMText(p.copyright, brand::kCopyright);
    return p;
}

sOEMPrefs DecodeOEMPrefs(std::span<const uint8_t> bytes)
{
    sOEMPrefs p{};
    ForEachOEMField(p, [&](std::string_view, std::size_t offset, auto& field) {
        if (offset >= bytes.size()) {
            return;
        }
        // A field cut by the end of the bytes keeps what is there, the rest zero.
        std::array<uint8_t, sizeof(field)> raw{};
        const std::size_t n = std::min(raw.size(), bytes.size() - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, raw.begin());
        LoadField(raw, field);
    });
    return p;
}

std::array<uint8_t, kOEMPrefsFileSize> EncodeOEMPrefs(const sOEMPrefs& prefs)
{
    std::array<uint8_t, kOEMPrefsFileSize> out{};
    ForEachOEMField(prefs, [&](std::string_view, std::size_t offset, const auto& field) {
        StoreField(field, std::span(out).subspan(offset, sizeof(field)));
    });
    return out;
}
