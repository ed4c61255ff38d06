#include <string>

#include <gtest/gtest.h>

#include "Tools/OEMPreferenceEditor/Utf16Text.h"

namespace {

TEST(Utf16TextTest, ConvertsBothWays)
{
    const struct {
        std::u16string utf16;
        std::string utf8;
    } kCases[] = {
        {u"", ""},
        {u"Morvaine Lumenar", "Morvaine Lumenar"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(Utf16TextTest, IllFormedInputBecomesReplacementCharacters)
{
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"), "a\xEF\xBF\xBD");      // lone high surrogate at the end
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00x"), "\xEF\xBF\xBDx");      // lone low surrogate
    const struct {
        std::string utf8;
        std::u16string utf16;
    } kCases[] = {
        {"\xC3", u"\uFFFD"},                    // cut sequence
        {"\xC0\xAF", u"\uFFFD"},                // overlong
        {"\xED\xA0\x80", u"\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},        // past U+10FFFF
        {"\xFF" "a", u"\uFFFDa"},               // no lead byte
        {"\xE2\x82" "a", u"\uFFFDa"},           // continuation missing, next byte kept
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
}

} // namespace
