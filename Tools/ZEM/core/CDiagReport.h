#pragma once
// The diagnostics page's texts without its widgets: the history list's
// columns and cell texts, the 12-hour last-seen form (and every text it and
// the 24-hour form can take, for sizing), and the report that
// is saved and printed, with the history laid out as a fixed-width table.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "CDevHistory.h"

// One column of the history list: heading, width in pixels, field shown.
struct sHistoryColumn
{
    std::string_view heading;
    int width = 0;
    eHistoryField field = eHistoryField::MacAddress;
};

inline constexpr size_t kHistoryColumnCount = 9;
inline constexpr int kHistoryMacColumn = 1;  // the MAC identifies a row
inline constexpr int kHistoryPasswordColumn = 2;
inline constexpr int kHistoryLastSeenColumn = 6;

inline constexpr std::array<sHistoryColumn, kHistoryColumnCount> kHistoryColumns = {{
    {"Device", 75, eHistoryField::DeviceName},
    {"MAC Address", 125, eHistoryField::MacAddress},
    {"Password", 125, eHistoryField::Password},
    {"Tx Rate (Mbps)", 90, eHistoryField::TxRate},
    {"Rx Rate (Mbps)", 90, eHistoryField::RxRate},
    {"Network", 85, eHistoryField::NetworkName},
    {"Last Seen", 75, eHistoryField::LastSeen},
    {"Vendor", 75, eHistoryField::Vendor},
    {"Firmware", 250, eHistoryField::Firmware},
}};

using HistoryRowTexts = std::array<std::string, kHistoryColumnCount>;

// What goes into a report besides the table.
struct sReportHead
{
    std::string copyright;
    std::string dateText;  // the two lines of CUtilities::FormatDateTime
    std::string hostText;  // the host information, ending in its own line end
};

class CDiagReport
{
public:
    CDiagReport() = delete;

    // "%d:%02d:%02d AM|PM" of a "H:M:S" text: hour 12 is PM, 0 to 11 stay
    // as they are with AM (midnight reads 0), 13 and later less 12 with PM.
    // Empty unless the text is three numbers joined by exactly two ':'.
    static std::string FormatLastSeen(std::string_view time);

    // The texts the last-seen cell shows for the times of a day, as the
    // choices for each of their parts in turn: the history's
    // "%02d:%02d:%02d" (seconds to 60, a leap second), or its 12-hour form
    // with each hour as FormatLastSeen writes it and both suffixes.
    static std::vector<std::vector<std::string>> LastSeenParts(bool twelveHourTime);

    // The nine cells of a history record in column order: the password
    // masked, the last-seen time in the 12-hour form when asked for.
    static HistoryRowTexts RowTexts(const CDevHistory& record, bool twelveHourTime);

    // The report, every line ending in CR LF: its head, then the table of
    // `headings` and `rows` (rows in the order given). Each column is as
    // wide as its longest text (in characters) plus 5.
    static std::string BuildReport(const sReportHead& head, const std::vector<std::string>& headings,
                                   const std::vector<std::vector<std::string>>& rows);
};
