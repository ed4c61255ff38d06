#include "TestReport.h"

#include <cstdint>
#include <initializer_list>

#include "platform/CBaseOSCalls.h"
#include "platform/COSCalls.h"
#include "platform/FileIO.h"

namespace {

// The page pieces. "</br>" of the page is written "<br/>", so the tags balance.
constexpr std::string_view kPage =
    "<html><head><title> ZEM Test Automation - %s </title></head><body><h2>ZEM Test Automation</h2>"
    "<h3>Date: %s</h3><hr/><h4>Snapshot</h4>"
    "Success = <font color=\"green\"><b>%d</b></font><br/>"
    "Failure = <font color=\"red\"><b>%d</b></font><br/>"
    "Not Tested = <font color=\"blue\"><b>%d</b></font><br/>"
    "<h4>Summary</h4><table cellpadding=2 border=5><tr><th>Index</th><th>Test Cases</th><th>Description</th>"
    "<th>Test Status</th></tr>%s</table><br/><hr/><h4>Detailed Report</h4>%s</body></html>";
constexpr std::string_view kSummaryRow =
    "<tr><td>%d. </td><td>%s</td><td>%s</td><td><font color=\"%s\"><b>%s</b></font></td></tr>";
constexpr std::string_view kDetailEntry =
    "<h4>%d. %s</h4>Test Description:%s<br/>Local Device MAC:%s<br/>Firmware Version:%s<br/>NIC MAC:%s<br/>"
    "Start Time:%s<br/>Stop Time:%s<br/>Status:<font color=\"%s\"><b>%s</b></font><br/>";
constexpr std::string_view kDeviceRow = "<tr><td>%d</td><td>%s</td><td>%s</td></tr>";
constexpr std::string_view kLocalTable =
    "<br/><br/><table border=2><tr><th>No.</th><th>Local MAC Address</th><th>Local Version String</th></tr>%s"
    "</table>";
constexpr std::string_view kRemoteTable =
    "<br/><br/><table border=2><tr><th>No.</th><th>Remote MAC Address</th><th>Remote Version String</th></tr>%s"
    "</table>";

// Puts the arguments, already text, in place of each "%s" and "%d" in turn.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    size_t reserve = pattern.size();
    for (std::string_view a : args) {
        reserve += a.size();
    }
    out.reserve(reserve);
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
            next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string Number(long long n) { return std::to_string(n); }

std::string DeviceRows(const std::vector<sDeviceInfo>& devices)
{
    std::string rows;
    int n = 0;
    for (const sDeviceInfo& d : devices) {
        rows += Fill(kDeviceRow, {Number(++n), HtmlEscape(d.deviceMac.ToString()), HtmlEscape(d.VersionText())});
    }
    return rows;
}

std::string StationRows(const std::vector<sRemoteDeviceInfo>& stations)
{
    std::string rows;
    int n = 0;
    for (const sRemoteDeviceInfo& s : stations) {
        rows += Fill(kDeviceRow, {Number(++n), HtmlEscape(s.stationMac.ToString()), HtmlEscape(s.firmware)});
    }
    return rows;
}

} // namespace

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (byte < 0x20 || byte > 0x7E) {
                out += "&#xFFFD;";
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string BuildReportPage(std::span<const CResultProcessor> results, const std::vector<sDeviceInfo>& localDevices,
                            const sNetworkInfo& network, const std::string& dateText)
{
    long long success = 0;
    long long failure = 0;
    long long notTested = 0;
    std::string summary;
    std::string details;
    long long n = 0;
    for (const CResultProcessor& r : results) {
        ++n;
        (r.status == 0 ? success : r.status == 1 ? failure : notTested) += 1;
        const std::string_view colour = r.status == 0 ? "green" : "red";
        const std::string title = HtmlEscape(r.title);
        const std::string description = HtmlEscape(r.description);
        const std::string statusText = HtmlEscape(r.statusText);
        summary += Fill(kSummaryRow, {Number(n), title, description, colour, statusText});
        details += Fill(kDetailEntry, {Number(n), title, description, HtmlEscape(r.localMac), HtmlEscape(r.firmware),
                                       HtmlEscape(r.nicMac), HtmlEscape(r.startTime), HtmlEscape(r.stopTime), colour,
                                       statusText});
        if (r.tableKind == eResultTable::LocalDevices && !localDevices.empty()) {
            details += Fill(kLocalTable, {DeviceRows(localDevices)});
        } else if (r.tableKind == eResultTable::RemoteDevices && !network.stations.empty()) {
            details += Fill(kRemoteTable, {StationRows(network.stations)});
        }
        details += "<hr/>";
    }
    const std::string date = HtmlEscape(dateText);
    return Fill(kPage, {date, date, Number(success), Number(failure), Number(notTested), summary, details});
}

std::string GetReportPath(CBaseOSCalls& os)
{
    const std::string dir = os.GetModuleDirectory(kTestRunnerFile);
    return dir.empty() ? std::string() : dir + "/" + kReportFile;
}

int WriteReportFile(const std::string& text, const std::string& path)
{
    if (path.empty()) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return ReplaceFile(path, std::span<const uint8_t>(bytes, text.size())) ? 1 : 0;
}
