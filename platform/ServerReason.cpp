#include "ServerReason.h"

#include <cstdint>
#include <cstdio>

namespace {

void AppendEscaped(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
        out += code;
    }
}

// Length of the UTF-8 sequence at the front of `text` and its code point;
// 0 when it is none (a stray, overlong or cut sequence).
size_t Utf8Sequence(std::string_view text, uint32_t& codePoint)
{
    const auto lead = static_cast<uint8_t>(text[0]);
    size_t length = 0;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < least || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

std::string EscapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto c = static_cast<uint8_t>(text[0]);
        if (c >= 0x20 && c < 0x7F) {
            out += text[0];
            text.remove_prefix(1);
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = c < 0x80 ? 1 : Utf8Sequence(text, codePoint);
        if (length == 0 || c < 0x80) {
            AppendEscaped(out, text.substr(0, 1));   // C0, DEL, or a byte that is not UTF-8
            text.remove_prefix(1);
            continue;
        }
        if (codePoint <= 0x9F) {
            AppendEscaped(out, text.substr(0, length));   // C1 written as UTF-8
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string sServerReason::Shown(std::string_view separator) const
{
    if (from == eFrom::None) {
        return {};
    }
    std::string shown = EscapeControls(text) + ".";
    if (from == eFrom::Log) {
        shown += std::string(separator) + "Its log: " + EscapeControls(logPath);
    } else if (from == eFrom::StandardError) {
        shown += std::string(separator) + "From Halvex's standard error.";
    }
    return shown;
}
