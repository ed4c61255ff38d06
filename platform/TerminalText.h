#pragma once
// Outside text (a path, a user's name) as a terminal may show it: where it
// holds a character the terminal would act on rather than show, every such
// character written as a visible escape instead.

#include <string>
#include <string_view>

// True when `text` holds a character a terminal may act on: a C0 control
// (tab and newline among them), DEL, a C1 control (a raw byte 0x80-0x9F or
// the UTF-8 of U+0080-U+009F), a bidirectional mark (U+200E, U+200F,
// U+061C), embedding or override (U+202A-U+202E) or isolate
// (U+2066-U+2069), a line or paragraph separator (U+2028, U+2029), or
// bytes that are not UTF-8.
[[nodiscard]] bool NeedsTerminalEscape(std::string_view text);

// `text` unchanged where it needs no escape; else with each such byte
// written `\xNN` (a control, DEL, a byte that is not UTF-8), each such
// character `\uNNNN`, and each backslash `\\`, so that the escapes read
// back unambiguously. Lower-case hexadecimal.
[[nodiscard]] std::string TerminalSafe(std::string_view text);
