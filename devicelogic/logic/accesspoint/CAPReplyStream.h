#pragma once
// The receive side of an access-point session: bytes in, reply blocks out,
// each cut at a prompt line "READY>\n"; and the "BYE" line that ends it.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kAPPrompt = "READY>\n";

class CAPReplyStream {
public:
    // One byte of the buffer stays free, as the session's receive buffer had it.
    static constexpr size_t kBufferSize = 1600;
    static constexpr size_t kCapacity = kBufferSize - 1;

    struct sBlock
    {
        std::string text;   // the reply in front of the prompt (may be empty)
        std::string logged; // the block, its prompt and whatever followed it so far
    };

    // Room left for the next receive (0 when full).
    [[nodiscard]] size_t Room() const { return kCapacity - m_length; }
    // Appends received bytes; at most Room() are taken. The number taken.
    size_t Append(std::span<const char> bytes);
    // The next complete block, oldest first; nothing when no prompt line is
    // buffered. A prompt counts only at the start of a line.
    std::optional<sBlock> NextBlock();
    // True when the text still waiting for a prompt holds the line "BYE".
    [[nodiscard]] bool HasByeLine() const;
    // True when one of the complete lines of `text` is `line` (a "\r" before
    // the line end ignored).
    static bool HoldsLine(std::string_view text, std::string_view line);
    // True when a complete line of `text` reports the failure `code`: it
    // starts with the code (after blanks), or it is an error line ("ERROR"
    // first) that holds it. A value line ("<path> = <value>") that merely
    // holds the code is no failure, nor is a longer number ("FAIL 90021").
    static bool HoldsFailure(std::string_view text, std::string_view code);
    // True when the buffer is full and holds no prompt: the reply can never end.
    [[nodiscard]] bool Full() const { return m_length == kCapacity; }
    [[nodiscard]] std::string_view Pending() const { return {m_buffer.data(), m_length}; }
    void Clear() { m_length = 0; }

    // Each line of `text` with its "\r" and "\n" taken off (a last line
    // without a line end included).
    template <typename Fn> static void ForEachLine(std::string_view text, Fn&& fn)
    {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            fn(line);
            if (end == std::string_view::npos) {
                break;
            }
            text.remove_prefix(end + 1);
        }
    }

private:
    std::array<char, kBufferSize> m_buffer{};
    size_t m_length = 0;
};
