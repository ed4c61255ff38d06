// Outside text shown on a terminal: anything the terminal would act on, or
// that would reorder what follows, comes out as a visible escape; all else
// as it was.

#include "TerminalText.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, WhatATerminalActsOnIsShownEscaped)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string text;
        std::string shown;   // equal to `text` where it needs no escape
    } kCases[] = {
        {"a plain path", "/opt/zem/bin/Halvex", "/opt/zem/bin/Halvex"},
        {"blanks, quotes and a backslash", "/home/bob/it's my\\build", "/home/bob/it's my\\build"},
        {"accented letters", "/home/j\u00f6rg/\u00e9t\u00e9", "/home/j\u00f6rg/\u00e9t\u00e9"},
        {"a no-break space", "a\u00a0b", "a\u00a0b"},
        {"four bytes of UTF-8", "a\U0001F600b", "a\U0001F600b"},
        {"neighbours of the bidirectional ones", "\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},
        {"a tab", "a\tb", "a\\x09b"},
        {"a newline", "a\nb", "a\\x0ab"},
        {"a NUL", "a\0b"s, "a\\x00b"},
        {"an escape sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"a C1 control, a raw byte", "a\x9b" "2J", "a\\x9b2J"},
        {"a C1 control, in UTF-8", "a\u009b2J", "a\\u009b2J"},
        {"the next line, in UTF-8", "a\u0085", "a\\u0085"},
        {"the first embedding", "a\u202ab", "a\\u202ab"},
        {"a right-to-left override", "a\u202eb", "a\\u202eb"},
        {"the first isolate", "a\u2066b", "a\\u2066b"},
        {"the last isolate", "a\u2069b", "a\\u2069b"},
        {"a backslash beside an escape", "a\\b\t", "a\\\\b\\x09"},
        {"a lone continuation byte", "a\x80", "a\\x80"},
        {"an overlong slash", "a\xc0\xaf", "a\\xc0\\xaf"},
        {"a cut character", "a\xe2\x80", "a\\xe2\\x80"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a lead byte before plain text", "\xe2z", "\\xe2z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NeedsTerminalEscape(c.text), c.shown != c.text);
        EXPECT_EQ(TerminalSafe(c.text), c.shown);
    }
}

// Whatever the bytes, what comes out needs no escape itself: every text of
// one and two bytes, and every lead byte before each ending of a character.
TEST(TerminalText, NothingShownNeedsAnEscapeAgain)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string text(1, static_cast<char>(first));
            if (second >= 0) {
                text += static_cast<char>(second);
            }
            const std::string shown = TerminalSafe(text);
            ASSERT_FALSE(NeedsTerminalEscape(shown)) << first << " " << second << ": " << shown;
        }
    }
    for (int lead = 0xC0; lead < 0x100; ++lead) {
        for (const char* tail : {"\x80", "\x80\x80", "\x80\x80\x80", "\x9b", "\xbf\xbf", "\x80\xae"}) {
            const std::string text = std::string(1, static_cast<char>(lead)) + tail;
            ASSERT_FALSE(NeedsTerminalEscape(TerminalSafe(text))) << lead << " " << TerminalSafe(text);
        }
    }
}

} // namespace
