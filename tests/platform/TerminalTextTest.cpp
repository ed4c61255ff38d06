// Outside text shown on a terminal: anything the terminal would act on, or
// that would reorder what follows, comes out as a visible escape; all else
// as it was.

#include "TerminalText.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/TerminalOracle.h"

namespace {

using halvex::test::Utf8Of;
using halvex::test::WhyUnsafeOnTerminal;

// `code` written as the text shows it: `\xNN` below U+0080, else `\uNNNN`.
std::string EscapeOf(std::uint32_t code)
{
    char out[16];
    std::snprintf(out, sizeof out, code < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(code));
    return out;
}

// A byte that is no character, as the text shows it: `\xNN`.
std::string ByteEscapeOf(unsigned char byte)
{
    char out[8];
    std::snprintf(out, sizeof out, "\\x%02x", static_cast<unsigned>(byte));
    return out;
}

// What TerminalSafe makes of `text`, judged by the independent rule: what
// it shows is safe; a safe text is shown as it is, and only an unsafe one
// is said to need an escape. Empty where all holds.
std::string Judged(const std::string& text)
{
    const std::string shown = TerminalSafe(text);
    if (const std::string why = WhyUnsafeOnTerminal(shown); !why.empty()) {
        return "shown with " + why + ": " + shown;
    }
    const bool safe = WhyUnsafeOnTerminal(text).empty();
    if (NeedsTerminalEscape(text) == safe) {
        return safe ? "a safe text said to need an escape" : "an unsafe text said to need none";
    }
    if (safe && shown != text) {
        return "a safe text shown otherwise: " + shown;
    }
    return {};
}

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
        {"neighbours of the ones a terminal acts on", "\u061b\u061d\u200d\u2010\u2027\u202f\u2065\u206a",
         "\u061b\u061d\u200d\u2010\u2027\u202f\u2065\u206a"},
        {"a left-to-right mark", "a\u200eb", "a\\u200eb"},
        {"a right-to-left mark", "a\u200fb", "a\\u200fb"},
        {"an Arabic letter mark", "a\u061cb", "a\\u061cb"},
        {"a line separator", "a\u2028b", "a\\u2028b"},
        {"a paragraph separator", "a\u2029b", "a\\u2029b"},
        {"the last C1 control, in UTF-8", "a\u009f", "a\\u009f"},
        {"the last C1 control, a raw byte", "a\x9f", "a\\x9f"},
        {"an escape as the third byte of a character", "\xe2\x80\x1b]0;x\x07", "\\xe2\\x80\\x1b]0;x\\x07"},
        {"an escape as the fourth byte of a character", "\xf0\x9f\x98\x1b[2J", "\\xf0\\x9f\\x98\\x1b[2J"},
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
        EXPECT_EQ(Judged(c.text), "");
    }
}

// Every code point, encoded, before a plain letter: one a terminal acts on
// comes out as its escape, every other one as it is; a surrogate's bytes,
// which are no character, each as a byte's escape.
TEST(TerminalText, EveryCodePointIsShownAsItIsOrEscaped)
{
    for (std::uint32_t code = 0; code <= 0x10FFFF; ++code) {
        const std::string text = Utf8Of(code) + "z";
        const std::string shown = TerminalSafe(text);
        std::string expected = text;
        if (code >= 0xD800 && code <= 0xDFFF) {
            expected.clear();
            for (size_t i = 0; i + 1 < text.size(); ++i) {
                expected += ByteEscapeOf(static_cast<unsigned char>(text[i]));
            }
            expected += "z";
        } else if (halvex::test::TerminalActsOn(code)) {
            expected = EscapeOf(code) + "z";
        }
        ASSERT_EQ(shown, expected) << "U+" << std::hex << code;
        ASSERT_EQ(WhyUnsafeOnTerminal(shown), "") << "U+" << std::hex << code;
        ASSERT_EQ(NeedsTerminalEscape(text), shown != text) << "U+" << std::hex << code;
    }
}

// Bytes that are no character: overlong forms, surrogates, past U+10FFFF,
// leads that start nothing, and a character of two, three or four bytes
// with each of its following bytes in turn replaced by every byte that
// does not continue it (an escape among them). Each is shown safe, the
// bytes that are no character as their escapes.
TEST(TerminalText, BytesThatAreNoCharacterAreShownEscaped)
{
    for (const std::string bad : {"\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xe0\x9f\xbf", "\xf0\x80\x80\xaf",
                                  "\xf0\x8f\xbf\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80",
                                  "\xf5\x80\x80\x80", "\xf8\x88\x80\x80\x80", "\xfe", "\xff"}) {
        std::string expected;
        for (const char byte : bad) {
            expected += ByteEscapeOf(static_cast<unsigned char>(byte));
        }
        EXPECT_EQ(TerminalSafe(bad + "z"), expected + "z");
        EXPECT_EQ(Judged(bad + "z"), "");
    }
    for (const std::uint32_t code : {0xE9u, 0x20ACu, 0x1F600u}) {
        const std::string good = Utf8Of(code);
        for (size_t at = 1; at < good.size(); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                if ((byte & 0xC0) == 0x80) {
                    continue;
                }
                std::string text = good;
                text[at] = static_cast<char>(byte);
                text += good;
                ASSERT_EQ(Judged(text), "") << "U+" << std::hex << code << ", byte " << at << " made " << byte;
                // The bytes before the one that breaks it are shown as escapes.
                ASSERT_TRUE(TerminalSafe(text).starts_with(ByteEscapeOf(static_cast<unsigned char>(good[0]))))
                    << TerminalSafe(text);
            }
        }
    }
}

// Whatever the bytes, what comes out is safe by the independent rule: every
// text of one and two bytes, and every lead byte before each ending of a
// character.
TEST(TerminalText, NothingShownNeedsAnEscapeAgain)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string text(1, static_cast<char>(first));
            if (second >= 0) {
                text += static_cast<char>(second);
            }
            ASSERT_EQ(Judged(text), "") << first << " " << second;
        }
    }
    for (int lead = 0xC0; lead < 0x100; ++lead) {
        for (const char* tail : {"\x80", "\x80\x80", "\x80\x80\x80", "\x9b", "\xbf\xbf", "\x80\xae"}) {
            const std::string text = std::string(1, static_cast<char>(lead)) + tail;
            ASSERT_EQ(Judged(text), "") << lead;
        }
    }
}

} // namespace
