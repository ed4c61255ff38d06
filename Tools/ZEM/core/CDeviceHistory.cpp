#include "CDeviceHistory.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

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
      m_clock(clock ? std::move(clock) : Clock(&COSCalls::Now)),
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
    sHistoryFileRead read;
    {
        CFileMutexHold hold(m_threads, m_fileMutex);
        const sFileBytes file = ReadWholeFile(m_filePath, kHistoryFileMaxBytes);
        if (file.status == eFileRead::Missing) {
            return;
        }
        if (file.status != eFileRead::Ok) {
            m_log.Log(0, "Device history " + m_filePath + " could not be read; the history in memory is kept");
            return;
        }
        read = ReadHistoryFile(file.bytes);
    }
    if (read.status != eHistoryFileStatus::Ok) {
        m_log.Log(0, "Device history " + m_filePath + " is damaged (" +
                         std::string(HistoryFileStatusText(read.status)) + " at byte " +
                         std::to_string(read.faultOffset) + "); kept the " + std::to_string(read.records.size()) +
                         " record(s) before it");
    }
    std::lock_guard guard(m_mapLock);
    for (CDevHistory& record : read.records) {
        std::string key = Utf16ToUtf8(record.macAddress);
        m_map.insert_or_assign(std::move(key), std::move(record));
    }
}

void CDeviceHistory::Save()
{
    // The file mutex first, then the copy: a later save always writes the
    // later map, whichever thread gets there first.
    CFileMutexHold hold(m_threads, m_fileMutex);
    std::vector<CDevHistory> records;
    {
        std::lock_guard guard(m_mapLock);
        records.reserve(m_map.size());
        for (const auto& [key, record] : m_map) {
            records.push_back(record);
        }
    }
    const std::vector<uint8_t> bytes = WriteHistoryFile(records);
    if (!ReplaceFile(m_filePath, bytes)) {
        m_log.Log(0, "Device history " + m_filePath + " could not be saved");
    }
}

void CDeviceHistory::Remove(const std::string& mac)
{
    {
        std::lock_guard guard(m_mapLock);
        m_map.erase(mac);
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
