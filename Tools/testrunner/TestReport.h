#pragma once
// The test runner's HTML report "ZEMAutomationResult.html": built from the
// results and the device lists as they stand, every text escaped, and
// written beside the program through a temporary file.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CResultProcessor.h"
#include "platform/SharedRecords.h"

class CBaseOSCalls;

inline constexpr const char* kReportFile = "ZEMAutomationResult.html";

// `& < > " '` as entities and every byte outside printable ASCII as
// "&#xFFFD;", so no text a device sends can open or close a tag.
std::string HtmlEscape(std::string_view text);

// The whole page: counters, summary rows and detail entries in recording
// order, with the local or remote device table under results of kind 0 or 1
// while that list is not empty.
std::string BuildReportPage(std::span<const CResultProcessor> results, const std::vector<sDeviceInfo>& localDevices,
                            const sNetworkInfo& network, const std::string& dateText);

// The report file in the program's folder; empty when that folder is unknown.
std::string GetReportPath(CBaseOSCalls& os);

// Writes the text byte for byte to a temporary file beside `path` and renames
// it over `path`: 1 when written, 0 when not (the old report then stays).
int WriteReportFile(const std::string& text, const std::string& path);
