#include "CDiagReport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "CZEMDoc.h"
#include "Utf16Text.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Characters of a UTF-8 text: every byte that does not continue one.
size_t CharacterCount(std::string_view text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A decimal number made of digits only.
bool ParseNumber(std::string_view text, int& value)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

// Two blanks, the text, blanks to width - 3, '|' at width - 2, a blank.
void AppendCell(std::string& out, std::string_view text, size_t width)
{
    out += "  ";
    out += text;
    out.append(width - 4 - CharacterCount(text), ' ');
    out += "| ";
}

}  // namespace

std::string CDiagReport::FormatLastSeen(std::string_view time)
{
    if (std::count(time.begin(), time.end(), ':') != 2) {
        return {};
    }
    const size_t first = time.find(':');
    const size_t second = time.find(':', first + 1);
    int hour = 0;
    int minute = 0;
    int seconds = 0;
    if (!ParseNumber(time.substr(0, first), hour) || !ParseNumber(time.substr(first + 1, second - first - 1), minute) ||
        !ParseNumber(time.substr(second + 1), seconds)) {
        return {};
    }
    const char* half = "AM";
    if (hour == 12) {
        half = "PM";
    } else if (hour >= 13) {
        hour -= 12;
        half = "PM";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour, minute, seconds, half);
    return text;
}

HistoryRowTexts CDiagReport::RowTexts(const CDevHistory& record, bool twelveHourTime)
{
    HistoryRowTexts cells;
    for (size_t k = 0; k < kHistoryColumnCount; ++k) {
        cells[k] = Utf16ToUtf8(HistoryText(record, kHistoryColumns[k].field));
    }
    cells[kHistoryPasswordColumn] = PasswordShownAs(cells[kHistoryPasswordColumn]);
    if (twelveHourTime) {
        cells[kHistoryLastSeenColumn] = FormatLastSeen(cells[kHistoryLastSeenColumn]);
    }
    return cells;
}

std::string CDiagReport::BuildReport(const sReportHead& head, const std::vector<std::string>& headings,
                                     const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    out += "Diagnostic Report:";
    out += kCrLf;
    out += kCrLf;
    out += head.copyright;
    out += kCrLf;
    out += kCrLf;
    out += head.dateText;
    out += kCrLf;
    out += kCrLf;
    out += "Host Computer Information: ";
    out += kCrLf;
    out += head.hostText;
    out += "Remote Powerline Devices: ";
    out += kCrLf;
    out += kCrLf;

    std::vector<size_t> widths(headings.size());
    size_t total = 0;
    for (size_t k = 0; k < headings.size(); ++k) {
        size_t longest = CharacterCount(headings[k]);
        for (const auto& row : rows) {
            if (k < row.size()) {
                longest = std::max(longest, CharacterCount(row[k]));
            }
        }
        widths[k] = longest + 5;
        total += widths[k];
    }
    const auto appendLine = [&](const auto& texts) {
        for (size_t k = 0; k < widths.size(); ++k) {
            AppendCell(out, k < texts.size() ? std::string_view(texts[k]) : std::string_view(), widths[k]);
        }
        out += kCrLf;
    };
    const std::string separator = std::string(total, '=') + std::string(kCrLf);
    appendLine(headings);
    out += separator;
    for (const auto& row : rows) {
        appendLine(row);
    }
    out += separator;
    return out;
}
