#include "TerminalText.h"

#include <cstdint>

namespace {

// One step through UTF-8: a character and its length in bytes, or, for a
// byte that starts no well-formed character (RFC 3629: no overlong form,
// no surrogate, nothing past U+10FFFF), that one byte alone.
struct sStep {
    size_t length = 1;
    bool valid = false;
    char32_t character = 0;
};

sStep Decode(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {1, true, lead};
    }
    size_t length = 0;
    unsigned char low = 0x80;    // the second byte's bounds, tighter after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    if (at + length > text.size() || byte(1) < low || byte(1) > high) {
        return {};
    }
    char32_t character = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        if (i > 1 && (byte(i) & 0xC0) != 0x80) {
            return {};
        }
        character = (character << 6) | (byte(i) & 0x3F);
    }
    return {length, true, character};
}

// A character a terminal acts on, that reorders what follows it (the
// marks among them), or that breaks a line where none shows.
bool ActsOnTerminal(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendHex(std::string& out, std::uint32_t value, int digits)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xF];
    }
}

} // namespace

bool NeedsTerminalEscape(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const sStep step = Decode(text, at);
        if (!step.valid || ActsOnTerminal(step.character)) {
            return true;
        }
        at += step.length;
    }
    return false;
}

std::string TerminalSafe(std::string_view text)
{
    if (!NeedsTerminalEscape(text)) {
        return std::string(text);
    }
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const sStep step = Decode(text, at);
        if (!step.valid || (step.character < 0x80 && ActsOnTerminal(step.character))) {
            out += "\\x";
            AppendHex(out, static_cast<unsigned char>(text[at]), 2);
        } else if (ActsOnTerminal(step.character)) {
            out += "\\u";
            AppendHex(out, step.character, 4);
        } else if (step.character == '\\') {
            out += "\\\\";
        } else {
            out.append(text.substr(at, step.length));
        }
        at += step.length;
    }
    return out;
}
