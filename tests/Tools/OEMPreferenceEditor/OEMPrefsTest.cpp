#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/OEMPreferenceEditor/OEMPrefs.h"

namespace {

// The bytes of a text as the file holds it: UTF-16LE units.
std::vector<uint8_t> Utf16Le(std::u16string_view s)
{
    std::vector<uint8_t> out;
    for (char16_t u : s) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

// A record whose every byte differs from the defaults and from zero, texts
// filling their whole field (no terminator).
sOEMPrefs FullMarker()
{
    sOEMPrefs p{};
    int n = 0;
    ForEachOEMField(p, [&](std::string_view, std::size_t, auto& field) {
        using F = std::remove_reference_t<decltype(field)>;
        ++n;
        if constexpr (std::is_integral_v<F>) {
            field = static_cast<F>(-1000 * n - 7);
        } else {
            for (std::size_t i = 0; i < field.size(); ++i) {
                field[i] = static_cast<typename F::value_type>(0x0401 + n * 16 + i);
            }
        }
    });
    return p;
}

TEST(OEMPrefsTest, FieldOffsetsMatchTheFileLayout)
{
    // Written from the file layout by hand, not from the walk, to catch a wrong row.
    const std::map<std::string, std::pair<std::size_t, std::size_t>> kLayout = {
        {"scanInterval", {0, 4}}, {"qualityType", {4, 2}}, {"reserved1", {6, 4}},
        {"reserved2", {10, 2}}, {"showOnlyActive", {12, 2}}, {"autoScan", {14, 2}},
        {"smLogoLeft", {16, 2}}, {"smLogoTop", {18, 2}}, {"smLogoHeight", {20, 2}},
        {"smLogoWidth", {22, 2}}, {"lgLogoLeft", {24, 2}}, {"lgLogoTop", {26, 2}},
        {"lgLogoHeight", {28, 2}}, {"lgLogoWidth", {30, 2}}, {"showRate", {32, 2}},
        {"showQuality", {34, 2}}, {"timeFormatAMPM", {36, 2}}, {"upgradeCapability", {38, 2}},
        {"apManagement", {40, 2}}, {"webAddress", {42, 1000}}, {"appName", {1042, 1000}},
        {"oui", {2042, 20}}, {"vendorName", {2062, 1000}}, {"copyright", {3062, 1000}},
    };
    std::size_t seen = 0;
    const sOEMPrefs marker = FullMarker();
    const auto all = EncodeOEMPrefs(marker);
    ForEachOEMField(marker, [&](std::string_view name, std::size_t offset, const auto& field) {
        SCOPED_TRACE(std::string(name));
        ++seen;
        const auto it = kLayout.find(std::string(name));
        ASSERT_NE(it, kLayout.end());
        EXPECT_EQ(offset, it->second.first);
        EXPECT_EQ(sizeof(field), it->second.second);
        // This field alone changes only its own bytes.
        sOEMPrefs one{};
        ForEachOEMField(one, [&](std::string_view n2, std::size_t, auto& f2) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f2)>, std::remove_cvref_t<decltype(field)>>) {
                if (n2 == name) {
                    f2 = field;
                }
            }
        });
        const auto bytes = EncodeOEMPrefs(one);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const bool own = i >= offset && i < offset + sizeof(field);
            ASSERT_EQ(bytes[i], own ? all[i] : 0) << "byte " << i;
        }
    });
    EXPECT_EQ(seen, kLayout.size());
}

TEST(OEMPrefsTest, LittleEndianValuesAtKnownOffsets)
{
    sOEMPrefs p{};
    p.scanInterval = 0x01020304;
    p.qualityType = -2;
    p.reserved1 = {0xA1, 0xA2, 0xA3, 0xA4};
    p.apManagement = 0x0102;
    SetOEMText(p.oui, u"\u00E9Z");
    SetOEMText(p.copyright, u"\U0001F600");
    const auto b = EncodeOEMPrefs(p);
    const struct {
        std::size_t offset;
        std::vector<uint8_t> bytes;
    } kCases[] = {
        {0, {0x04, 0x03, 0x02, 0x01}},
        {4, {0xFE, 0xFF}},
        {6, {0xA1, 0xA2, 0xA3, 0xA4}},
        {40, {0x02, 0x01}},
        {2042, {0xE9, 0x00, 0x5A, 0x00, 0x00, 0x00}},
        {3062, {0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.offset);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(c.offset)));
    }
    EXPECT_EQ(DecodeOEMPrefs(b), p);
}

TEST(OEMPrefsTest, DefaultsAndTheirBytes)
{
    const sOEMPrefs d = OEMDefaults();
    const auto b = EncodeOEMPrefs(d);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 10, b.begin() + 12), (std::vector<uint8_t>{0x18, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 40, b.begin() + 42), (std::vector<uint8_t>{0, 0}));
    const auto app = Utf16Le(u"Morvaine Lumenar");
    EXPECT_TRUE(std::equal(app.begin(), app.end(), b.begin() + 1042));
    EXPECT_TRUE(std::all_of(b.begin() + 1042 + static_cast<std::ptrdiff_t>(app.size()), b.begin() + 2042,
                            [](uint8_t x) { return x == 0; }));
    const auto oui = Utf16Le(u"00:B0:52");
    EXPECT_TRUE(std::equal(oui.begin(), oui.end(), b.begin() + 2042));
    EXPECT_TRUE(OEMTextView(d.vendorName).empty());
    EXPECT_EQ(d.reserved1, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(std::vector<int>({d.smLogoLeft, d.smLogoTop, d.smLogoHeight, d.smLogoWidth, d.lgLogoLeft,
                                d.lgLogoTop, d.lgLogoHeight, d.lgLogoWidth}),
              (std::vector<int>{8, 387, 38, 153, 7, 7, 60, 225}));
    EXPECT_EQ(std::vector<int>({d.showOnlyActive, d.autoScan, d.showRate, d.showQuality, d.timeFormatAMPM,
                                d.upgradeCapability, d.apManagement}),
              (std::vector<int>{1, 1, 1, 1, 1, 1, 0}));
    EXPECT_TRUE(OEMTextView(d.webAddress).ends_with(u".example"));
    EXPECT_FALSE(OEMTextView(d.copyright).empty());
}

TEST(OEMPrefsTest, ShortLongAndFullFilesDecode)
{
    const sOEMPrefs marker = FullMarker();
    const auto full = EncodeOEMPrefs(marker);
    EXPECT_EQ(DecodeOEMPrefs(full), marker);  // every unit kept, even without terminators

    // 42 bytes: every number, texts empty.
    sOEMPrefs numbers = marker;
    numbers.webAddress = {};
    numbers.appName = {};
    numbers.oui = {};
    numbers.vendorName = {};
    numbers.copyright = {};
    EXPECT_EQ(DecodeOEMPrefs(std::span(full).first(42)), numbers);

    // A field cut in the middle keeps the bytes there are, the rest zero.
    const sOEMPrefs cut3 = DecodeOEMPrefs(std::span(full).first(3));
    EXPECT_EQ(cut3.scanInterval, marker.scanInterval & 0x00FFFFFF);
    EXPECT_EQ(cut3.qualityType, 0);
    const sOEMPrefs cut43 = DecodeOEMPrefs(std::span(full).first(43));
    EXPECT_EQ(cut43.webAddress[0], marker.webAddress[0] & 0xFF);
    EXPECT_EQ(cut43.webAddress[1], 0);
    const sOEMPrefs cutLast = DecodeOEMPrefs(std::span(full).first(kOEMPrefsFileSize - 1));
    EXPECT_EQ(cutLast.copyright[499], marker.copyright[499] & 0xFF);
    EXPECT_EQ(cutLast.copyright[498], marker.copyright[498]);

    // Bytes past the layout are ignored.
    std::vector<uint8_t> longer(full.begin(), full.end());
    longer.resize(5000, 0xEE);
    EXPECT_EQ(DecodeOEMPrefs(longer), marker);
    EXPECT_EQ(DecodeOEMPrefs({}), sOEMPrefs{});
}

TEST(OEMPrefsTest, TextsAreBoundedBothWays)
{
    OEMOuiText oui{};
    oui.fill(u'A');  // a full field without terminator reads as its 10 units, no more
    EXPECT_EQ(OEMTextView(oui), std::u16string(10, u'A'));

    const struct {
        std::u16string in;
        std::u16string kept;
    } kCases[] = {
        {u"", u""},
        {u"00:B0:52", u"00:B0:52"},
        {u"123456789", u"123456789"},
        {u"1234567890AB", u"123456789"},                 // cut to 9, room for the zero
        {u"12345678\U0001F600", u"12345678"},            // a pair at the cut is not halved
        {u"1234567\U0001F600", u"1234567\U0001F600"},    // a pair that fits stays whole
        {u"12\xD800", u"12"},                            // a lone high surrogate at the end goes
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        oui.fill(u'x');
        SetOEMText(oui, c.in);
        EXPECT_EQ(OEMTextView(oui), c.kept);
        EXPECT_TRUE(std::all_of(oui.begin() + static_cast<std::ptrdiff_t>(c.kept.size()), oui.end(),
                                [](char16_t u) { return u == 0; }));
    }
    OEMText text{};
    SetOEMText(text, std::u16string(600, u'\u00FC'));
    EXPECT_EQ(OEMTextView(text).size(), 499u);
}

} // namespace
