#pragma once
// The OEM preference record and its file layout "OEMPrefs.dat": 4062 bytes,
// little-endian, fixed fields, no header. No Qt: ZEM's core links this too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::size_t kOEMPrefsFileSize = 4062;
inline constexpr std::string_view kOEMPrefsFileName = "OEMPrefs.dat";

// Text fields are UTF-16 code units, zero-filled after the text.
using OEMText = std::array<char16_t, 500>;
using OEMOuiText = std::array<char16_t, 10>;

// In-memory order differs from the file's; the file order lives in
// ForEachOEMField only. A new record is all zero.
struct sOEMPrefs
{
    int16_t reserved2 = 0;
    int16_t qualityType = 0;
    int32_t scanInterval = 0;
    int16_t showOnlyActive = 0;
    int16_t autoScan = 0;
    int16_t smLogoLeft = 0;
    int16_t smLogoTop = 0;
    int16_t smLogoHeight = 0;
    int16_t smLogoWidth = 0;
    int16_t lgLogoLeft = 0;
    int16_t lgLogoTop = 0;
    int16_t lgLogoHeight = 0;
    int16_t lgLogoWidth = 0;
    int16_t showRate = 0;
    int16_t showQuality = 0;
    std::array<uint8_t, 4> reserved1{};
    OEMText webAddress{};
    OEMText copyright{};
    OEMText appName{};
    OEMOuiText oui{};
    OEMText vendorName{};
    int16_t timeFormatAMPM = 0;
    int16_t upgradeCapability = 0;
    int16_t apManagement = 0;

    bool operator==(const sOEMPrefs&) const = default;
};

// Walks the fields in file order: v(name, offset, field). Every field takes
// exactly sizeof(field) bytes in the file. Works on const and mutable records.
template <class Prefs, class Visitor>
constexpr void ForEachOEMField(Prefs& p, Visitor&& v)
{
    v(std::string_view("scanInterval"), std::size_t{0}, p.scanInterval);
    v(std::string_view("qualityType"), std::size_t{4}, p.qualityType);
    v(std::string_view("reserved1"), std::size_t{6}, p.reserved1);
    v(std::string_view("reserved2"), std::size_t{10}, p.reserved2);
    v(std::string_view("showOnlyActive"), std::size_t{12}, p.showOnlyActive);
    v(std::string_view("autoScan"), std::size_t{14}, p.autoScan);
    v(std::string_view("smLogoLeft"), std::size_t{16}, p.smLogoLeft);
    v(std::string_view("smLogoTop"), std::size_t{18}, p.smLogoTop);
    v(std::string_view("smLogoHeight"), std::size_t{20}, p.smLogoHeight);
    v(std::string_view("smLogoWidth"), std::size_t{22}, p.smLogoWidth);
    v(std::string_view("lgLogoLeft"), std::size_t{24}, p.lgLogoLeft);
    v(std::string_view("lgLogoTop"), std::size_t{26}, p.lgLogoTop);
    v(std::string_view("lgLogoHeight"), std::size_t{28}, p.lgLogoHeight);
    v(std::string_view("lgLogoWidth"), std::size_t{30}, p.lgLogoWidth);
    v(std::string_view("showRate"), std::size_t{32}, p.showRate);
    v(std::string_view("showQuality"), std::size_t{34}, p.showQuality);
    v(std::string_view("timeFormatAMPM"), std::size_t{36}, p.timeFormatAMPM);
    v(std::string_view("upgradeCapability"), std::size_t{38}, p.upgradeCapability);
    v(std::string_view("apManagement"), std::size_t{40}, p.apManagement);
    v(std::string_view("webAddress"), std::size_t{42}, p.webAddress);
    v(std::string_view("appName"), std::size_t{1042}, p.appName);
    v(std::string_view("oui"), std::size_t{2042}, p.oui);
    v(std::string_view("vendorName"), std::size_t{2062}, p.vendorName);
    v(std::string_view("copyright"), std::size_t{3062}, p.copyright);
}

// The walk checks itself: fields follow one another without gap or overlap
// and end exactly at the file size.
constexpr bool OEMLayoutIsContiguous()
{
    sOEMPrefs p{};
    std::size_t next = 0;
    bool ok = true;
    ForEachOEMField(p, [&](std::string_view, std::size_t offset, auto& field) {
        ok = ok && offset == next;
        next = offset + sizeof(field);
    });
    return ok && next == kOEMPrefsFileSize;
}
static_assert(OEMLayoutIsContiguous(), "OEM file layout has a gap or overlap");

// The defaults a missing file gives: the brand's texts, each cut to leave a
// terminating zero unit.
[[nodiscard]] sOEMPrefs OEMDefaults();

// Record from file bytes. Fields the bytes do not fully cover stay zero, a
// field cut in the middle keeps the bytes there are, bytes past the layout
// are ignored. Nothing is validated: texts are kept unit for unit, so a text
// filling its field has no terminator (read it through OEMTextView).
[[nodiscard]] sOEMPrefs DecodeOEMPrefs(std::span<const uint8_t> bytes);

// The file bytes of a record, texts with all their units.
[[nodiscard]] std::array<uint8_t, kOEMPrefsFileSize> EncodeOEMPrefs(const sOEMPrefs& prefs);

// A text field's text: up to its first zero unit, never past its end.
[[nodiscard]] constexpr std::u16string_view OEMTextView(std::span<const char16_t> field)
{
    std::size_t n = 0;
    while (n < field.size() && field[n] != u'\0') {
        ++n;
    }
    return std::u16string_view(field.data(), n);
}

// Clears the field over its whole width and copies at most width-1 units of
// the text, so a terminating zero always fits; the copy never ends in a high
// surrogate (a pair halved by the cut, or a lone one).
constexpr void SetOEMText(std::span<char16_t> field, std::u16string_view text)
{
    for (char16_t& u : field) {
        u = u'\0';
    }
    if (field.empty()) {
        return;
    }
    std::size_t n = text.size() < field.size() - 1 ? text.size() : field.size() - 1;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
        --n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        field[i] = text[i];
    }
}
