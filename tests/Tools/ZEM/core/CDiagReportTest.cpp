#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/ZEM/core/CDiagReport.h"

namespace {

std::vector<std::string> Headings()
{
    std::vector<std::string> headings;
    for (const sHistoryColumn& c : kHistoryColumns) {
        headings.emplace_back(c.heading);
    }
    return headings;
}

TEST(CDiagReportTest, FormatLastSeen)
{
    const struct {
        const char* stored;
        const char* shown;
    } kCases[] = {
        {"13:05:09", "1:05:09 PM"},
        {"12:00:00", "12:00:00 PM"},
        {"00:15:00", "0:15:00 AM"},  // midnight keeps its 0
        {"11:59:59", "11:59:59 AM"},
        {"23:00:07", "11:00:07 PM"},
        {"", ""},
        {"12:00", ""},  // one colon
        {"1:2:3:4", ""},
        {"ab:cd:ef", ""},
        {"-1:00:00", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(CDiagReport::FormatLastSeen(c.stored), c.shown);
    }
}

// Every text the last-seen cell shows for a time of day, in either form, is
// one choice of each of the parts the list sizes the column from.
TEST(CDiagReportTest, LastSeenPartsMakeEveryTimeOfTheDay)
{
    for (const bool twelveHour : {false, true}) {
        SCOPED_TRACE(twelveHour);
        std::set<std::string> made = {""};
        for (const std::vector<std::string>& part : CDiagReport::LastSeenParts(twelveHour)) {
            std::set<std::string> longer;
            for (const std::string& head : made) {
                for (const std::string& choice : part) {
                    longer.insert(head + choice);
                }
            }
            made = std::move(longer);
        }
        // Every time of the day, with the leap second 60 in any minute.
        for (int time = 0; time < 24 * 60 * 61; ++time) {
            char stored[16];
            std::snprintf(stored, sizeof stored, "%02d:%02d:%02d", time / 61 / 60, time / 61 % 60, time % 61);
            CDevHistory record;
            record.lastSeen = std::u16string(stored, stored + std::strlen(stored));
            const std::string shown = CDiagReport::RowTexts(record, twelveHour)[kHistoryLastSeenColumn];
            ASSERT_TRUE(made.contains(shown)) << stored << " shows " << shown;
        }
    }
}

TEST(CDiagReportTest, RowTextsMaskEnteredPasswordsAndFormatTheTime)
{
    CDevHistory record;
    record.macAddress = u"00:B0:52:00:02:01";
    record.deviceName = u"Küche";
    record.password = u"ABCD-EFGH-IJKL-MNOP";
    record.networkName = u"HomePlugAV";
    record.lastSeen = u"14:30:00";
    record.vendor = u"Vendor";
    record.firmware = u"FW-1";
    record.txRate = u"100";
    record.rxRate = u"90";
    EXPECT_EQ(CDiagReport::RowTexts(record, false),
              (HistoryRowTexts{"Küche", "00:B0:52:00:02:01", "****", "100", "90", "HomePlugAV", "14:30:00", "Vendor",
                               "FW-1"}));
    EXPECT_EQ(CDiagReport::RowTexts(record, true)[kHistoryLastSeenColumn], "2:30:00 PM");

    for (const char16_t* shownAsIs : {u"--No Password Entered--", u""}) {
        record.password = shownAsIs;
        EXPECT_EQ(CDiagReport::RowTexts(record, false)[kHistoryPasswordColumn],
                  std::string(shownAsIs[0] == 0 ? "" : "--No Password Entered--"));
    }
}

TEST(CDiagReportTest, ReportGolden)
{
    const sReportHead head{"Copyright (c) Maker", "14 Monday of December, 2026 \r\n 13h:05m:09s", "Host line\r\n"};
    const std::vector<std::vector<std::string>> rows = {{"Device 1", "AB"}, {"Wäsche", "ABCDEFGHIJ"}};
    // Column 0 is as wide as "Device 1" + 5 = 13; column 1 as its longest
    // text of 10 + 5 = 15, with '|' at 13. "Wäsche" counts 6 characters.
    const std::string expected = "Diagnostic Report:\r\n"
                                 "\r\n"
                                 "Copyright (c) Maker\r\n"
                                 "\r\n"
                                 "14 Monday of December, 2026 \r\n 13h:05m:09s\r\n"
                                 "\r\n"
                                 "Host Computer Information: \r\n"
                                 "Host line\r\n"
                                 "Remote Powerline Devices: \r\n"
                                 "\r\n"
                                 "  Name     |   MAC        | \r\n"
                                 "============================\r\n"
                                 "  Device 1 |   AB         | \r\n"
                                 "  Wäsche   |   ABCDEFGHIJ | \r\n"
                                 "============================\r\n";
    const std::string report = CDiagReport::BuildReport(head, {"Name", "MAC"}, rows);
    EXPECT_EQ(report, expected);
    const std::string lastCell = "  ABCDEFGHIJ | ";
    ASSERT_EQ(lastCell.size(), 15u);
    EXPECT_EQ(lastCell.find('|'), 13u);
}

TEST(CDiagReportTest, EmptyHistoryEndsWithTheHeaderAndTwoSeparators)
{
    const std::string report = CDiagReport::BuildReport({"c", "d", "h\r\n"}, Headings(), {});
    // Widths: each heading + 5.
    std::string header;
    size_t total = 0;
    for (const sHistoryColumn& c : kHistoryColumns) {
        const size_t width = c.heading.size() + 5;
        header += "  " + std::string(c.heading) + std::string(width - 4 - c.heading.size(), ' ') + "| ";
        total += width;
    }
    const std::string separator(total, '=');
    const std::string tail = header + "\r\n" + separator + "\r\n" + separator + "\r\n";
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
    EXPECT_EQ(report.find("Remote Powerline Devices: \r\n\r\n" + header), report.size() - tail.size() - 30);
}

}  // namespace
