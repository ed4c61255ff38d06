#include "devicelogic/logic/CAPReplyStream.h"

#include <algorithm>
#include <cstring>

size_t CAPReplyStream::Append(std::span<const char> bytes)
{
    const size_t n = std::min(bytes.size(), Room());
    std::memcpy(m_buffer.data() + m_length, bytes.data(), n);
    m_length += n;
    return n;
}

std::optional<CAPReplyStream::sBlock> CAPReplyStream::NextBlock()
{
    const std::string_view text = Pending();
    for (size_t at = text.find(kAPPrompt); at != std::string_view::npos; at = text.find(kAPPrompt, at + 1)) {
        if (at != 0 && text[at - 1] != '\n') {
            continue; // "READY>" inside a line is part of a value
        }
        sBlock block{std::string(text.substr(0, at)), std::string(text)};
        const size_t used = at + kAPPrompt.size();
        std::memmove(m_buffer.data(), m_buffer.data() + used, m_length - used);
        m_length -= used;
        return block;
    }
    return std::nullopt;
}

bool CAPReplyStream::HoldsLine(std::string_view text, std::string_view line)
{
    const size_t lastEnd = text.rfind('\n');
    if (lastEnd == std::string_view::npos) {
        return false;
    }
    bool found = false;
    ForEachLine(text.substr(0, lastEnd + 1), [&](std::string_view l) { found = found || l == line; });
    return found;
}

bool CAPReplyStream::HasByeLine() const
{
    // Only a whole line: a value such as "GOODBYE" never ends the session.
    return HoldsLine(Pending(), "BYE");
}
