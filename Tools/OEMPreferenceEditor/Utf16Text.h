#pragma once
// UTF-16 (char16_t) to and from UTF-8 for the OEM texts and other file texts
// kept as UTF-16. Ill-formed input becomes U+FFFD; nothing throws.

#include <string>
#include <string_view>

[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
