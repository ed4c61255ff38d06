#include "CUtilities.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <langinfo.h>

#include "CDataFolder.h"
#include "ReleaseText.h"
#include "platform/FileIO.h"

namespace {

constexpr size_t kOUIListMaxBytes = 16 * 1024 * 1024;
constexpr size_t kOUIListMaxLines = 1 << 20;

std::mutex g_tableLock;
std::vector<sOUIEntry> g_table;  // guarded by g_tableLock; loaded once at start

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// One list line: six hex digits, white space, the name up to the next white
// space. Nothing when the line is not in that form.
std::optional<sOUIEntry> ParseOUILine(std::string_view line)
{
    if (line.size() < 6) {
        return std::nullopt;
    }
    sOUIEntry entry;
    for (size_t i = 0; i < 6; ++i) {
        const int digit = HexDigit(line[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        entry.oui = (entry.oui << 4) | static_cast<uint32_t>(digit);
    }
    size_t pos = 6;
    if (pos >= line.size() || !IsBlank(line[pos])) {
        return std::nullopt;
    }
    while (pos < line.size() && IsBlank(line[pos])) {
        ++pos;
    }
    size_t end = pos;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    if (end == pos) {
        return std::nullopt;
    }
    entry.name = std::string(line.substr(pos, std::min(end - pos, kOUINameMax)));
    std::replace(entry.name.begin(), entry.name.end(), '_', ' ');
    return entry;
}

std::string TrimDots(std::string_view text)
{
    while (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

template <typename T, typename MacOf, typename TextOf>
sComboFill FillCombo(const std::vector<T>& devices, const std::string& selectedMac, MacOf macOf, TextOf textOf)
{
    sComboFill fill;
    for (const T& device : devices) {
        fill.lines.push_back(macOf(device).ToString() + "-" + textOf(device));
    }
    // The boxes are sorted drop-down lists.
    std::sort(fill.lines.begin(), fill.lines.end());
    for (size_t i = 0; i < fill.lines.size(); ++i) {
        if (CUtilities::MacOfComboLine(fill.lines[i]) == selectedMac) {
            fill.selected = static_cast<int>(i);
            return fill;
        }
    }
    if (!fill.lines.empty()) {
        fill.selected = 0;
        fill.newSelection = CUtilities::MacOfComboLine(fill.lines[0]);
    }
    return fill;
}

// A file of the data folder; empty when the folder is unknown (no home).
std::string InDataFolder(const char* name)
{
    const std::filesystem::path folder = CDataFolder::Path();
    return folder.empty() ? std::string() : (folder / name).string();
}

} // namespace

std::string CUtilities::GetDataFolder()
{
    return CDataFolder::Path().string();
}

bool CUtilities::EnsureDataFolder()
{
    return CDataFolder::Ensure();
}

std::string CUtilities::GetHistoryFilePath()
{
    return InDataFolder("ZEMHstDB.dat");
}

std::string CUtilities::GetLogFilePath()
{
    return InDataFolder("ZEMLog.log");
}

std::string CUtilities::GetDiagnosticsFilePath()
{
    return InDataFolder("Diagnostics.txt");
}

std::string CUtilities::GetExeFolder()
{
    return COSCalls::GetInstance().GetModuleDirectory("ZEM");
}

std::string CUtilities::GetOptionsIniPath()
{
    return GetExeFolder() + "/ZEMOptions.ini";
}

std::string CUtilities::GetOUIListPath()
{
    return GetExeFolder() + "/OUIList.txt";
}

std::string CUtilities::GetCommonFolder(const std::string& exeFolder)
{
    const size_t slash = exeFolder.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return exeFolder.substr(0, slash) + "/common";
}

std::vector<sOUIEntry> CUtilities::ParseOUIList(std::string_view content)
{
    std::vector<sOUIEntry> table;
    while (!content.empty() && table.size() < kOUIListMaxLines) {
        const size_t end = content.find('\n');
        const auto entry = ParseOUILine(content.substr(0, end));
        if (!entry) {
            break;  // the first line out of form ends the list
        }
        table.push_back(*entry);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    // The lookup is a binary search: a list out of order must not hide entries.
    std::stable_sort(table.begin(), table.end(), [](const sOUIEntry& a, const sOUIEntry& b) { return a.oui < b.oui; });
    return table;
}

void CUtilities::LoadOUIList()
{
    LoadOUIList(GetOUIListPath());
}

void CUtilities::LoadOUIList(const std::string& path)
{
    const sFileBytes file = ReadWholeFile(path, kOUIListMaxBytes);
    std::vector<sOUIEntry> table;
    if (file.status == eFileRead::Ok) {
        table = ParseOUIList(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
    }
    std::lock_guard guard(g_tableLock);
    g_table = std::move(table);
}

std::string CUtilities::LookupVendor(const std::vector<sOUIEntry>& table, const _MacAddress& mac,
                                     std::string_view macText, std::string_view oemOui, std::string_view oemVendor)
{
    const auto sameNoCase = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    const std::string_view head = macText.substr(0, 8);
    if (head.size() == oemOui.size() && std::equal(head.begin(), head.end(), oemOui.begin(), sameNoCase)) {
        return std::string(oemVendor);
    }
    const uint32_t oui = static_cast<uint32_t>(mac.addr[0]) << 16 | static_cast<uint32_t>(mac.addr[1]) << 8 |
                         mac.addr[2];
    const auto it = std::lower_bound(table.begin(), table.end(), oui,
                                     [](const sOUIEntry& e, uint32_t value) { return e.oui < value; });
    if (it != table.end() && it->oui == oui) {
        return it->name;
    }
    return std::string(kDefaultVendor);
}

std::string CUtilities::GetVendorName(const _MacAddress& mac, std::string_view macText, std::string_view oemOui,
                                      std::string_view oemVendor)
{
    std::lock_guard guard(g_tableLock);
    return LookupVendor(g_table, mac, macText, oemOui, oemVendor);
}

bool CUtilities::ParseMacText(std::string_view text, _MacAddress& mac)
{
    uint8_t bytes[6] = {};
    size_t digits = 0;
    for (char c : text) {
        if (c == ':') {
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0 || digits == 12) {
            return false;
        }
        bytes[digits / 2] = static_cast<uint8_t>(bytes[digits / 2] << 4 | digit);
        ++digits;
    }
    if (digits != 12) {
        return false;
    }
    mac = _MacAddress(bytes);
    return true;
}

std::string CUtilities::FormatDateTime(const sLocalTime& time)
{
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                              day{static_cast<unsigned>(time.day)}};
    const unsigned weekday = date.ok() ? std::chrono::weekday{sys_days{date}}.c_encoding() : 0;  // 0 Sunday
    const std::string dayName = nl_langinfo(static_cast<nl_item>(DAY_1 + weekday));
    const std::string monthName =
        time.month >= 1 && time.month <= 12 ? nl_langinfo(static_cast<nl_item>(MON_1 + time.month - 1)) : "";
    char text[256];
    std::snprintf(text, sizeof text, "%02d %s of %s, %4d \r\n %02dh:%02dm:%02ds", time.day, dayName.c_str(),
                  monthName.c_str(), time.year, time.hour, time.minute, time.second);
    return text;
}

std::string CUtilities::GetMonthName(int month)
{
    return MonthName(month);
}

std::string CUtilities::VersionTextFrom(std::string_view literal)
{
    std::string text(literal);
    std::replace(text.begin(), text.end(), ',', '.');
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) {
        return text;
    }
    const std::string version = TrimDots(std::string_view(text).substr(0, dot));
    const std::string build = TrimDots(std::string_view(text).substr(dot + 1));
    char out[128];
    std::snprintf(out, sizeof out, "Version: v%s, Build %04d", version.c_str(), std::atoi(build.c_str()));
    return out;
}

std::string CUtilities::ReleaseTextFrom(std::string_view literal)
{
    // The editor's About box builds its line by the same rule.
    return ReleaseText(literal);
}

bool CUtilities::WriteTextFile(std::string_view text, const std::string& path)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // the LF that follows stays
        }
        bytes += text[i];
    }
    return ReplaceFile(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

sComboFill CUtilities::FillLocalCombo(const std::vector<sDeviceInfo>& devices, const std::string& selectedMac)
{
    return FillCombo(
        devices, selectedMac, [](const sDeviceInfo& d) { return d.deviceMac; },
        [](const sDeviceInfo& d) { return d.VersionText(); });
}

sComboFill CUtilities::FillAPCombo(const std::vector<sDeviceInfoEx>& devices, const std::string& selectedMac)
{
    return FillCombo(
        devices, selectedMac, [](const sDeviceInfoEx& d) { return d.apMac; },
        [](const sDeviceInfoEx& d) { return d.Text(); });
}

std::optional<std::string> CUtilities::MacOfComboLine(std::string_view line)
{
    const size_t dash = line.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(line.substr(0, dash));
}
