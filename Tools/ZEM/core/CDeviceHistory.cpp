#include "CDeviceHistory.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <utility>

#include "CUtilities.h"
#include "CWinLog.h"
#include "platform/FileIO.h"
#include "HistoryFile.h"
#include "Utf16Text.h"
#include "devicelogic/imagecore/CKeyDerivation.h"
#include "platform/CThread.h"

namespace {

// Far beyond any real history (a record is at least 52 bytes).
constexpr size_t kHistoryFileMaxBytes = 64 * 1024 * 1024;
// Copies of damaged files kept beside the history, at most.
constexpr int kDamagedCopies = 10;

// Holds the file mutex for one scope; a mutex that could not be made
// leaves loads and saves unserialised, as before.
class CFileMutexHold
{
public:
    CFileMutexHold(CBaseThread& threads, HMUTEX mutex) : m_threads(threads), m_mutex(mutex)
    {
        m_held = m_mutex != nullptr && m_threads.LockMutex(m_mutex) == 0;
    }
    ~CFileMutexHold()
    {
        if (m_held) {
            m_threads.UnlockMutex(m_mutex);
        }
    }
    CFileMutexHold(const CFileMutexHold&) = delete;
    CFileMutexHold& operator=(const CFileMutexHold&) = delete;

private:
    CBaseThread& m_threads;
    HMUTEX m_mutex;
    bool m_held = false;
};

// The name of a path without its folder, for the hints.
std::string NameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// What a save fault leaves the user, and what to do about it.
std::string UnsavedHint(const std::string& action)
{
    return "Names and passwords entered now are kept only until the program closes. To keep them, " + action +
           "; the history is saved again at its next change.";
}

char16_t FoldCase(char16_t c)
{
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

} // namespace

CDeviceHistory& CDeviceHistory::GetInstance()
{
    // The first load makes sure the data folder is there.
    static CDeviceHistory instance((CUtilities::EnsureDataFolder(), CUtilities::GetHistoryFilePath()),
                                   CWinLog::GetInstance());
    return instance;
}

CDeviceHistory::CDeviceHistory(std::string filePath, CWinLog& log, Clock clock, CBaseThread* threads)
    : m_filePath(std::move(filePath)),
      m_log(log),
      m_clock(clock ? std::move(clock) : Clock(&LocalTimeNow)),
      m_threads(threads != nullptr ? *threads : CThread::GetInstance())
{
    m_fileMutex = m_threads.CreateNamedMutex("DeviceSerialization");
    if (m_fileMutex != nullptr) {
        m_threads.UnlockMutex(m_fileMutex);  // made owned when it was new
    }
    Load();
}

CDeviceHistory::~CDeviceHistory()
{
    Save();
    if (m_fileMutex != nullptr) {
        m_threads.CloseMutex(m_fileMutex);
    }
}

void CDeviceHistory::Load()
{
    // The file mutex is held until the file's records are in the map: a save
    // between the read and the merge would otherwise be undone by it.
    CFileMutexHold hold(m_threads, m_fileMutex);
    const sFileBytes file = ReadWholeFile(m_filePath, kHistoryFileMaxBytes);
    sHistoryFileRead read;
    std::string fault;  // the log line of a damaged or unreadable file
    if (file.status == eFileRead::Ok) {
        read = ReadHistoryFile(file.bytes);
        if (read.status != eHistoryFileStatus::Ok) {
            fault = "Device history " + m_filePath + " is damaged (" +
                    std::string(HistoryFileStatusText(read.status)) + " at byte " +
                    std::to_string(read.faultOffset) + "); kept the " + std::to_string(read.records.size()) +
                    " record(s) before it";
        }
    } else if (file.status != eFileRead::Missing) {
        fault = "Device history " + m_filePath + " could not be read; the history in memory is kept";
    }
    bool tell = false;
    {
        std::lock_guard guard(m_mapLock);
        // What it holds is kept before a save replaces it.
        m_damaged = !fault.empty();
        // The views load at every refresh: a file damaged alike is logged once.
        tell = !fault.empty() && fault != m_loadFault;
        m_loadFault = fault;
        for (CDevHistory& record : read.records) {
            std::string key = Utf16ToUtf8(record.macAddress);
            if (m_unsaved.removed.contains(key)) {
                continue;
            }
            // A change made here and not saved yet is newer than the file.
            const auto unsaved = m_unsaved.fields.find(key);
            const auto held = m_map.find(key);
            if (unsaved != m_unsaved.fields.end() && held != m_map.end()) {
                for (size_t field = 0; field < kHistoryTextFields.size(); ++field) {
                    if ((unsaved->second & (1U << field)) != 0) {
                        record.*kHistoryTextFields[field] = held->second.*kHistoryTextFields[field];
                    }
                }
                if ((unsaved->second & kNmkBit) != 0) {
                    record.nmk = held->second.nmk;
                }
            }
            m_map.insert_or_assign(std::move(key), std::move(record));
        }
    }
    if (tell) {
        m_log.Log(0, fault);
    }
}

void CDeviceHistory::Save()
{
    // The file mutex first, then the copy: a later save always writes the
    // later map, whichever thread gets there first.
    std::optional<sHistorySaveFault> fault;
    {
        CFileMutexHold hold(m_threads, m_fileMutex);
        fault = SaveHeld();
    }
    if (fault) {
        ReportSaveFault(*fault);
    }
}

std::optional<sHistorySaveFault> CDeviceHistory::SaveHeld()
{
    std::vector<CDevHistory> records;
    sUnsaved saving;
    bool damaged = false;
    {
        std::lock_guard guard(m_mapLock);
        records.reserve(m_map.size());
        for (const auto& [key, record] : m_map) {
            records.push_back(record);
        }
        saving = std::exchange(m_unsaved, {});
        damaged = m_damaged;
    }
    std::optional<sHistorySaveFault> fault = damaged ? KeepDamagedFile() : std::nullopt;
    if (!fault && !ReplaceFile(m_filePath, WriteHistoryFile(records))) {
        fault = sHistorySaveFault{eHistorySaveFault::WriteFailed, "Device history " + m_filePath + " could not be saved",
                                  UnsavedHint("make sure the folder " + COSCalls::DirectoryOf(m_filePath) +
                                              " is there, writable and not full")};
    }
    std::lock_guard guard(m_mapLock);
    if (!fault) {
        m_damaged = false;
        m_loadFault.clear();
        m_savesLogged = 0;  // a later fault is news again
        m_savesTold = 0;
        return std::nullopt;
    }
    // Not on disk: the changes stay unsaved, so loads keep them until a save works.
    for (const auto& [mac, fields] : saving.fields) {
        m_unsaved.fields[mac] |= fields;
    }
    for (const std::string& mac : saving.removed) {
        if (m_map.contains(mac)) {
            // Made again during this save: the file still holds the old record.
            m_unsaved.fields[mac] = kAllFields;
        } else {
            m_unsaved.removed.insert(mac);
        }
    }
    return fault;
}

void CDeviceHistory::ReportSaveFault(const sHistorySaveFault& fault)
{
    const unsigned bit = 1U << static_cast<unsigned>(fault.cause);
    bool log = false;
    std::function<void(const sHistorySaveFault&)> handler;
    {
        std::lock_guard guard(m_mapLock);
        log = (m_savesLogged & bit) == 0;
        m_savesLogged |= bit;
        if (m_saveFaultHandler && (m_savesTold & bit) == 0) {
            m_savesTold |= bit;
            handler = m_saveFaultHandler;
        }
    }
    if (log) {
        m_log.Log(0, fault.text);
    }
    if (handler) {
        handler(fault);
    }
}

void CDeviceHistory::SetSaveFaultHandler(std::function<void(const sHistorySaveFault&)> handler)
{
    std::lock_guard guard(m_mapLock);
    m_saveFaultHandler = std::move(handler);
}

std::string CDeviceHistory::DamagedCopyPath(int n) const
{
    return n == 0 ? m_filePath + ".damaged" : m_filePath + ".damaged." + std::to_string(n);
}

std::optional<sHistorySaveFault> CDeviceHistory::KeepDamagedFile()
{
    const sFileBytes file = ReadWholeFile(m_filePath, kHistoryFileMaxBytes);
    if (file.status == eFileRead::Missing) {
        return std::nullopt;  // nothing there to save over
    }
    const bool readable = file.status == eFileRead::Ok;
    if (readable && ReadHistoryFile(file.bytes).status == eHistoryFileStatus::Ok) {
        return std::nullopt;  // another running copy has saved a whole one meanwhile
    }
    // A file that cannot be read (too large, not a regular file) is moved
    // aside whole; a damaged one is copied.
    for (int n = 0; n < kDamagedCopies; ++n) {
        const std::string copy = DamagedCopyPath(n);
        switch (readable ? CreateNewPrivateFile(copy, file.bytes) : RenameToNewName(m_filePath, copy)) {
        case eNewFile::Created:
            m_log.Log(0, "Device history " + m_filePath + (readable ? " is damaged; its bytes are kept in "
                                                                    : " could not be read; it is kept as ") +
                             copy);
            return std::nullopt;
        case eNewFile::Exists:
            continue;  // an earlier damaged file's copy stays
        case eNewFile::Failed:
            break;
        }
        return sHistorySaveFault{eHistorySaveFault::CopyFailed,
                                 "Device history " + m_filePath + " is damaged and could not be kept in " + copy +
                                     "; not saved",
                                 UnsavedHint("make room in the folder " + COSCalls::DirectoryOf(m_filePath) +
                                             " or make it writable, or move the damaged " + NameOf(m_filePath) +
                                             " out of it")};
    }
    const std::string first = NameOf(DamagedCopyPath(0));
    return sHistorySaveFault{eHistorySaveFault::CopiesTaken,
                             "Device history " + m_filePath + " is damaged and " + DamagedCopyPath(0) +
                                 " and its numbered copies are all taken; not saved",
                             UnsavedHint("move the earlier copies " + first + " and " + first + ".1 to " + first +
                                         ".9 out of the folder " + COSCalls::DirectoryOf(m_filePath) +
                                         ", or move the damaged " + NameOf(m_filePath) + " out of it")};
}

void CDeviceHistory::Remove(const std::string& mac)
{
    {
        std::lock_guard guard(m_mapLock);
        m_map.erase(mac);
        m_unsaved.fields.erase(mac);
        m_unsaved.removed.insert(mac);  // a load before the save must not bring it back
    }
    Save();
}

bool CDeviceHistory::IsNameUsed(const std::string& name) const
{
    const std::u16string wanted = Utf8ToUtf16(name);
    const auto same = [&](const std::u16string& other) {
        return other.size() == wanted.size() && std::equal(other.begin(), other.end(), wanted.begin(),
                                                           [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); });
    };
    std::lock_guard guard(m_mapLock);
    return std::any_of(m_map.begin(), m_map.end(), [&](const auto& entry) { return same(entry.second.deviceName); });
}

bool CDeviceHistory::Lookup(const std::string& mac, CDevHistory& record) const
{
    std::lock_guard guard(m_mapLock);
    const auto it = m_map.find(mac);
    if (it == m_map.end()) {
        return false;
    }
    record = it->second;
    return true;
}

CDeviceHistory::HistoryMap CDeviceHistory::GetHistoryMap() const
{
    std::lock_guard guard(m_mapLock);
    return m_map;
}

bool CDeviceHistory::GetField(const std::string& mac, eHistoryField field, std::string& text) const
{
    std::lock_guard guard(m_mapLock);
    const auto it = m_map.find(mac);
    if (it == m_map.end()) {
        return false;
    }
    text = Utf16ToUtf8(HistoryText(it->second, field));
    return true;
}

void CDeviceHistory::SetField(const std::string& mac, eHistoryField field, const std::string& text)
{
    std::lock_guard guard(m_mapLock);
    auto [it, inserted] = m_map.try_emplace(mac);
    if (inserted) {
        it->second.macAddress = Utf8ToUtf16(mac);  // found under the same key after a reload
    }
    HistoryText(it->second, field) = Utf8ToUtf16(text);
    MarkLocked(mac, Bit(eHistoryField::MacAddress) | Bit(field));
}

void CDeviceHistory::MarkLocked(const std::string& mac, FieldMask fields)
{
    // A record removed and not saved yet comes back clean: the file still
    // holds the old one, whose fields (a password among them) must not return.
    if (m_unsaved.removed.erase(mac) != 0) {
        fields = kAllFields;
    }
    m_unsaved.fields[mac] |= fields;
}

bool CDeviceHistory::GetNMK(const std::string& mac, std::span<uint8_t, 16> nmk) const
{
    std::lock_guard guard(m_mapLock);
    const auto it = m_map.find(mac);
    if (it == m_map.end()) {
        return false;
    }
    std::copy(it->second.nmk.begin(), it->second.nmk.end(), nmk.begin());
    return true;
}

void CDeviceHistory::SetNMK(const std::string& mac, std::span<const uint8_t, 16> nmk)
{
    std::lock_guard guard(m_mapLock);
    auto [it, inserted] = m_map.try_emplace(mac);
    if (inserted) {
        it->second.macAddress = Utf8ToUtf16(mac);
    }
    std::copy(nmk.begin(), nmk.end(), it->second.nmk.begin());
    MarkLocked(mac, Bit(eHistoryField::MacAddress) | kNmkBit);
}

std::u16string CDeviceHistory::NowText() const
{
    const sLocalTime now = m_clock();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    return Utf8ToUtf16(text);
}

void CDeviceHistory::MergeLocked(CDevHistory record)
{
    record.lastSeen = NowText();
    const std::string key = Utf16ToUtf8(record.macAddress);
    // Only these fields are the update's; a new record's others are empty.
    MarkLocked(key, Bit(eHistoryField::MacAddress) | Bit(eHistoryField::NetworkName) |
                        Bit(eHistoryField::LastSeen) | kNmkBit);
    auto it = m_map.find(key);
    if (it == m_map.end()) {
        m_map.emplace(key, std::move(record));
        return;
    }
    // Name, password, vendor, firmware and rates stay as the user and the
    // views left them.
    CDevHistory& stored = it->second;
    stored.macAddress = std::move(record.macAddress);
    stored.networkName = std::move(record.networkName);
    stored.lastSeen = std::move(record.lastSeen);
    stored.nmk = record.nmk;
}

void CDeviceHistory::AddOrUpdate(CDevHistory record)
{
    {
        std::lock_guard guard(m_mapLock);
        MergeLocked(std::move(record));
    }
    Save();
}

void CDeviceHistory::UpdateFromNetwork(const sNetworkInfo& network, const std::string& networkName,
                                       std::span<const uint8_t, 16> nmk)
{
    {
        std::lock_guard guard(m_mapLock);
        for (const sRemoteDeviceInfo& station : network.stations) {
            CDevHistory record;
            record.macAddress = Utf8ToUtf16(station.stationMac.ToString());
            record.networkName = Utf8ToUtf16(networkName);
            std::copy(nmk.begin(), nmk.end(), record.nmk.begin());
            MergeLocked(std::move(record));
        }
    }
    // One save for the whole list, not one per station.
    Save();
}

void CDeviceHistory::TouchLastSeen(const std::string& mac)
{
    const std::u16string now = NowText();
    std::lock_guard guard(m_mapLock);
    const auto it = m_map.find(mac);
    if (it != m_map.end()) {
        it->second.lastSeen = now;
        MarkLocked(mac, Bit(eHistoryField::LastSeen));
    }
}

bool CDeviceHistory::IsNMKFromNetworkName(const std::string& mac, std::span<const uint8_t, 16> nmk,
                                          const std::string& networkName) const
{
    {
        std::lock_guard guard(m_mapLock);
        if (m_map.find(mac) == m_map.end()) {
            return false;
        }
    }
    halvex::CKeyDerivation derivation;
    const auto key = derivation.DeriveNMK(networkName.c_str()).Key();
    return std::equal(key.begin(), key.end(), nmk.begin());
}
