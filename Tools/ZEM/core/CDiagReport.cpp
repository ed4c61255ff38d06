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

// An hour of the day in the 12-hour form: 12 is PM, 0 to 11 stay as they
// are with AM (midnight reads 0), 13 and later less 12 with PM.
struct sTwelveHour
{
    int hour;
    const char* half;
};

sTwelveHour TwelveHour(int hour)
{
    if (hour == 12) {
        return {hour, "PM"};
    }
    if (hour >= 13) {
        return {hour - 12, "PM"};
    }
    return {hour, "AM"};
}

// "%02d" of each number from 0 to `last`.
std::vector<std::string> TwoDigitNumbers(int last)
{
    std::vector<std::string> texts;
    for (int n = 0; n <= last; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d", n);
        texts.emplace_back(text);
    }
    return texts;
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
    const sTwelveHour twelve = TwelveHour(hour);
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", twelve.hour, minute, seconds, twelve.half);
    return text;
}

std::vector<std::vector<std::string>> CDiagReport::LastSeenParts(bool twelveHourTime)
{
    std::vector<std::vector<std::string>> parts = {TwoDigitNumbers(23), {":"}, TwoDigitNumbers(59), {":"},
                                                   TwoDigitNumbers(60)};
    if (twelveHourTime) {
        std::vector<std::string> hours;
        std::vector<std::string> halves;
        const auto add = [](std::vector<std::string>& choices, std::string text) {
            if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
                choices.push_back(std::move(text));
            }
        };
        for (int hour = 0; hour < 24; ++hour) {
            const sTwelveHour twelve = TwelveHour(hour);
            add(hours, std::to_string(twelve.hour));
            add(halves, std::string(" ") + twelve.half);
        }
        parts.front() = std::move(hours);
        parts.push_back(std::move(halves));
    }
    return parts;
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
