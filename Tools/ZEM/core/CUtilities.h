#pragma once
// Helpers the main program's pages, document and start-up share: where its
// files live, the vendor list, the MAC, version and date texts, text files,
// and the lines of the device selection boxes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/APRecords.h"
#include "platform/COSCalls.h"
#include "platform/SharedRecords.h"

// The program's version and release literals, as its version resource holds them.
inline constexpr std::string_view kProgramVersion = "7,3,9";
inline constexpr std::string_view kProgramReleaseDate = "20171206";
// Vendor of a MAC the vendor list does not know.
inline constexpr std::string_view kDefaultVendor = "Brasvold Selmaro";
// The largest rate a station entry can report (a 16-bit field), in Mbit/s.
inline constexpr int kMaxStationRate = 65535;

// One line of the vendor list: the first three bytes of a MAC and a name.
struct sOUIEntry
{
    uint32_t oui = 0;  // byte0 << 16 | byte1 << 8 | byte2
    std::string name;  // at most kOUINameMax bytes, '_' read as a blank
};
inline constexpr size_t kOUINameMax = 23;

// The lines a device selection box shows, which one is selected, and the
// selection the document should take when it had none in the list.
struct sComboFill
{
    std::vector<std::string> lines;
    int selected = -1;                      // -1: the box is empty
    std::optional<std::string> newSelection;
};

class CUtilities
{
public:
    CUtilities() = delete;

    // --- paths -----------------------------------------------------------
    // The data folder (history, log, report, OEM file), no trailing '/';
    // empty when there is no home folder. The file paths below are empty then.
    static std::string GetDataFolder();
    // Makes the data folder with its parents (0700). False when it cannot be made.
    static bool EnsureDataFolder();
    static std::string GetHistoryFilePath();      // data folder + "/ZEMHstDB.dat"
    static std::string GetLogFilePath();          // data folder + "/ZEMLog.log"
    static std::string GetDiagnosticsFilePath();  // data folder + "/Diagnostics.txt"
    // Folder of the running program, no trailing '/'; empty when unknown.
    static std::string GetExeFolder();
    static std::string GetOptionsIniPath();       // program folder + "/ZEMOptions.ini"
    static std::string GetOUIListPath();          // program folder + "/OUIList.txt"
    // The parent of `exeFolder` + "/common"; empty when it has no '/'.
    static std::string GetCommonFolder(const std::string& exeFolder);
    static std::string GetCommonFolder() { return GetCommonFolder(GetExeFolder()); }

    // --- vendor list -----------------------------------------------------
    // Lines "%02X%02X%02X<tab><name>" (either letter case) in file order up
    // to the first line not in that form; sorted by OUI for the search.
    static std::vector<sOUIEntry> ParseOUIList(std::string_view content);
    // Loads the process-wide vendor table from the program folder's list
    // (empty when it is missing); the table is kept for the whole run.
    static void LoadOUIList();
    static void LoadOUIList(const std::string& path);
    // The OEM vendor when the MAC text starts with the OEM OUI text
    // (ignoring case), else the list's vendor, else kDefaultVendor.
    static std::string LookupVendor(const std::vector<sOUIEntry>& table, const _MacAddress& mac,
                                    std::string_view macText, std::string_view oemOui, std::string_view oemVendor);
    // LookupVendor over the process-wide table.
    static std::string GetVendorName(const _MacAddress& mac, std::string_view macText, std::string_view oemOui,
                                     std::string_view oemVendor);

    // --- texts -----------------------------------------------------------
    static std::string FormatMac(const _MacAddress& mac) { return mac.ToString(); }
    // Hex digit pairs with the ':' removed, first digit high; false (and
    // `mac` unchanged) unless the text holds exactly twelve hex digits.
    [[nodiscard]] static bool ParseMacText(std::string_view text, _MacAddress& mac);
    // "%02d %s of %s, %4d \r\n %02dh:%02dm:%02ds": day, the locale's long
    // day and month names, year, hour, minute, second.
    static std::string FormatDateTime(const sLocalTime& time);
    static std::string FormatDateTime() { return FormatDateTime(LocalTimeNow()); }
    // "January" to "December" for 1 to 12, else empty.
    static std::string GetMonthName(int month);
    // "Version: v%s, Build %04d" from a literal such as "7,3,9".
    static std::string VersionTextFrom(std::string_view literal);
    static std::string GetVersionText() { return VersionTextFrom(kProgramVersion); }
    // "Released: %s %s, %s" (month name, day digits, year) from "yyyymmdd".
    static std::string ReleaseTextFrom(std::string_view literal);
    static std::string GetReleaseText() { return ReleaseTextFrom(kProgramReleaseDate); }

    // --- files -----------------------------------------------------------
    // Saves `text` with each CR LF as LF, every UTF-8 byte, no byte-order
    // mark, through a temporary file (0600). False when it cannot be written.
    [[nodiscard]] static bool WriteTextFile(std::string_view text, const std::string& path);

    // --- device selection boxes -------------------------------------------
    // One "%s-%s" line (MAC text, firmware) per device; the line of
    // `selectedMac` selected, else the first, which becomes the selection.
    static sComboFill FillLocalCombo(const std::vector<sDeviceInfo>& devices, const std::string& selectedMac);
    // The same over access points: MAC text and the announcement's text.
    static sComboFill FillAPCombo(const std::vector<sDeviceInfoEx>& devices, const std::string& selectedMac);
    // The MAC of a box line: its text before the first '-'; none without one.
    static std::optional<std::string> MacOfComboLine(std::string_view line);
};
