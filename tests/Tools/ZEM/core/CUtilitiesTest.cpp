#include <clocale>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Tools/ZEM/core/CUtilities.h"
#include "Tools/ZEM/core/CoreTestSupport.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TempRuntimeDir.h"

namespace {

using zemtest::ReadAll;

_MacAddress Mac(uint8_t a, uint8_t b, uint8_t c, uint8_t last = 1)
{
    const uint8_t bytes[6] = {a, b, c, 0, 0, last};
    return _MacAddress(bytes);
}

TEST(CUtilitiesTest, VendorList)
{
    const auto table = CUtilities::ParseOUIList("000001\tFirst\n"
                                                "00b052\tTwo_Words\r\n"
                                                "0A0B0C\tAn_Extremely_Long_Vendor_Name_Cut\n"
                                                "FFFFFE\tLast extra words\n"
                                                "not a line\n"
                                                "123456\tAfter_The_End\n");
    ASSERT_EQ(table.size(), 4u);
    const struct {
        _MacAddress mac;
        const char* oemOui;
        const char* expected;
    } kCases[] = {
        {Mac(0x00, 0x00, 0x01), "", "First"},  // the search reaches the first entry
        {Mac(0x00, 0xB0, 0x52), "", "Two Words"},
        {Mac(0x0A, 0x0B, 0x0C), "", "An Extremely Long Vendo"},  // 23 characters
        {Mac(0xFF, 0xFF, 0xFE), "", "Last"},
        {Mac(0x12, 0x34, 0x56), "", "Brasvold Selmaro"},  // after the line that ended the list
        {Mac(0x00, 0xB0, 0x53), "", "Brasvold Selmaro"},
        {Mac(0x00, 0xB0, 0x52), "00:b0:52", "OEM Vendor"},  // the OEM's OUI, either case
        {Mac(0x0A, 0x0B, 0x0C), "0a:0B:0c", "OEM Vendor"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mac.ToString());
        EXPECT_EQ(CUtilities::LookupVendor(table, c.mac, c.mac.ToString(), c.oemOui, "OEM Vendor"), c.expected);
    }

    // One line, out of order, and the process-wide table from a file.
    const auto single = CUtilities::ParseOUIList("00B052\tOnly");
    EXPECT_EQ(CUtilities::LookupVendor(single, Mac(0, 0xB0, 0x52), "00:B0:52:00:00:01", "", ""), "Only");
    const auto unsorted = CUtilities::ParseOUIList("FF0000\tHigh\n000000\tLow\n800000\tMid\n");
    EXPECT_EQ(CUtilities::LookupVendor(unsorted, Mac(0, 0, 0), "00:00:00:00:00:01", "", ""), "Low");
    EXPECT_EQ(CUtilities::LookupVendor(unsorted, Mac(0xFF, 0, 0), "FF:00:00:00:00:01", "", ""), "High");

    TempRuntimeDir dir;
    std::ofstream(dir.Path() + "/OUIList.txt") << "00B052\tListed\n";
    CUtilities::LoadOUIList(dir.Path() + "/OUIList.txt");
    EXPECT_EQ(CUtilities::GetVendorName(Mac(0, 0xB0, 0x52), "00:B0:52:00:00:01", "", ""), "Listed");
    CUtilities::LoadOUIList(dir.Path() + "/missing.txt");
    EXPECT_EQ(CUtilities::GetVendorName(Mac(0, 0xB0, 0x52), "00:B0:52:00:00:01", "", ""), "Brasvold Selmaro");
}

TEST(CUtilitiesTest, MacTexts)
{
    const _MacAddress mac = Mac(0x00, 0xB0, 0x52, 0xAF);
    EXPECT_EQ(CUtilities::FormatMac(mac), "00:B0:52:00:00:AF");
    const struct {
        const char* text;
        bool ok;
    } kCases[] = {
        {"00:B0:52:00:00:AF", true},
        {"00:b0:52:00:00:af", true},
        {"00B0520000AF", true},
        {"00:B0:52:00:00", false},
        {"00:B0:52:00:00:AF:01", false},
        {"00:B0:52:00:00:AG", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        _MacAddress parsed = Mac(9, 9, 9);
        EXPECT_EQ(CUtilities::ParseMacText(c.text, parsed), c.ok);
        EXPECT_EQ(parsed, c.ok ? mac : Mac(9, 9, 9));
    }
}

TEST(CUtilitiesTest, VersionReleaseAndDateTexts)
{
    EXPECT_EQ(CUtilities::GetVersionText(), "Version: v7.3, Build 0009");
    EXPECT_EQ(CUtilities::VersionTextFrom("10,0,2,345"), "Version: v10.0.2, Build 0345");
    EXPECT_EQ(CUtilities::VersionTextFrom("7"), "7");
    EXPECT_EQ(CUtilities::GetReleaseText(), "Released: December 06, 2017");
    EXPECT_EQ(CUtilities::ReleaseTextFrom("20240115"), "Released: January 15, 2024");
    for (int month : {0, 13, -1}) {
        EXPECT_EQ(CUtilities::GetMonthName(month), "");
    }
    EXPECT_EQ(CUtilities::GetMonthName(1), "January");

    std::setlocale(LC_TIME, "C");
    sLocalTime t;
    t.year = 2024, t.month = 1, t.day = 5, t.hour = 7, t.minute = 8, t.second = 9;
    EXPECT_EQ(CUtilities::FormatDateTime(t), "05 Friday of January, 2024 \r\n 07h:08m:09s");
    t.year = 2017, t.month = 12, t.day = 31, t.hour = 23;
    EXPECT_EQ(CUtilities::FormatDateTime(t), "31 Sunday of December, 2017 \r\n 23h:08m:09s");
}

TEST(CUtilitiesTest, WriteTextFile)
{
    TempRuntimeDir dir;
    const std::string path = dir.Path() + "/report.txt";
    std::ofstream(path) << "an older, longer report that must go";
    ASSERT_TRUE(CUtilities::WriteTextFile("line one\r\nZ\xC3\xA9ro \xE2\x82\xAC\r\nlast\rx", path));
    EXPECT_EQ(ReadAll(path), "line one\nZ\xC3\xA9ro \xE2\x82\xAC\nlast\rx");  // every UTF-8 byte, no mark
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_FALSE(CUtilities::WriteTextFile("x", dir.Path() + "/missing/report.txt"));
    ASSERT_EQ(chmod(dir.Path().c_str(), 0500), 0);
    if (geteuid() != 0) {  // root writes anyway
        EXPECT_FALSE(CUtilities::WriteTextFile("new", path));
        EXPECT_EQ(ReadAll(path).substr(0, 8), "line one");
    }
    chmod(dir.Path().c_str(), 0700);
}

TEST(CUtilitiesTest, PathsAndDataFolder)
{
    EXPECT_EQ(CUtilities::GetCommonFolder("/opt/zem/bin"), "/opt/zem/common");
    EXPECT_EQ(CUtilities::GetCommonFolder("bin"), "");
    EXPECT_FALSE(CUtilities::GetExeFolder().empty());
    EXPECT_EQ(CUtilities::GetOptionsIniPath(), CUtilities::GetExeFolder() + "/ZEMOptions.ini");

    TempDataHome home;
    const std::string folder = home.DataFolder().string();
    EXPECT_EQ(CUtilities::GetDataFolder(), folder);
    EXPECT_EQ(CUtilities::GetLogFilePath(), folder + "/ZEMLog.log");
    EXPECT_EQ(CUtilities::GetHistoryFilePath(), folder + "/ZEMHstDB.dat");
    // The maker's folder already there without the program's: both are made.
    ASSERT_EQ(mkdir((home.Path() / "Brasvold Selmaro").c_str(), 0755), 0);
    ASSERT_TRUE(CUtilities::EnsureDataFolder());
    ASSERT_TRUE(CUtilities::EnsureDataFolder());  // again: nothing to do
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CUtilitiesTest, SelectionBoxLines)
{
    std::vector<sDeviceInfo> devices(2);
    devices[0].deviceMac = Mac(0x00, 0xB0, 0x52, 0x09);
    devices[0].SetVersion("FW-B");
    devices[1].deviceMac = Mac(0x00, 0xB0, 0x52, 0x02);
    devices[1].SetVersion("FW-A");
    const sComboFill kept = CUtilities::FillLocalCombo(devices, "00:B0:52:00:00:09");
    EXPECT_EQ(kept.lines, (std::vector<std::string>{"00:B0:52:00:00:02-FW-A", "00:B0:52:00:00:09-FW-B"}));
    EXPECT_EQ(kept.selected, 1);
    EXPECT_FALSE(kept.newSelection);
    const sComboFill first = CUtilities::FillLocalCombo(devices, "00:B0:52:00:00:77");
    EXPECT_EQ(first.selected, 0);
    EXPECT_EQ(first.newSelection, "00:B0:52:00:00:02");
    const sComboFill none = CUtilities::FillLocalCombo({}, "");
    EXPECT_EQ(none.selected, -1);
    EXPECT_FALSE(none.newSelection);

    std::vector<sDeviceInfoEx> aps(1);
    aps[0].apMac = Mac(0x00, 0x11, 0x22, 0x33);
    EXPECT_EQ(CUtilities::FillAPCombo(aps, "").lines, (std::vector<std::string>{"00:11:22:00:00:33-"}));
    EXPECT_EQ(CUtilities::MacOfComboLine("00:11:22:00:00:33-x-y"), "00:11:22:00:00:33");
    EXPECT_FALSE(CUtilities::MacOfComboLine("no dash"));
}

} // namespace
