// The HTML report: golden pages written from the page layout, hostile texts
// in every field, and the write through a temporary file.
#include "TestReport.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestRunnerFakes.h"
#include "fixtures/FileBytes.h"
#include "fixtures/HtmlTagCheck.h"
#include "fixtures/TempFolder.h"

using namespace quillontest;
using halvex::test::CheckHtmlTags;

namespace {

const std::string kDate = "02-03-2014 (mm-dd-yyyy)  17:00:00.000";

CResultProcessor Result(int status, eResultTable kind, const std::string& title)
{
    CResultProcessor r;
    r.status = status;
    r.tableKind = kind;
    r.title = title;
    r.description = "About " + title + ".";
    r.statusText = status == 0 ? "Success." : "Failed with Error code: 25";
    r.startTime = "10:00:00.000";
    r.stopTime = "10:00:01.500";
    r.localMac = "00:B0:52:00:00:01";
    r.nicMac = "02:B0:52:00:00:10";
    r.firmware = "FW-1";
    return r;
}

sRemoteDeviceInfo Station(uint8_t last, const std::string& firmware)
{
    sRemoteDeviceInfo s;
    s.stationMac = MacOf(last, 0x02);
    s.firmware = firmware;
    return s;
}

const std::string kHead = "<html><head><title> ZEM Test Automation - " + kDate +
                          " </title></head><body><h2>ZEM Test Automation</h2><h3>Date: " + kDate +
                          "</h3><hr/><h4>Snapshot</h4>";

std::string Counters(int success, int failure, int notTested)
{
    return "Success = <font color=\"green\"><b>" + std::to_string(success) +
           "</b></font><br/>Failure = <font color=\"red\"><b>" + std::to_string(failure) +
           "</b></font><br/>Not Tested = <font color=\"blue\"><b>" + std::to_string(notTested) +
           "</b></font><br/><h4>Summary</h4><table cellpadding=2 border=5><tr><th>Index</th><th>Test Cases</th>"
           "<th>Description</th><th>Test Status</th></tr>";
}

const std::string kMiddle = "</table><br/><hr/><h4>Detailed Report</h4>";
const std::string kTail = "</body></html>";

} // namespace

TEST(TestReportTest, MixedResultsWithBothTables)
{
    const std::vector<CResultProcessor> results{
        Result(0, eResultTable::None, "First"),
        Result(1, eResultTable::LocalDevices, "Second"),
        Result(0, eResultTable::RemoteDevices, "Third"),
        Result(2, eResultTable::None, "Fourth"),
    };
    const std::vector<sDeviceInfo> local{Device(1, CHIP_ETTRIN, "FW-1"), Device(2, CHIP_CALDRA, "FW-2")};
    sNetworkInfo network;
    network.stations = {Station(7, "ST-7")};

    const std::string entry = "Local Device MAC:00:B0:52:00:00:01<br/>Firmware Version:FW-1<br/>"
                              "NIC MAC:02:B0:52:00:00:10<br/>Start Time:10:00:00.000<br/>Stop Time:10:00:01.500<br/>";
    const std::string want =
        kHead + Counters(2, 1, 1) +
        "<tr><td>1. </td><td>First</td><td>About First.</td><td><font color=\"green\"><b>Success.</b></font></td></tr>"
        "<tr><td>2. </td><td>Second</td><td>About Second.</td><td><font color=\"red\"><b>Failed with Error code: 25"
        "</b></font></td></tr>"
        "<tr><td>3. </td><td>Third</td><td>About Third.</td><td><font color=\"green\"><b>Success.</b></font></td></tr>"
        "<tr><td>4. </td><td>Fourth</td><td>About Fourth.</td><td><font color=\"red\"><b>Failed with Error code: 25"
        "</b></font></td></tr>" +
        kMiddle +
        "<h4>1. First</h4>Test Description:About First.<br/>" + entry +
        "Status:<font color=\"green\"><b>Success.</b></font><br/><hr/>"
        "<h4>2. Second</h4>Test Description:About Second.<br/>" + entry +
        "Status:<font color=\"red\"><b>Failed with Error code: 25</b></font><br/>"
        "<br/><br/><table border=2><tr><th>No.</th><th>Local MAC Address</th><th>Local Version String</th></tr>"
        "<tr><td>1</td><td>00:B0:52:00:00:01</td><td>FW-1</td></tr>"
        "<tr><td>2</td><td>00:B0:52:00:00:02</td><td>FW-2</td></tr></table><hr/>"
        "<h4>3. Third</h4>Test Description:About Third.<br/>" + entry +
        "Status:<font color=\"green\"><b>Success.</b></font><br/>"
        "<br/><br/><table border=2><tr><th>No.</th><th>Remote MAC Address</th><th>Remote Version String</th></tr>"
        "<tr><td>1</td><td>02:B0:52:00:00:07</td><td>ST-7</td></tr></table><hr/>"
        "<h4>4. Fourth</h4>Test Description:About Fourth.<br/>" + entry +
        "Status:<font color=\"red\"><b>Failed with Error code: 25</b></font><br/><hr/>" +
        kTail;
    const std::string page = BuildReportPage(results, local, network, kDate);
    EXPECT_EQ(page, want);
    EXPECT_EQ(CheckHtmlTags(page), std::nullopt);
}

TEST(TestReportTest, TablesOnlyWhileTheirListHoldsDevices)
{
    // Kind 0 with no local device and kind 1 with no station: the entry and its rule only.
    const std::vector<CResultProcessor> results{Result(0, eResultTable::LocalDevices, "A"),
                                                Result(0, eResultTable::RemoteDevices, "B")};
    const std::string page = BuildReportPage(results, {}, sNetworkInfo{}, kDate);
    EXPECT_EQ(page.find("<table border=2>"), std::string::npos);
    EXPECT_NE(page.find("Status:<font color=\"green\"><b>Success.</b></font><br/><hr/><h4>2. B</h4>"),
              std::string::npos);
    EXPECT_EQ(CheckHtmlTags(page), std::nullopt);
}

TEST(TestReportTest, NoResults)
{
    const std::string page = BuildReportPage({}, {Device(1, CHIP_ETTRIN, "FW")}, sNetworkInfo{}, kDate);
    EXPECT_EQ(page, kHead + Counters(0, 0, 0) + kMiddle + kTail);
    EXPECT_EQ(CheckHtmlTags(page), std::nullopt);
}

TEST(TestReportTest, HostileTextInEveryFieldIsEscaped)
{
    const std::string hostile = "<i>&\"'</table>\x01\xff";
    const std::string escaped = "&lt;i&gt;&amp;&quot;&#39;&lt;/table&gt;&#xFFFD;&#xFFFD;";
    using Field = std::string CResultProcessor::*;
    const Field kFields[] = {&CResultProcessor::title,     &CResultProcessor::description,
                             &CResultProcessor::statusText, &CResultProcessor::startTime,
                             &CResultProcessor::stopTime,  &CResultProcessor::localMac,
                             &CResultProcessor::nicMac,    &CResultProcessor::firmware};
    for (const Field field : kFields) {
        CResultProcessor r = Result(0, eResultTable::None, "T");
        r.*field = hostile;
        const std::string page = BuildReportPage(std::vector{r}, {}, sNetworkInfo{}, kDate);
        EXPECT_EQ(CheckHtmlTags(page), std::nullopt) << page;
        EXPECT_NE(page.find(escaped), std::string::npos) << page;
        EXPECT_EQ(page.find(hostile), std::string::npos);
    }
    // Device tables and the date.
    const std::vector<sDeviceInfo> local{Device(1, CHIP_JOSTRA, hostile)};
    sNetworkInfo network;
    network.stations = {Station(2, hostile)};
    const std::vector<CResultProcessor> results{Result(0, eResultTable::LocalDevices, "L"),
                                                Result(0, eResultTable::RemoteDevices, "R")};
    const std::string page = BuildReportPage(results, local, network, hostile);
    EXPECT_EQ(CheckHtmlTags(page), std::nullopt) << page;
    EXPECT_NE(page.find("<td>" + escaped + "</td></tr></table>"), std::string::npos);
    EXPECT_EQ(page.find(hostile), std::string::npos);
}

TEST(TestReportTest, EscapeTable)
{
    EXPECT_EQ(HtmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    EXPECT_EQ(HtmlEscape(std::string("\t\n\x7f\x80", 4)), "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;");
    EXPECT_EQ(HtmlEscape(" ~09AZaz"), " ~09AZaz");
    EXPECT_EQ(HtmlEscape(std::string("a\0b", 3)), "a&#xFFFD;b");
}

TEST(TestReportTest, WriteReplacesTheOldReportOrLeavesIt)
{
    TempFolder folder("quillon-report");
    ASSERT_TRUE(folder.Ok());
    FakeOSCalls os;
    os.moduleDirectory = folder.Path();
    const std::string path = GetReportPath(os);
    EXPECT_EQ(path, folder.Path() + "/ZEMAutomationResult.html");

    WriteBytes(path, std::vector<uint8_t>(5000, 'x'));
    const std::string text = "<html>\r\nsecond\n</html>";
    EXPECT_EQ(WriteReportFile(text, path), 1);
    const auto bytes = ReadBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text); // replaced, byte for byte

    // A folder that refuses the new file keeps the old report and no temporary file.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0500), 0);
        EXPECT_EQ(WriteReportFile("new", path), 0);
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
    }
    EXPECT_EQ(WriteReportFile("new", folder.Path() + "/missing/ZEMAutomationResult.html"), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    const auto kept = ReadBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), text);

    os.moduleDirectory.clear(); // the program's folder is unknown: nothing is written anywhere
    EXPECT_EQ(GetReportPath(os), "");
    EXPECT_EQ(WriteReportFile("x", GetReportPath(os)), 0);
}

TEST(HtmlTagCheckTest, FindsWhatBreaksAPage)
{
    EXPECT_EQ(CheckHtmlTags("<a><b x=\"1>2\">t&amp;</b><br/></a>"), std::nullopt);
    const char* kBroken[] = {"<a><b></a></b>", "<a>", "</a>", "<br>", "a > b", "a < b", "a & b", "<a>\x01</a>",
                             "<a href=\"x>"};
    for (const char* page : kBroken) {
        EXPECT_NE(CheckHtmlTags(page), std::nullopt) << page;
    }
}
