#include "devicelogic/logic/accesspoint/CAPReplyStream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// `code` at `at` in `line`, standing as a whole word (not "FAIL 90021", not "XFAIL 9002").
bool CodeAt(std::string_view line, size_t at, std::string_view code)
{
    if (line.substr(at, code.size()) != code) {
        return false;
    }
    const size_t end = at + code.size();
    return (at == 0 || !IsWordChar(line[at - 1])) && (end == line.size() || !IsWordChar(line[end]));
}

bool IsFailureLine(std::string_view line, std::string_view code)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    line.remove_prefix(first);
    if (CodeAt(line, 0, code)) {
        return true;
    }
    constexpr std::string_view kError = "ERROR";
    if (line.size() < kError.size() || (line.size() > kError.size() && IsWordChar(line[kError.size()])) ||
        !std::equal(kError.begin(), kError.end(), line.begin(),
                    [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); })) {
        return false;
    }
    for (size_t at = line.find(code); at != std::string_view::npos; at = line.find(code, at + 1)) {
        if (CodeAt(line, at, code)) {
            return true;
        }
    }
    return false;
}

} // namespace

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

bool CAPReplyStream::HoldsFailure(std::string_view text, std::string_view code)
{
    const size_t lastEnd = text.rfind('\n');
    if (lastEnd == std::string_view::npos || code.empty()) {
        return false;
    }
    bool found = false;
    ForEachLine(text.substr(0, lastEnd + 1), [&](std::string_view l) { found = found || IsFailureLine(l, code); });
    return found;
}

bool CAPReplyStream::HasByeLine() const
{
    // Only a whole line: a value such as "GOODBYE" never ends the session.
    return HoldsLine(Pending(), "BYE");
}
