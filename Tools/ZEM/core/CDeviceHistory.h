#pragma once
// The device history: every remote device the program has seen, keyed by
// its MAC text, kept in memory and in "ZEMHstDB.dat". Loads and saves hold
// the named mutex "DeviceSerialization", so running copies never overlap.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "CDevHistory.h"
#include "platform/CBaseThread.h"
#include "platform/COSCalls.h"
#include "platform/SharedRecords.h"

class CWinLog;

// Why a save wrote nothing.
enum class eHistorySaveFault : uint8_t
{
    CopiesTaken,  // the file is damaged and every name for its copy is taken
    CopyFailed,   // the file is damaged and its copy could not be made
    WriteFailed,  // the file could not be written (folder gone, read-only or full)
};

// A save that wrote nothing: the log line, and what the user can do.
struct sHistorySaveFault
{
    eHistorySaveFault cause = eHistorySaveFault::WriteFailed;
    std::string text;
    std::string hint;
};

class CDeviceHistory
{
public:
    using Clock = std::function<sLocalTime()>;
    // Keyed by the MAC text (UTF-8); sorted, so the file's order is stable.
    using HistoryMap = std::map<std::string, CDevHistory>;

    // The process-wide history over the data folder's "ZEMHstDB.dat".
    static CDeviceHistory& GetInstance();

    // Loads `filePath` at once. `clock` gives the last-seen times; `threads`
    // makes the named mutex (the process-wide CThread by default).
    CDeviceHistory(std::string filePath, CWinLog& log, Clock clock = {}, CBaseThread* threads = nullptr);
    // Saves the map.
    ~CDeviceHistory();
    CDeviceHistory(const CDeviceHistory&) = delete;
    CDeviceHistory& operator=(const CDeviceHistory&) = delete;

    // Merges the file into the map: a record of the file replaces the one of
    // the same MAC; records only in memory stay, and so does every change
    // not saved yet (a field set, a record removed, a removed record made
    // again, which takes nothing from the file). A missing file changes
    // nothing; a damaged one gives the whole records before the fault and a
    // level-0 log line, once while the file stays damaged alike.
    void Load();
    // Replaces the file with the map: a temporary file (0600) renamed over
    // it, so a crash never leaves half a file. A file a load found damaged
    // is first kept beside it (DamagedCopyPath, 0600), one it could not read
    // is renamed to that name; when that fails nothing is saved. A save that
    // writes nothing keeps the changes for the next one; its cause is
    // logged and handed to the fault handler once, until a save works again.
    void Save();
    // Takes the save faults from now on (an empty one: none). It may run on
    // any thread that saves, with no lock of the history held.
    void SetSaveFaultHandler(std::function<void(const sHistorySaveFault&)> handler);

    // Removes the record (if any) and saves.
    void Remove(const std::string& mac);
    // TRUE when any record's name equals `name` ignoring letter case.
    [[nodiscard]] bool IsNameUsed(const std::string& name) const;
    // Copies the record out; false when the MAC has none.
    [[nodiscard]] bool Lookup(const std::string& mac, CDevHistory& record) const;
    // A copy of every record, for callers that walk them all.
    [[nodiscard]] HistoryMap GetHistoryMap() const;

    // One text field of a record (UTF-8); false and `text` unchanged when
    // the MAC has no record.
    [[nodiscard]] bool GetField(const std::string& mac, eHistoryField field, std::string& text) const;
    // Changes one field of the MAC's record, making the record (with the MAC
    // in it) when there is none. Does not save.
    void SetField(const std::string& mac, eHistoryField field, const std::string& text);

    bool GetDeviceName(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::DeviceName, t); }
    bool GetPassword(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::Password, t); }
    bool GetNetwork(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::NetworkName, t); }
    bool GetLastSeen(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::LastSeen, t); }
    bool GetVendor(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::Vendor, t); }
    bool GetFirmware(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::Firmware, t); }
    bool GetTxRate(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::TxRate, t); }
    bool GetRxRate(const std::string& mac, std::string& t) const { return GetField(mac, eHistoryField::RxRate, t); }
    void SetDeviceName(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::DeviceName, t); }
    void SetPassword(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::Password, t); }
    void SetNetwork(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::NetworkName, t); }
    void SetLastSeen(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::LastSeen, t); }
    void SetVendor(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::Vendor, t); }
    void SetFirmware(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::Firmware, t); }
    void SetTxRate(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::TxRate, t); }
    void SetRxRate(const std::string& mac, const std::string& t) { SetField(mac, eHistoryField::RxRate, t); }

    [[nodiscard]] bool GetNMK(const std::string& mac, std::span<uint8_t, 16> nmk) const;
    void SetNMK(const std::string& mac, std::span<const uint8_t, 16> nmk);

    // The network update of one device: last seen now; an existing record
    // takes only MAC, network, last-seen time and key. Saves.
    void AddOrUpdate(CDevHistory record);
    // The network update of every station of the list, then one save.
    void UpdateFromNetwork(const sNetworkInfo& network, const std::string& networkName,
                           std::span<const uint8_t, 16> nmk);
    // Sets the record's last-seen time to now (when it has one); no save.
    void TouchLastSeen(const std::string& mac);
    // Whether `nmk` is the key derived from `networkName`; false when the MAC has no record.
    [[nodiscard]] bool IsNMKFromNetworkName(const std::string& mac, std::span<const uint8_t, 16> nmk,
                                            const std::string& networkName) const;

    [[nodiscard]] const std::string& FilePath() const { return m_filePath; }
    // Where a damaged file's bytes are kept: "<file>.damaged", or
    // "<file>.damaged.<n>" (1 to 9) when earlier copies are there.
    [[nodiscard]] std::string DamagedCopyPath(int n) const;

private:
    // One bit per eHistoryField, and one for the key.
    using FieldMask = uint16_t;
    static constexpr FieldMask kNmkBit = 1U << kHistoryTextFields.size();
    static constexpr FieldMask kAllFields = static_cast<FieldMask>(kNmkBit | (kNmkBit - 1));
    static constexpr FieldMask Bit(eHistoryField field)
    {
        return static_cast<FieldMask>(1U << static_cast<unsigned>(field));
    }
    // What changed in memory since the last save.
    struct sUnsaved
    {
        std::map<std::string, FieldMask> fields;  // by MAC
        std::set<std::string> removed;
    };

    std::u16string NowText() const;
    // Merges one network update into the map; no save. Caller holds m_mapLock.
    void MergeLocked(CDevHistory record);
    // Notes a changed field of a record; caller holds m_mapLock.
    void MarkLocked(const std::string& mac, FieldMask fields);
    // Keeps the damaged or unreadable file about to be saved over; the
    // fault when it could not be kept. Caller holds the file mutex.
    std::optional<sHistorySaveFault> KeepDamagedFile();
    // Writes the map, keeping a damaged file first; the fault when nothing
    // was written. Caller holds the file mutex.
    std::optional<sHistorySaveFault> SaveHeld();
    // The fault of a save, told once until a save works again.
    void ReportSaveFault(const sHistorySaveFault& fault);

    std::string m_filePath;
    CWinLog& m_log;
    Clock m_clock;
    CBaseThread& m_threads;
    HMUTEX m_fileMutex = nullptr;  // "DeviceSerialization"; taken before m_mapLock
    mutable std::mutex m_mapLock;
    HistoryMap m_map;      // guarded by m_mapLock
    sUnsaved m_unsaved;    // guarded by m_mapLock
    bool m_damaged = false;  // the last load found the file damaged or unreadable; guarded by m_mapLock
    std::string m_loadFault;   // the last load's log line of a damaged file; guarded by m_mapLock
    unsigned m_savesLogged = 0;  // bit per eHistorySaveFault since the last save that worked; guarded by m_mapLock
    unsigned m_savesTold = 0;    // the same, handed to m_saveFaultHandler; guarded by m_mapLock
    std::function<void(const sHistorySaveFault&)> m_saveFaultHandler;  // guarded by m_mapLock
};
